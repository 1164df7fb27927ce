#pragma once
// Files with Windows share modes and byte-range locks, over POSIX descriptors.
//
// Share modes are emulated with open-file-description locks on a reserved range at 2^62 (far
// beyond every lock offset of the file formats); record locks are non-blocking OFD locks at the
// exact offsets asked for. Every call returns a DOS error code (0 = success); a call on a closed
// file gives 6 (invalid handle), an offset at or beyond ShareLockBase 87 (invalid parameter).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel::platform {

enum class Access : uint8_t { Read, Write, ReadWrite };
enum class Share : uint8_t { DenyAll, DenyWrite, DenyRead, DenyNone };

struct OpenMode {
  Access access = Access::ReadWrite;
  Share share = Share::DenyNone;
};

// Decodes a Windows/DOS open-mode byte: bits 0-2 access (0 read, 1 write, 2 read-write),
// bits 4-6 sharing (0 compatibility, 0x10 deny all, 0x20 deny write, 0x30 deny read,
// 0x40 deny none). Compatibility mode behaves as deny-all, as it does on Windows.
OpenMode DecodeOpenMode(uint8_t fileMode);

// Start of the reserved range whose locks stand for share modes.
constexpr uint64_t ShareLockBase = uint64_t{1} << 62;

struct FileDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class PlatformFile {
 public:
  PlatformFile() = default;
  ~PlatformFile();
  PlatformFile(PlatformFile&& other) noexcept;
  PlatformFile& operator=(PlatformFile&& other) noexcept;
  PlatformFile(const PlatformFile&) = delete;
  PlatformFile& operator=(const PlatformFile&) = delete;

  // Opens an existing file (path resolved case-insensitively). 32 when the share mode conflicts
  // with an open of another program or descriptor (Windows rules: every open's access must be
  // shared by every other open, both ways); 2 or 3 when the file or its directory is missing,
  // 5 for a directory or without permission. Write access opens the descriptor read-write when
  // the file permits (reads through it are still refused with 5). A regular file whose kernel
  // lease another program is giving up (a file server breaking its client's cache) is waited for,
  // up to the kernel's lease-break time; 33 when the holder never lets go.
  uint16_t Open(std::string_view path, OpenMode mode);
  // Creates the file, or truncates it when it exists (a name matching an existing file ignoring
  // case reuses that file); opened read-write with the given sharing. A file held by an open
  // that does not share writing is left untouched and gives 32.
  uint16_t Create(std::string_view path, Share share = Share::DenyNone);
  uint16_t Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Positioned I/O, one call per block. A short read gives 100 (bytesRead tells how many came),
  // a short write or a full disk 101. Reading needs read access, writing and truncating write
  // access (else 5).
  uint16_t ReadAt(uint64_t offset, void* buffer, size_t count, size_t* bytesRead = nullptr) const;
  uint16_t WriteAt(uint64_t offset, const void* buffer, size_t count);
  uint16_t Size(uint64_t& size) const;
  uint16_t Truncate(uint64_t size);
  uint16_t Flush();  // data reaches the disk (fdatasync); 5 without write access, as on Windows

  // Non-blocking byte-range lock; 33 when another descriptor holds a conflicting lock.
  // A read-only descriptor takes a shared lock (it cannot hold a write lock); it still conflicts
  // with every exclusive lock of other descriptors, but two read-only descriptors may lock the
  // same bytes. A zero length locks and unlocks nothing. Callers never overlap their own locks
  // and unlock exactly the ranges they locked (POSIX would merge and split them silently).
  uint16_t Lock(uint64_t offset, uint64_t length);
  uint16_t Unlock(uint64_t offset, uint64_t length);
  // Lock, tried again after short pauses (RetryPause, up to longestPauseMicros) while another
  // descriptor holds the bytes, for at most patienceMs milliseconds; the code of the last attempt
  // (33 when the bytes stayed held).
  uint16_t LockWaiting(uint64_t offset, uint64_t length, uint32_t patienceMs,
                       uint32_t longestPauseMicros = 4000);
  // Non-blocking shared lock: any number of descriptors may hold one on the same bytes; 33 while
  // another descriptor holds an exclusive lock there. Released with Unlock, and by the kernel
  // when the program ends, however it ends.
  uint16_t LockShared(uint64_t offset, uint64_t length);
  // Whether a descriptor other than this one holds any lock, shared or exclusive, on the range.
  uint16_t LockedElsewhere(uint64_t offset, uint64_t length, bool& locked) const;

  uint16_t ModificationDate(FileDate& date) const;

  const std::string& Path() const { return path_; }
  Access AccessMode() const { return access_; }
  int Descriptor() const { return fd_; }

 private:
  uint16_t ClaimShareMode(Access access, Share share);
  uint16_t TakeLock(short type, uint64_t offset, uint64_t length);

  int fd_ = -1;
  Access access_ = Access::Read;
  std::string path_;
};

bool FileExists(std::string_view path);  // false for directories
bool DirectoryExists(std::string_view path);
// Deletes a file (path resolved case-insensitively); 32 while any descriptor, of this program or
// another, holds it open, as Windows refuses it; 5 for a directory.
uint16_t DeleteFile(std::string_view path);
// 80 when the target exists (unless it is the source under another case), 32 while the source
// is open.
uint16_t RenameFile(std::string_view from, std::string_view to);
// Makes the entries of the folder that holds path durable (after a rename or a create in it), so
// that a power loss cannot bring back the name's previous file.
uint16_t SyncFolderOf(std::string_view path);
// Modification date of a file by name.
uint16_t FileModificationDate(std::string_view path, FileDate& date);

}  // namespace vorel::platform
