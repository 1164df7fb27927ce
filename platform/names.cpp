// Windows-style names over a case-sensitive file system.
#include "platform/names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/names_internal.h"

namespace vorel::platform {
namespace {

bool EntryExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The first entry of the directory, in byte order, whose name equals component ignoring case;
// empty when there is none or the directory cannot be read.
std::string FindEntryIgnoringCase(const std::string& directory, std::string_view component) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!EqualsIgnoringCase(name, component)) continue;
    if (best.empty() || name < best) best.assign(name);
  }
  ::closedir(dir);
  return best;
}

std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string NormalizeSeparators(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string ResolvePath(std::string_view path) {
  const std::string normalized = NormalizeSeparators(path);
  if (normalized.empty()) return normalized;
  const bool absolute = normalized.front() == '/';
  const bool trailingSlash = normalized.size() > 1 && normalized.back() == '/';

  std::string resolved = absolute ? "/" : "";
  bool parentExists = true;  // once a component is missing, nothing below it can exist
  for (std::string_view component : SplitComponents(normalized)) {
    std::string candidate = resolved + std::string(component);
    if (parentExists && component != "." && component != ".." && !EntryExists(candidate)) {
      std::string match = FindEntryIgnoringCase(resolved, component);
      if (match.empty()) {
        parentExists = false;
      } else {
        candidate = resolved + match;
      }
    }
    resolved = std::move(candidate) + "/";
  }
  if (!trailingSlash && resolved.size() > 1) resolved.pop_back();
  return resolved;
}

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

std::string AbsolutePath(std::string_view path) {
  std::string normalized = NormalizeSeparators(path);
  if (normalized.empty()) return normalized;
  if (normalized.front() != '/') normalized = CurrentDirectory() + "/" + normalized;
  const bool trailingSlash = normalized.back() == '/';

  std::vector<std::string_view> kept;
  for (std::string_view component : SplitComponents(normalized)) {
    if (component == ".") continue;
    if (component == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  std::string result;
  for (std::string_view component : kept) result += "/" + std::string(component);
  if (result.empty() || trailingSlash) result += "/";
  return result;
}

namespace {

// Matches pattern[p..] against name[n..]; memo caches each (p, n) pair so that any pattern runs
// in time proportional to pattern length times name length.
class WildcardMatcher {
 public:
  WildcardMatcher(std::string_view pattern, std::string_view name)
      : pattern_(pattern),
        name_(name),
        nameHasDot_(name.find('.') != std::string_view::npos),
        memo_((pattern.size() + 1) * (name.size() + 1), Unknown) {}

  bool Matches(size_t p, size_t n) {
    int8_t& cached = memo_[p * (name_.size() + 1) + n];
    if (cached == Unknown) cached = Compute(p, n) ? Yes : No;
    return cached == Yes;
  }

 private:
  static constexpr int8_t Unknown = -1, No = 0, Yes = 1;

  // DOS rules beyond "*" and "?": a "?" may match nothing at the end of the name or before a dot
  // ("FILE????.DBF" matches FILE.DBF), and a "." in the pattern matches the end of a name that
  // has no dot at all ("*.*" matches README, "*." matches only names without an extension).
  bool Compute(size_t p, size_t n) {
    const bool nameEnd = n == name_.size();
    if (p == pattern_.size()) return nameEnd;
    const char c = pattern_[p];
    if (c == '*') return Matches(p + 1, n) || (!nameEnd && Matches(p, n + 1));
    if (c == '?') {
      if ((nameEnd || name_[n] == '.') && Matches(p + 1, n)) return true;
      return !nameEnd && Matches(p + 1, n + 1);
    }
    if (c == '.' && nameEnd && !nameHasDot_) return Matches(p + 1, n);
    return !nameEnd && AsciiUpper(c) == AsciiUpper(name_[n]) && Matches(p + 1, n + 1);
  }

  std::string_view pattern_, name_;
  bool nameHasDot_;
  std::vector<int8_t> memo_;
};

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return WildcardMatcher(pattern, name).Matches(0, 0);
}

}  // namespace vorel::platform
