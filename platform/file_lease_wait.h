#pragma once
// Opening a file that another program holds under a lease.
//
// A program may hold a kernel lease on a file (a file server does, to tell its clients when a
// local program opens a file they cache). An open that conflicts with the lease starts the
// break; since the platform opens without blocking, the kernel answers EWOULDBLOCK until the
// holder has let go, which takes a moment, or until the kernel's lease-break time has passed and
// it takes the lease away itself.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace vorel::platform {

// The longest an open waits for a lease to be broken: the kernel's lease-break time
// (/proc/sys/fs/lease-break-time), or its default of 45 seconds when that cannot be read.
std::chrono::milliseconds LeaseBreakWaitLimit();

// Opens through the file call table. When the answer is EWOULDBLOCK for a regular file, sleeps
// and tries again until the open succeeds, fails otherwise, or LeaseBreakWaitLimit has passed;
// the last answer stands. Anything that is not a regular file (a pipe, a device) fails at once.
int OpenWaitingForLeaseBreak(const std::string& path, int flags, mode_t mode);

// Shortens (or lengthens) the wait while it lives, for tests that cannot wait the kernel's time.
class ScopedLeaseBreakWaitLimit {
 public:
  explicit ScopedLeaseBreakWaitLimit(std::chrono::milliseconds limit);
  ~ScopedLeaseBreakWaitLimit();
  ScopedLeaseBreakWaitLimit(const ScopedLeaseBreakWaitLimit&) = delete;
  ScopedLeaseBreakWaitLimit& operator=(const ScopedLeaseBreakWaitLimit&) = delete;

 private:
  bool hadPrevious_;
  std::chrono::milliseconds previous_;
};

}  // namespace vorel::platform
