// The table of file system calls and the failure that a test arms in it.
#include "platform/file_syscalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vorel::platform {
namespace {

// The system's open takes variable arguments, so this wrapper gives it the fixed signature the
// table needs; RealLock does the same for fcntl.
int RealOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int RealLock(int fd, int command, struct flock* lock) {
  return ::fcntl(fd, command, lock);
}

// The table holds plain function pointers with no room for an object, so its entries find the
// living failure through this pointer.
FileCallFailure* armedFailure = nullptr;

}  // namespace

const FileSyscalls RealFileSyscalls = {RealOpen,    ::pread,  ::pwrite, ::ftruncate,
                                       ::fdatasync, RealLock, ::fstat};
// A copy of the real table, so swapping it never alters RealFileSyscalls, which must be defined
// first.
FileSyscalls ActiveFileSyscalls = RealFileSyscalls;

// Each entry asks the armed failure first, then passes the call on to the table that was
// active when the failure was armed.
struct FailingFileSyscalls {
  static bool Fails(FileCall call) { return armedFailure->Intercept(call); }
  // The saved table, not ActiveFileSyscalls: that one holds these same functions while a failure
  // lives, and calling it would recurse without end.
  static const FileSyscalls& Next() { return armedFailure->next_; }

  static int Open(const char* path, int flags, mode_t mode) {
    return Fails(FileCall::Open) ? -1 : Next().open(path, flags, mode);
  }
  static ssize_t Read(int fd, void* buffer, size_t count, off_t offset) {
    return Fails(FileCall::Read) ? -1 : Next().pread(fd, buffer, count, offset);
  }
  static ssize_t Write(int fd, const void* buffer, size_t count, off_t offset) {
    return Fails(FileCall::Write) ? -1 : Next().pwrite(fd, buffer, count, offset);
  }
  static int Truncate(int fd, off_t size) {
    return Fails(FileCall::Truncate) ? -1 : Next().ftruncate(fd, size);
  }
  static int Sync(int fd) { return Fails(FileCall::Sync) ? -1 : Next().fdatasync(fd); }
  static int Lock(int fd, int command, struct flock* lock) {
    return Fails(FileCall::Lock) ? -1 : Next().lock(fd, command, lock);
  }
  static int Size(int fd, struct stat* info) {
    return Fails(FileCall::Size) ? -1 : Next().fstat(fd, info);
  }

  static constexpr FileSyscalls Table = {Open, Read, Write, Truncate, Sync, Lock, Size};
};

namespace {

FileCallFailure* Arm(FileCallFailure* failure) {
  // Throws before anything changes, so the failure already armed keeps working.
  if (armedFailure) throw std::logic_error("a file call failure is already armed");
  armedFailure = failure;
  return failure;
}

}  // namespace

// Members are set up in the order of their declaration, and next_ and installed_ depend on it.
// next_ arms this object, then copies the active table; only then does installed_ swap in the
// failing one. If Arm throws, the active table has not been touched.
FileCallFailure::FileCallFailure(FileCall call, uint32_t nth, int errnoValue, bool persistent)
    : call_(call),
      nth_(nth),
      errno_(errnoValue),
      persistent_(persistent),
      next_((Arm(this), ActiveFileSyscalls)),
      installed_(FailingFileSyscalls::Table) {}

FileCallFailure::~FileCallFailure() {
  // This body runs before the members are destroyed; installed_ then puts the previous table back.
  armedFailure = nullptr;
}

bool FileCallFailure::Intercept(FileCall call) {
  if (call != call_) return false;
  const uint32_t seen = ++calls_;
  if (seen != nth_ && !(persistent_ && seen > nth_)) return false;
  ++failed_;
  errno = errno_;
  return true;
}

}  // namespace vorel::platform
