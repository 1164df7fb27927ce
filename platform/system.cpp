// Clock, calendar, temporary files and free disk space.
#include "platform/system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/errors.h"
#include "platform/file_internal.h"
#include "platform/names.h"

namespace vorel::platform {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path itself or its nearest existing ancestor: a "drive" that still exists when the
// directory named does not.
std::string ExistingAncestor(std::string path) {
  struct stat info;
  while (::stat(path.c_str(), &info) != 0) {
    if (path == "/" || path == ".") return path;
    path = ParentDirectory(path);
  }
  return path;
}

}  // namespace

void RetryPause::Wait() {
  // The first waits only give the processor away: a sleep lasts at least the kernel's timer
  // slack (50 microseconds), longer than most holds.
  if (yields_ > 0) {
    --yields_;
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(micros_));
  micros_ = std::min(micros_ * 2, longest_);
}

uint64_t TickCountMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void AdviseLargePages(void* start, size_t length) {
  constexpr uintptr_t LargePage = uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<uintptr_t>(start) + LargePage - 1) & ~(LargePage - 1);
  const auto to = (reinterpret_cast<uintptr_t>(start) + length) & ~(LargePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

CalendarDate Today() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

uint16_t TempDirectory(std::string& directory) {
  const char* fromEnvironment = std::getenv("TMPDIR");
  directory = fromEnvironment && *fromEnvironment && IsDirectory(fromEnvironment) ? fromEnvironment
                                                                                  : "/tmp";
  if (directory.back() != '/') directory += '/';
  return DosError::None;
}

uint16_t CreateTempFile(std::string_view directory, std::string_view prefix, std::string& name) {
  name.clear();
  std::string dir = ResolvePath(directory.empty() ? std::string_view(".") : directory);
  std::string templ = JoinPath(dir, std::string(prefix) + "XXXXXX");
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return PathErrorCode(errno, templ);
  ::close(fd);
  name = std::move(templ);
  return DosError::None;
}

// Windows reports free space in clusters of sectors; 512-byte sectors and clusters of the file
// system's fragment size keep sectors x bytes x clusters equal to the real byte counts.
uint16_t DiskFree(std::string_view path, DiskSpace& space) {
  space = DiskSpace{};
  const std::string target = ExistingAncestor(path.empty() ? "." : ResolvePath(path));
  struct statvfs info;
  if (::statvfs(target.c_str(), &info) != 0) return DosErrorFromErrno(errno);
  const uint64_t fragment = info.f_frsize ? info.f_frsize : info.f_bsize;
  space.bytesPerSector = fragment >= 512 ? 512 : fragment;
  space.sectorsPerCluster = fragment / space.bytesPerSector;
  const uint64_t clusterBytes = space.sectorsPerCluster * space.bytesPerSector;
  space.freeClusters = static_cast<uint64_t>(info.f_bavail) * fragment / clusterBytes;
  space.totalClusters = static_cast<uint64_t>(info.f_blocks) * fragment / clusterBytes;
  return DosError::None;
}

}  // namespace vorel::platform
