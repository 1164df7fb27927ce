// Operations on files by name: existence, deletion, renaming and dates.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/names.h"

namespace vorel::platform {
namespace {

// Follows symbolic links; an empty path counts as missing.
bool StatPath(const std::string& path, struct stat& info) {
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// Inode numbers are unique only within one device, so both must match. Two hard links to one file
// also compare as the same.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Renames without replacing an existing target; 0 or errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step here, so a target created at the last moment is not
  // replaced.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two codes can mean that the flag or the call is not supported; any other errno is the
  // real result. If EINVAL had another cause, the plain rename below reports it again.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: check, then rename.
  struct stat info;
  // lstat also finds a symbolic link whose target is missing, which rename would replace.
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// The search starts at the second-last character so that a trailing slash is not taken for the
// separator: "a/b/" gives "a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentDirectory(const std::string& path) {
  const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Trailing slashes are dropped first, so "a/b/" gives "b". The root "/" keeps its slash and gives
// an empty name.
std::string LastComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Treating "." as no directory undoes what ParentDirectory returns for a bare name: "." and "x"
// join to "x", while "/" and "x" join to "/x".
std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

uint16_t PathErrorCode(int errnoValue, const std::string& path) {
  // ENOENT does not say which part is missing, so the parent is looked up: for "a/b/c" the code is
  // PathNotFound when "a/b" is missing or is no directory, else the table's code for ENOENT.
  if (errnoValue == ENOENT) {
    struct stat info;
    if (!StatPath(ParentDirectory(path), info) || !S_ISDIR(info.st_mode)) {
      return DosError::PathNotFound;
    }
  }
  return DosErrorFromErrno(errnoValue);
}

FileDate FileDateFromTime(time_t seconds) {
  struct tm local {};
  if (!::localtime_r(&seconds, &local)) return FileDate{};
  // struct tm counts years from 1900 and months from 0, so tm_year 100 and tm_mon 1 become
  // February 2000. A time that cannot be converted gives an all-zero date.
  return FileDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool FileExists(std::string_view path) {
  struct stat info;
  // Anything that is not a directory counts, devices and pipes included.
  return StatPath(ResolvePath(path), info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat info;
  return StatPath(ResolvePath(path), info) && S_ISDIR(info.st_mode);
}

// As on Windows, a file that any program (this one included) holds open cannot be deleted.
uint16_t DeleteFile(std::string_view path) {
  const std::string resolved = ResolvePath(path);
  struct stat info;
  // lstat looks at a symbolic link itself, so a link to a directory passes the directory test and
  // unlink removes just the link.
  if (::lstat(resolved.c_str(), &info) != 0) return PathErrorCode(errno, resolved);
  if (S_ISDIR(info.st_mode)) return DosError::AccessDenied;
  // POSIX would let unlink succeed on an open file, so the refusal has to come from this probe.
  if (FileIsOpenElsewhere(resolved)) return DosError::SharingViolation;
  return ::unlink(resolved.c_str()) == 0 ? DosError::None : PathErrorCode(errno, resolved);
}

// Fails with 80 when the target exists (unless it is the source under another case), and with
// 32 while the source is open, as Windows does.
uint16_t RenameFile(std::string_view from, std::string_view to) {
  const std::string source = ResolvePath(from);
  struct stat sourceInfo;
  if (::lstat(source.c_str(), &sourceInfo) != 0) return PathErrorCode(errno, source);
  // Directories skip the probe, which looks for the share locks that opened files hold.
  if (!S_ISDIR(sourceInfo.st_mode) && FileIsOpenElsewhere(source)) {
    return DosError::SharingViolation;
  }

  const std::string resolvedTarget = ResolvePath(to);
  // The folder comes from the resolved path but the last name is kept as the caller spelled it.
  // Renaming data.txt to DATA.TXT resolves the target to the existing data.txt, and this restores
  // the new spelling.
  const std::string target =
      JoinPath(ParentDirectory(resolvedTarget), LastComponent(NormalizeSeparators(to)));
  struct stat targetInfo;
  if (::lstat(resolvedTarget.c_str(), &targetInfo) == 0) {
    // The same file found under the target name means a change of case, which must not be refused
    // as an existing target; plain rename carries it out.
    if (!SameFile(sourceInfo, targetInfo)) return DosError::FileExists;
    return ::rename(source.c_str(), target.c_str()) == 0 ? DosError::None
                                                         : PathErrorCode(errno, target);
  }
  // The target was missing a moment ago; the no-replace form covers one created since then.
  int error = RenameNoReplace(source, target);
  return error == 0 ? DosError::None : PathErrorCode(error, target);
}

uint16_t SyncFolderOf(std::string_view path) {
  const std::string folder = ParentDirectory(ResolvePath(path));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return PathErrorCode(errno, folder);
  const int result = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  return result == 0 ? DosError::None : DosErrorFromErrno(error);
}

uint16_t FileModificationDate(std::string_view path, FileDate& date) {
  // Cleared first, so that a failed call leaves zeros and not the caller's old date.
  date = FileDate{};
  const std::string resolved = ResolvePath(path);
  struct stat info;
  if (::stat(resolved.c_str(), &info) != 0) return PathErrorCode(errno, resolved);
  date = FileDateFromTime(info.st_mtime);
  return DosError::None;
}

}  // namespace vorel::platform
