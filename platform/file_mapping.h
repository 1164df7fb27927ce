#pragma once
// A read-only shared mapping of a file, for reading records without a system call each. On a
// local file system the mapping shows the same pages as positioned reads and writes of every
// program, so it is used only there (network file systems keep their own caches).
//
// A page that vanishes under the mapping (another program shrank the file, or the disk failed)
// would kill the process with SIGBUS: a handler installed with the first mapping puts a page of
// zeros in its place and marks the mapping as failed, so Read reports false and the caller reads
// through the file instead, which reports the real error. Signals at other addresses go on to
// the handler that was there before.
#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace vorel::platform {

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { Unmap(); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  FileMapping(FileMapping&& other) noexcept { Swap(other); }
  FileMapping& operator=(FileMapping&& other) noexcept {
    Unmap();
    Swap(other);
    return *this;
  }

  // Maps the first length bytes of file; false (and unmapped) when the file is not on a local
  // file system, was opened for writing only, the file calls are replaced (a test injects
  // failures through them), or the system refuses. A mapping held before is given up first.
  bool Map(const PlatformFile& file, uint64_t length);
  void Unmap();
  bool IsMapped() const { return base_ != nullptr; }
  uint64_t Length() const { return length_; }
  // Copies count bytes at offset. False when the range is not mapped or a page of the mapping
  // vanished (the mapping is then given up).
  bool Read(uint64_t offset, void* buffer, size_t count);

 private:
  void Swap(FileMapping& other) noexcept;
  const char* base_ = nullptr;
  uint64_t length_ = 0;
  int region_ = -1;  // the entry of the fault handler's table
};

// A mapping of a file that grows: mapped again when a read lies past it and the file has grown by
// a quarter since (reads past it fail until then, for the caller to read from the file), and not
// tried again once the file cannot be mapped, until Reset.
class GrowingMapping {
 public:
  // Copies count bytes at offset of file, whose length is fileLength as far as the caller knows.
  bool Read(const PlatformFile& file, uint64_t fileLength, uint64_t offset, void* buffer,
            size_t count);
  void Reset() {
    map_.Unmap();
    refused_ = false;
  }

 private:
  FileMapping map_;
  bool refused_ = false;
};

// True for file systems whose pages every program shares (ext4, xfs, btrfs, tmpfs, ...).
bool OnLocalFileSystem(const PlatformFile& file);

}  // namespace vorel::platform
