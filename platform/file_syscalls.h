#pragma once
// The system calls behind PlatformFile, as one table of functions that a test can swap to make a
// call fail (a full disk, an I/O error, a lost lock) at an exact point of a file operation.
//
// PlatformFile makes every call below through ActiveFileSyscalls, which holds the real POSIX
// calls unless a test installed others. Each entry keeps the signature and the errno contract of
// the call it stands for (-1 and errno on failure), so a replacement fails exactly as the system
// would and the error codes come from the one errno table. Which PlatformFile members use which
// entry:
//   open      Open, Create, and the probe of DeleteFile and RenameFile for other opens
//   pread     ReadAt                     pwrite     WriteAt
//   ftruncate Truncate, Create           fdatasync  Flush
//   lock      Lock, Unlock, the share-mode claim of Open/Create and the probe of DeleteFile and
//             RenameFile for other opens (fcntl F_OFD_SETLK/F_OFD_GETLK)
//   fstat     Size, ModificationDate and the file-type check of Open/Create
//
// For most tests FileCallFailure is enough: it makes the Nth call of one entry fail with a
// chosen errno while it lives.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct flock;
struct stat;

namespace vorel::platform {

struct FileSyscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
  int (*ftruncate)(int fd, off_t size);
  int (*fdatasync)(int fd);
  int (*lock)(int fd, int command, struct flock* lock);
  int (*fstat)(int fd, struct stat* info);
};

// The real calls.
extern const FileSyscalls RealFileSyscalls;
// The table PlatformFile calls through.
extern FileSyscalls ActiveFileSyscalls;

// Installs a table for its lifetime and restores the previous one.
class ScopedFileSyscalls {
 public:
  explicit ScopedFileSyscalls(const FileSyscalls& table) : previous_(ActiveFileSyscalls) {
    ActiveFileSyscalls = table;
  }
  ~ScopedFileSyscalls() { ActiveFileSyscalls = previous_; }
  ScopedFileSyscalls(const ScopedFileSyscalls&) = delete;
  ScopedFileSyscalls& operator=(const ScopedFileSyscalls&) = delete;

 private:
  FileSyscalls previous_;
};

// One per entry of FileSyscalls, in the same order (Read is pread, Sync fdatasync, Size fstat).
enum class FileCall : uint8_t { Open, Read, Write, Truncate, Sync, Lock, Size };

// While it lives, the nth call (1 = the first after construction) of one entry fails with
// errnoValue instead of reaching the system; with `persistent`, that call and every later one of
// the entry fail. All other calls pass through to the table that was active before. One failure
// is armed at a time: arming a second while one lives throws std::logic_error.
class FileCallFailure {
 public:
  FileCallFailure(FileCall call, uint32_t nth, int errnoValue, bool persistent = false);
  ~FileCallFailure();
  FileCallFailure(const FileCallFailure&) = delete;
  FileCallFailure& operator=(const FileCallFailure&) = delete;

  uint32_t Calls() const { return calls_; }      // calls of the entry seen so far
  uint32_t Failures() const { return failed_; }  // calls that were made to fail

 private:
  friend struct FailingFileSyscalls;
  // Counts one call of `call`; true when it is to fail (errno is then set).
  bool Intercept(FileCall call);

  FileCall call_;
  uint32_t nth_;
  int errno_;
  bool persistent_;
  // Counted atomically: an index build makes its calls from several threads.
  std::atomic<uint32_t> calls_ = 0;
  std::atomic<uint32_t> failed_ = 0;
  FileSyscalls next_;
  ScopedFileSyscalls installed_;
};

}  // namespace vorel::platform
