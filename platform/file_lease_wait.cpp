// Waiting out a lease break when a file is opened.
#include "platform/file_lease_wait.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/file_syscalls.h"

namespace vorel::platform {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds KernelDefaultBreakTime{45000};
// Breaks usually take a fraction of a second (a signal to the holder, a message to its client
// and the answer): poll often at first, then settle at a tenth of a second.
constexpr milliseconds FirstPause{5};
constexpr milliseconds LongestPause{100};

std::optional<milliseconds> overriddenLimit;

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

milliseconds LeaseBreakWaitLimit() {
  if (overriddenLimit) return *overriddenLimit;
  std::ifstream setting("/proc/sys/fs/lease-break-time");
  long seconds = 0;
  if (!(setting >> seconds) || seconds < 0) return KernelDefaultBreakTime;
  return milliseconds{seconds * 1000};
}

int OpenWaitingForLeaseBreak(const std::string& path, int flags, mode_t mode) {
  int fd = ActiveFileSyscalls.open(path.c_str(), flags, mode);
  int error = errno;
  if (fd < 0 && error == EWOULDBLOCK && IsRegularFile(path)) {
    const auto deadline = std::chrono::steady_clock::now() + LeaseBreakWaitLimit();
    milliseconds pause = FirstPause;
    for (auto now = std::chrono::steady_clock::now();
         fd < 0 && error == EWOULDBLOCK && now < deadline; now = std::chrono::steady_clock::now()) {
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, LongestPause);
      fd = ActiveFileSyscalls.open(path.c_str(), flags, mode);
      error = errno;
    }
  }
  errno = error;
  return fd;
}

ScopedLeaseBreakWaitLimit::ScopedLeaseBreakWaitLimit(milliseconds limit)
    : hadPrevious_(overriddenLimit.has_value()),
      previous_(overriddenLimit.value_or(milliseconds{})) {
  overriddenLimit = limit;
}

ScopedLeaseBreakWaitLimit::~ScopedLeaseBreakWaitLimit() {
  if (hadPrevious_)
    overriddenLimit = previous_;
  else
    overriddenLimit.reset();
}

}  // namespace vorel::platform
