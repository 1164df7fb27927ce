// PlatformFile: opening, creating and positioned I/O over a POSIX descriptor.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/file_internal.h"
#include "platform/file_lease_wait.h"
#include "platform/file_syscalls.h"
#include "platform/names.h"

namespace vorel::platform {
namespace {

// Opening never blocks (a named pipe without a writer would); the flag is cleared again once the
// descriptor exists. A regular file whose lease another program is giving up is waited for, in
// steps, for a bounded time (OpenWaitingForLeaseBreak).
constexpr int Common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int Blocking(int fd) {
  // A failed open must reach the caller with errno as open left it, so no call is made for a
  // negative descriptor.
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Write-only opens ask for read-write when the file permits it: a descriptor must be readable
// to hold the shared locks that announce the open to other programs.
int OpenDescriptor(const std::string& path, Access access) {
  const auto open = [&path](int flags) { return OpenWaitingForLeaseBreak(path, flags, 0); };
  switch (access) {
    case Access::Read:
      return open(O_RDONLY | Common);
    case Access::ReadWrite:
      return open(O_RDWR | Common);
    case Access::Write: {
      int fd = open(O_RDWR | Common);
      if (fd < 0 && errno == EACCES) fd = open(O_WRONLY | Common);
      return fd;
    }
  }
  return -1;
}

// Directories, pipes and sockets are no files to Windows programs: opening them is refused (5).
// 0 for a file; the mapped code when the descriptor cannot be examined.
uint16_t CheckIsFile(int fd) {
  struct stat info;
  if (ActiveFileSyscalls.fstat(fd, &info) != 0) return DosErrorFromErrno(errno);
  // The check is needed after opening because POSIX lets a directory be opened for reading.
  // Devices pass.
  const bool file = !S_ISDIR(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode);
  return file ? DosError::None : DosError::AccessDenied;
}

// Comparing count with the room left avoids the sum offset + count, which could wrap. The first
// test keeps the subtraction from wrapping: at MaxFileOffset - 10, a count of 10 fits and 11 does
// not.
bool RangeFits(uint64_t offset, size_t count) {
  return offset <= MaxFileOffset && count <= MaxFileOffset - offset;
}

}  // namespace

// The low three bits give the access and bits 4 to 6 the sharing; 0x42 decodes to ReadWrite with
// DenyNone. Bits 0x08 and 0x80 are ignored, and access values from 2 to 7 all mean ReadWrite.
OpenMode DecodeOpenMode(uint8_t fileMode) {
  OpenMode mode;
  switch (fileMode & 0x07) {
    case 0:
      mode.access = Access::Read;
      break;
    case 1:
      mode.access = Access::Write;
      break;
    default:
      mode.access = Access::ReadWrite;
      break;
  }
  switch (fileMode & 0x70) {
    case 0x20:
      mode.share = Share::DenyWrite;
      break;
    case 0x30:
      mode.share = Share::DenyRead;
      break;
    case 0x40:
      mode.share = Share::DenyNone;
      break;
    default:
      mode.share = Share::DenyAll;
      break;  // compatibility, deny-all and undefined values
  }
  return mode;
}

// The code from Close is lost here; a caller that must know whether closing failed has to call
// Close itself.
PlatformFile::~PlatformFile() {
  Close();
}

// The source is left with -1, so its destructor has nothing to close and the descriptor keeps a
// single owner.
PlatformFile::PlatformFile(PlatformFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), access_(other.access_), path_(std::move(other.path_)) {}

PlatformFile& PlatformFile::operator=(PlatformFile&& other) noexcept {
  // Without this test, moving an object onto itself would close its own file.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    access_ = other.access_;
    path_ = std::move(other.path_);
  }
  return *this;
}

// Any file held before is closed first, so a failed Open leaves the object closed and not on its
// former file.
uint16_t PlatformFile::Open(std::string_view path, OpenMode mode) {
  Close();
  std::string resolved = ResolvePath(path);
  int fd = Blocking(OpenDescriptor(resolved, mode.access));
  if (fd < 0) return PathErrorCode(errno, resolved);
  if (const uint16_t code = CheckIsFile(fd)) {
    ::close(fd);
    return code;
  }
  // The members are set before the share claim, which is given only the modes. From here on Close
  // undoes everything, whereas above the bare descriptor had to be closed directly.
  fd_ = fd;
  access_ = mode.access;
  path_ = std::move(resolved);
  if (uint16_t code = ClaimShareMode(mode.access, mode.share)) {
    Close();
    return code;
  }
  return DosError::None;
}

uint16_t PlatformFile::Create(std::string_view path, Share share) {
  Close();
  std::string resolved = ResolvePath(path);
  int fd = Blocking(OpenWaitingForLeaseBreak(resolved, O_RDWR | O_CREAT | Common, 0666));
  if (fd < 0) return PathErrorCode(errno, resolved);
  if (const uint16_t code = CheckIsFile(fd)) {
    ::close(fd);
    return code;
  }
  fd_ = fd;
  access_ = Access::ReadWrite;
  path_ = std::move(resolved);
  // The share check comes before truncating: a file another program holds is left intact.
  uint16_t code = ClaimShareMode(Access::ReadWrite, share);
  if (code == DosError::None && ActiveFileSyscalls.ftruncate(fd_, 0) != 0)
    code = DosErrorFromErrno(errno);
  if (code != DosError::None) Close();
  return code;
}

uint16_t PlatformFile::Close() {
  if (fd_ < 0) return DosError::None;
  // The member is reset before the system call, so the object counts as closed even if close
  // reports an error. Linux has freed the number by then, and a second close could hit a
  // descriptor opened elsewhere meanwhile.
  const int fd = std::exchange(fd_, -1);
  path_.clear();
  return ::close(fd) == 0 ? DosError::None : DosErrorFromErrno(errno);
}

// Reads until count bytes are there or the file ends, without moving a file position. Asking for
// 4096 bytes at offset 1000 of a 3000-byte file fills 2000, sets bytesRead to 2000 and returns
// ShortRead. A count of 0 succeeds.
uint16_t PlatformFile::ReadAt(uint64_t offset, void* buffer, size_t count,
                              size_t* bytesRead) const {
  if (bytesRead) *bytesRead = 0;
  if (fd_ < 0) return DosError::InvalidHandle;
  if (access_ == Access::Write) return DosError::AccessDenied;
  if (!RangeFits(offset, count)) return DosError::InvalidParameter;
  size_t done = 0;
  while (done < count) {
    ssize_t n = ActiveFileSyscalls.pread(fd_, static_cast<char*>(buffer) + done, count - done,
                                         static_cast<off_t>(offset + done));
    // An interrupted call transferred nothing, so it is repeated at the same place.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // What arrived before the error is still in the buffer, and the caller learns how much.
      if (bytesRead) *bytesRead = done;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (bytesRead) *bytesRead = done;
  return done == count ? DosError::None : DosError::ShortRead;
}

// Repeats partial writes until all of count is written. The number of bytes written is not
// reported, so after an error the range may hold a mixture of old and new data.
uint16_t PlatformFile::WriteAt(uint64_t offset, const void* buffer, size_t count) {
  if (fd_ < 0) return DosError::InvalidHandle;
  if (access_ == Access::Read) return DosError::AccessDenied;
  if (!RangeFits(offset, count)) return DosError::InvalidParameter;
  size_t done = 0;
  while (done < count) {
    ssize_t n = ActiveFileSyscalls.pwrite(fd_, static_cast<const char*>(buffer) + done,
                                          count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Once some bytes are written, a later error is reported as ShortWrite whatever its cause; the
    // mapped errno is returned only when nothing was written.
    if (n < 0) return done > 0 ? DosError::ShortWrite : DosErrorFromErrno(errno);
    // Without this, a call that writes nothing and reports no error would keep the loop going for
    // ever.
    if (n == 0) return DosError::ShortWrite;
    done += static_cast<size_t>(n);
  }
  return DosError::None;
}

uint16_t PlatformFile::Size(uint64_t& size) const {
  // Set first, so a caller that ignores the code sees size 0 and not a stale value.
  size = 0;
  if (fd_ < 0) return DosError::InvalidHandle;
  struct stat info;
  if (ActiveFileSyscalls.fstat(fd_, &info) != 0) return DosErrorFromErrno(errno);
  size = static_cast<uint64_t>(info.st_size);
  return DosError::None;
}

// Also lengthens the file: a size beyond the present end adds bytes that read as zero.
uint16_t PlatformFile::Truncate(uint64_t size) {
  if (fd_ < 0) return DosError::InvalidHandle;
  if (access_ == Access::Read) return DosError::AccessDenied;
  if (size > MaxFileOffset) return DosError::InvalidParameter;
  return ActiveFileSyscalls.ftruncate(fd_, static_cast<off_t>(size)) == 0
             ? DosError::None
             : DosErrorFromErrno(errno);
}

uint16_t PlatformFile::Flush() {
  if (fd_ < 0) return DosError::InvalidHandle;
  // Windows refuses to flush a handle without write access.
  if (access_ == Access::Read) return DosError::AccessDenied;
  // fdatasync waits for the data and for the metadata needed to read it back, such as a new
  // length, but may leave the modification time for later.
  return ActiveFileSyscalls.fdatasync(fd_) == 0 ? DosError::None : DosErrorFromErrno(errno);
}

uint16_t PlatformFile::ModificationDate(FileDate& date) const {
  // On failure the caller is left with a default FileDate, not with whatever date held before.
  date = FileDate{};
  if (fd_ < 0) return DosError::InvalidHandle;
  struct stat info;
  if (ActiveFileSyscalls.fstat(fd_, &info) != 0) return DosErrorFromErrno(errno);
  date = FileDateFromTime(info.st_mtime);
  return DosError::None;
}

}  // namespace vorel::platform
