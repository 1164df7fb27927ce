// Directory search with DOS wildcards: the matching entries are read and sorted at FindFirst and
// handed out one by one.
#include "platform/search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/errors.h"
#include "platform/file_internal.h"
#include "platform/names.h"

namespace vorel::platform {

struct SearchRecord::State {
  std::vector<SearchRecord> matches;
  size_t next = 0;
};

namespace {

// Windows-like attributes of a directory entry: dot files are hidden, entries we may not write
// are read-only, plain files carry the archive bit; sockets, devices and pipes are system files.
uint8_t AttributesOf(const std::string& path, const std::string& name, const struct stat& info) {
  uint8_t attr = 0;
  if (S_ISDIR(info.st_mode))
    attr |= FileAttr::Directory;
  else if (S_ISREG(info.st_mode))
    attr |= FileAttr::Archive;
  else
    attr |= FileAttr::SysFile;
  if (name.front() == '.') attr |= FileAttr::Hidden;
  if (::access(path.c_str(), W_OK) != 0) attr |= FileAttr::ReadOnly;
  return attr;
}

// Hidden, system and directory entries are found only when the mask asks for them.
bool AttributesWanted(uint8_t attr, uint8_t mask) {
  constexpr uint8_t Special = FileAttr::Hidden | FileAttr::SysFile | FileAttr::Directory;
  return (attr & Special & ~mask) == 0;
}

void TakeNext(SearchRecord& record) {
  SearchRecord::State& state = *record.state;
  const SearchRecord& found = state.matches[state.next++];
  record.name = found.name;
  record.size = found.size;
  record.attr = found.attr;
  record.modified = found.modified;
}

}  // namespace

uint16_t FindFirst(std::string_view pattern, uint8_t attributes, SearchRecord& record) {
  FindClose(record);
  const std::string normalized = NormalizeSeparators(pattern);
  const size_t slash = normalized.find_last_of('/');
  const std::string directoryPart =
      slash == std::string::npos ? "" : normalized.substr(0, slash == 0 ? 1 : slash);
  const std::string namePattern =
      slash == std::string::npos ? normalized : normalized.substr(slash + 1);
  const std::string directory = directoryPart.empty() ? "." : ResolvePath(directoryPart);

  DIR* dir = ::opendir(directory.c_str());
  if (!dir)
    return errno == ENOENT || errno == ENOTDIR ? DosError::PathNotFound : DosErrorFromErrno(errno);
  auto state = std::make_shared<SearchRecord::State>();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !WildcardMatch(namePattern, name)) continue;
    const std::string path = JoinPath(directory, name);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0) continue;
    SearchRecord match;
    match.name = name;
    match.attr = AttributesOf(path, name, info);
    if (!AttributesWanted(match.attr, attributes)) continue;
    match.size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    match.modified = static_cast<int64_t>(info.st_mtime);
    state->matches.push_back(std::move(match));
  }
  ::closedir(dir);

  if (state->matches.empty()) return DosError::FileNotFound;
  std::sort(state->matches.begin(), state->matches.end(),
            [](const SearchRecord& a, const SearchRecord& b) { return a.name < b.name; });
  record.state = std::move(state);
  TakeNext(record);
  return DosError::None;
}

uint16_t FindNext(SearchRecord& record) {
  if (!record.state || record.state->next >= record.state->matches.size()) {
    return DosError::NoMoreFiles;
  }
  TakeNext(record);
  return DosError::None;
}

void FindClose(SearchRecord& record) {
  record.state.reset();
}

}  // namespace vorel::platform
