// Share modes and byte-range locks, both as open-file-description locks.
//
// Each open announces itself with shared locks on single bytes of the reserved range:
// "has read access", "has write access", "denies read", "denies write". An open is refused
// (32) when one of its bytes meets the opposite byte held by another description, which is
// exactly the Windows rule that every open's access must pass every other open's sharing and
// the other way round. Shared locks keep read-only descriptors able to take part.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/file_lease_wait.h"
#include "platform/file_syscalls.h"
#include "platform/system.h"

namespace vorel::platform {
namespace {

enum ShareByte : uint64_t { HasRead = 0, HasWrite = 1, DeniesRead = 2, DeniesWrite = 3 };

struct flock RangeLock(short type, uint64_t offset, uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required for open-file-description locks
  return lock;
}

// 0 when the byte was locked, else the errno of the failure.
int SetLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock lock = RangeLock(type, offset, length);
  while (ActiveFileSyscalls.lock(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Whether another open file description holds a lock on the range; errno on failure.
int RangeHeldByOther(int fd, uint64_t offset, uint64_t length, bool& held) {
  struct flock probe = RangeLock(F_WRLCK, offset, length);
  if (ActiveFileSyscalls.lock(fd, F_OFD_GETLK, &probe) != 0) return errno;
  held = probe.l_type != F_UNLCK;
  return 0;
}

int HeldByOther(int fd, ShareByte byte, bool& held) {
  return RangeHeldByOther(fd, ShareLockBase + byte, 1, held);
}

bool ValidRange(uint64_t offset, uint64_t length) {
  return offset <= MaxFileOffset && length <= MaxFileOffset - offset;
}

bool IsConflictErrno(int error) {
  return error == EAGAIN || error == EACCES;
}

}  // namespace

uint16_t PlatformFile::ClaimShareMode(Access access, Share share) {
  const bool reads = access != Access::Write;
  const bool writes = access != Access::Read;
  const bool deniesRead = share == Share::DenyAll || share == Share::DenyRead;
  const bool deniesWrite = share == Share::DenyAll || share == Share::DenyWrite;

  // Our own bytes first, then the check: of two programs opening at the same moment at least
  // one sees the other. A descriptor that is only writable (the file forbids reading) cannot
  // hold shared locks; it still checks the other opens.
  const bool canHoldLocks = (::fcntl(fd_, F_GETFL) & O_ACCMODE) != O_WRONLY;
  const struct {
    bool wanted;
    ShareByte byte;
    ShareByte opposite;
  } claims[] = {{reads, HasRead, DeniesRead},
                {writes, HasWrite, DeniesWrite},
                {deniesRead, DeniesRead, HasRead},
                {deniesWrite, DeniesWrite, HasWrite}};
  if (canHoldLocks) {
    for (const auto& claim : claims) {
      if (!claim.wanted) continue;
      if (int error = SetLock(fd_, F_RDLCK, ShareLockBase + claim.byte, 1)) {
        return DosErrorFromErrno(error);
      }
    }
  }
  for (const auto& claim : claims) {
    if (!claim.wanted) continue;
    bool held = false;
    if (int error = HeldByOther(fd_, claim.opposite, held)) return DosErrorFromErrno(error);
    if (held) return DosError::SharingViolation;  // the caller closes, which drops our bytes
  }
  return DosError::None;
}

// A read-only descriptor cannot hold a write lock, so it locks shared: it still conflicts with
// the exclusive locks of every writer. Zero-length requests lock nothing (POSIX would read a
// zero length as "to the end of the file").
uint16_t PlatformFile::Lock(uint64_t offset, uint64_t length) {
  return TakeLock(access_ == Access::Read ? F_RDLCK : F_WRLCK, offset, length);
}

uint16_t PlatformFile::LockWaiting(uint64_t offset, uint64_t length, uint32_t patienceMs,
                                   uint32_t longestPauseMicros) {
  const uint64_t start = TickCountMs();
  RetryPause pause(longestPauseMicros);
  while (true) {
    const uint16_t code = Lock(offset, length);
    if (code != DosError::LockViolation || TickCountMs() - start >= patienceMs) return code;
    pause.Wait();
  }
}

uint16_t PlatformFile::LockShared(uint64_t offset, uint64_t length) {
  return TakeLock(F_RDLCK, offset, length);
}

uint16_t PlatformFile::TakeLock(short type, uint64_t offset, uint64_t length) {
  if (fd_ < 0) return DosError::InvalidHandle;
  if (!ValidRange(offset, length)) return DosError::InvalidParameter;
  if (length == 0) return DosError::None;
  int error = SetLock(fd_, type, offset, length);
  if (error == 0) return DosError::None;
  return IsConflictErrno(error) ? DosError::LockViolation : DosErrorFromErrno(error);
}

uint16_t PlatformFile::LockedElsewhere(uint64_t offset, uint64_t length, bool& locked) const {
  locked = false;
  if (fd_ < 0) return DosError::InvalidHandle;
  if (!ValidRange(offset, length)) return DosError::InvalidParameter;
  if (length == 0) return DosError::None;
  const int error = RangeHeldByOther(fd_, offset, length, locked);
  return error == 0 ? DosError::None : DosErrorFromErrno(error);
}

uint16_t PlatformFile::Unlock(uint64_t offset, uint64_t length) {
  if (fd_ < 0) return DosError::InvalidHandle;
  if (!ValidRange(offset, length)) return DosError::InvalidParameter;
  if (length == 0) return DosError::None;
  int error = SetLock(fd_, F_UNLCK, offset, length);
  return error == 0 ? DosError::None : DosErrorFromErrno(error);
}

// The probe never blocks: a named pipe without a writer would hold it forever. A lease that
// another program gives up is waited for as an open waits.
bool FileIsOpenElsewhere(const std::string& path) {
  const int fd = OpenWaitingForLeaseBreak(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) return false;
  bool reading = false, writing = false;
  const bool probed =
      HeldByOther(fd, HasRead, reading) == 0 && HeldByOther(fd, HasWrite, writing) == 0;
  ::close(fd);
  return probed && (reading || writing);
}

}  // namespace vorel::platform
