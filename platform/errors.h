#pragma once
// DOS/Windows error codes as the engine reports them, and the one errno table that maps onto them.
#include <cstdint>

namespace vorel::platform {

namespace DosError {
constexpr uint16_t None = 0;
constexpr uint16_t InvalidFunction = 1;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t NotEnoughMemory = 8;
constexpr uint16_t InvalidBlockAddress = 9;  // freeing a block that is not allocated
constexpr uint16_t InvalidAccessCode = 12;
constexpr uint16_t NotSameDevice = 17;  // rename across file systems
constexpr uint16_t WriteProtected = 19;
constexpr uint16_t NotReady = 21;
constexpr uint16_t SeekError = 25;
constexpr uint16_t GeneralFailure = 31;
constexpr uint16_t SharingViolation = 32;
constexpr uint16_t LockViolation = 33;
constexpr uint16_t SharingBufferExceeded = 36;  // the system's lock table is full
constexpr uint16_t NotSupported = 50;
constexpr uint16_t RemoteNotListening = 51;
constexpr uint16_t NetworkDeviceGone = 55;
constexpr uint16_t FileExists = 80;
constexpr uint16_t InvalidParameter = 87;
constexpr uint16_t ShortRead = 100;   // "Disk read error": fewer bytes than asked for
constexpr uint16_t ShortWrite = 101;  // "Disk write error": fewer bytes written (disk full)
constexpr uint16_t FileNotOpen = 103;
constexpr uint16_t NoMoreFiles = 18;  // directory search exhausted
}  // namespace DosError

// Maps an errno value to the DOS code the engine reports. Unknown values map to GeneralFailure.
uint16_t DosErrorFromErrno(int errnoValue);

}  // namespace vorel::platform
