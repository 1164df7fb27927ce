// The one table from errno values to the DOS/Windows codes the engine reports.
#include "platform/errors.h"

#include <cerrno>
#include <iterator>

namespace vorel::platform {
namespace {

struct ErrnoMapping {
  int errnoValue;
  uint16_t dosCode;
};

// Where Linux has several causes for one Windows code, each maps to that code. Disk-full and
// file-too-large conditions map to the run-time's "Disk write error" so that the engine's text
// names the probable cause.
constexpr ErrnoMapping ErrnoTable[] = {
    {0, DosError::None},
    {ENOENT, DosError::FileNotFound},
    {ENOTDIR, DosError::PathNotFound},
    {ENAMETOOLONG, DosError::PathNotFound},
    {ELOOP, DosError::PathNotFound},
    {EMFILE, DosError::TooManyOpenFiles},
    {ENFILE, DosError::TooManyOpenFiles},
    {EACCES, DosError::AccessDenied},
    {EPERM, DosError::AccessDenied},
    {EISDIR, DosError::AccessDenied},
    {ENOTEMPTY, DosError::AccessDenied},
    {ETXTBSY, DosError::SharingViolation},
    {EBUSY, DosError::SharingViolation},
    {EBADF, DosError::InvalidHandle},
    {ENOMEM, DosError::NotEnoughMemory},
    {EROFS, DosError::WriteProtected},
    {EAGAIN, DosError::LockViolation},
    {EDEADLK, DosError::LockViolation},
    {ENOLCK, DosError::SharingBufferExceeded},
    {EEXIST, DosError::FileExists},
    {EXDEV, DosError::NotSameDevice},
    {ENXIO, DosError::NotReady},
    {ENODEV, DosError::NotReady},
    {ESPIPE, DosError::SeekError},
    {EIO, DosError::GeneralFailure},
    {EINVAL, DosError::InvalidParameter},
    {EOPNOTSUPP, DosError::NotSupported},
    {ENETDOWN, DosError::RemoteNotListening},
    {ENETUNREACH, DosError::RemoteNotListening},
    {EHOSTUNREACH, DosError::RemoteNotListening},
    {EHOSTDOWN, DosError::RemoteNotListening},
    {ESTALE, DosError::NetworkDeviceGone},
    {ENOSPC, DosError::ShortWrite},
    {EDQUOT, DosError::ShortWrite},
    {EFBIG, DosError::ShortWrite},
};

}  // namespace

uint16_t DosErrorFromErrno(int errnoValue) {
  for (const ErrnoMapping& mapping : ErrnoTable) {
    if (mapping.errnoValue == errnoValue) return mapping.dosCode;
  }
  return DosError::GeneralFailure;
}

}  // namespace vorel::platform
