// File-name manipulation on the engine's texts. Both "\" and "/" separate directories, and a drive
// ("C:") belongs to the directory part.
#include <algorithm>

#include "platform/names.h"
#include "runtime/vrcommon.h"

namespace vorel {
namespace {

bool IsDirectoryEnd(char c) {
  return c == '\\' || c == '/' || c == ':';
}
// Leaves out the colon, which ends a directory part but does not separate it from a name;
// SplitPath relies on the difference.
bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string Cut(std::string text, size_t capacity) {
  if (text.size() > capacity) text.resize(capacity);
  return text;
}

std::string TrimRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  return std::string(s.substr(0, end));
}

}  // namespace

// The extension keeps its dot and the directory its final separator, so the parts can be joined as
// they are: "C:\DATA\CUST.DBF" gives "C:\DATA\", "CUST" and ".DBF".
PathParts SplitPath(std::string_view path) {
  // Cutting before the split means that an overlong path loses its end, the name and extension
  // first.
  path = path.substr(0, std::min(path.size(), MaxPathLength));
  size_t nameStart = path.size();
  while (nameStart > 0 && !IsDirectoryEnd(path[nameStart - 1])) --nameStart;

  PathParts parts;
  parts.dir.assign(path.substr(0, nameStart));
  // A bare drive gets a separator, "C:" becoming "C:\", while an empty directory stays empty so
  // that a plain name remains relative. The added character can exceed the limit, hence the cut
  // that follows.
  if (!parts.dir.empty() && !IsSeparator(parts.dir.back())) parts.dir += '\\';
  parts.dir = Cut(std::move(parts.dir), MaxPathLength);

  std::string_view fileName = path.substr(nameStart);
  // The last dot counts: "A.B.DBF" has the name "A.B".
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) dot = fileName.size();
  parts.name = Cut(std::string(fileName.substr(0, dot)), MaxNamePartLength);
  parts.ext = Cut(std::string(fileName.substr(dot)), MaxNamePartLength);
  return parts;
}

// Pass ext without its dot. A name ending in a dot already has an extension, ".", and is returned
// without the default.
std::string DefaultExtension(std::string_view path, std::string_view ext) {
  PathParts parts = SplitPath(path);
  if (!parts.ext.empty()) return Cut(std::string(path), MaxPathLength);
  ext = ext.substr(0, std::min(ext.size(), MaxNamePartLength));
  return Cut(parts.dir + TrimRight(parts.name) + "." + std::string(ext), MaxPathLength);
}

// An empty ext leaves a final dot: "CUST.DBF" becomes "CUST.".
std::string ForceExtension(std::string_view path, std::string_view ext) {
  PathParts parts = SplitPath(path);
  ext = ext.substr(0, std::min(ext.size(), MaxNamePartLength));
  return Cut(parts.dir + parts.name + "." + std::string(ext), MaxPathLength);
}

std::string DropExtension(std::string_view path) {
  PathParts parts = SplitPath(path);
  return parts.dir + parts.name;
}

std::string FullPath(std::string_view path) {
  return Cut(platform::AbsolutePath(path), MaxPathLength);
}

// Measures the uncut absolute path, because SplitPath shortens its parts and would hide an excess.
bool FitsPathLimits(std::string_view path, std::string_view defaultExtension) {
  const std::string full = platform::AbsolutePath(path);
  size_t nameStart = full.size();
  while (nameStart > 0 && !IsDirectoryEnd(full[nameStart - 1])) --nameStart;
  const std::string_view fileName = std::string_view(full).substr(nameStart);
  // Without a dot rfind returns npos, the largest size_t, so the minimum is the name's length and
  // ext becomes 0.
  const size_t dot = std::min(fileName.rfind('.'), fileName.size());
  const size_t ext = fileName.size() - dot;
  // The 1 is for the dot: "DBF" as default adds 4 characters.
  const size_t added = ext == 0 ? 1 + defaultExtension.size() : 0;
  return dot <= MaxNamePartLength && ext <= MaxNamePartLength &&
         full.size() + added <= MaxPathLength;
}

std::string FileNameOnly(std::string_view path) {
  PathParts parts = SplitPath(path);
  return Cut(parts.name + parts.ext, MaxFileNameLength);
}

std::string BaseName(std::string_view path) {
  return SplitPath(path).name;
}

}  // namespace vorel
