#include "platform/file_mapping.h"

#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/file_syscalls.h"

namespace vorel::platform {

namespace {

// The mappings the fault handler knows; a slot is free while its start is 0.
struct Region {
  std::atomic<uintptr_t> start{0};
  std::atomic<uint64_t> length{0};
  // Set by the handler and cleared only when the slot is claimed again, so one lost page fails the
  // whole mapping.
  std::atomic<bool> vanished{false};
};
constexpr size_t RegionSlots = 256;
std::array<Region, RegionSlots> regions;
std::mutex regionsMutex;  // claims and frees slots; the handler only reads
struct sigaction previousHandler {};
uintptr_t pageSize = 0;  // read before the handler is installed: sysconf is not signal-safe

// SA_SIGINFO tells which of the two handler forms the previous action holds, so it must be tested
// before either is called.
void PassOn(int signal, siginfo_t* info, void* context) {
  if (previousHandler.sa_flags & SA_SIGINFO) {
    previousHandler.sa_sigaction(signal, info, context);
    return;
  }
  if (previousHandler.sa_handler == SIG_IGN) return;
  if (previousHandler.sa_handler == SIG_DFL) {
    // Back to the default action: the faulting access repeats and ends the process.
    ::signal(signal, SIG_DFL);
    return;
  }
  previousHandler.sa_handler(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  // The scan takes no lock: the interrupted thread could be holding regionsMutex, and waiting for
  // it here would never end.
  for (Region& r : regions) {
    const uintptr_t start = r.start.load(std::memory_order_acquire);
    // Subtracting after the lower-bound test avoids an overflow of start + length. With start
    // 0x10000 and length 5000, address 0x11387 is offset 4999 and matches, while 0x11388 does not.
    if (start == 0 || address < start || address - start >= r.length.load()) continue;
    // Rounds down to the page start, as MAP_FIXED needs: with 4096-byte pages 0x12345 becomes
    // 0x12000.
    void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
    if (::mmap(page, pageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) !=
        MAP_FAILED) {
      r.vanished.store(true);
      return;  // the access repeats and reads zeros
    }
  }
  PassOn(signal, info, context);
}

void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // SA_NODEFER keeps SIGBUS deliverable while the handler runs, so a bus error inside a chained
    // handler is still handled.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousHandler);
  });
}

// Returns the slot number, or -1 when all 256 slots are taken.
int ClaimRegion(const char* base, uint64_t length) {
  std::lock_guard<std::mutex> guard(regionsMutex);
  for (size_t i = 0; i < RegionSlots; ++i) {
    if (regions[i].start.load() != 0) continue;
    regions[i].vanished.store(false);
    regions[i].length.store(length);
    // The start goes in last, with release order: a handler that sees it also sees the new length
    // and the cleared flag.
    regions[i].start.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void FreeRegion(int slot) {
  std::lock_guard<std::mutex> guard(regionsMutex);
  regions[slot].start.store(0, std::memory_order_release);
}

// A FileCallFailure replaces every entry, pread included, so this turns false whichever call it is
// set to fail.
bool FileCallsAreReal() {
  return ActiveFileSyscalls.pread == RealFileSyscalls.pread;
}

}  // namespace

bool OnLocalFileSystem(const PlatformFile& file) {
  struct statfs info {};
  if (!file.IsOpen() || ::fstatfs(file.Descriptor(), &info) != 0) return false;
  // Some of these numbers have their top bit set and would not match a signed 32-bit f_type; the
  // cast makes them compare equal.
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0x794C7630:  // overlayfs
    case 0xCA451A4E:  // bcachefs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
      return true;
    default:
      return false;
  }
}

bool FileMapping::Map(const PlatformFile& file, uint64_t length) {
  Unmap();
  // A write-only open refuses reads, and so does its mapping.
  if (length == 0 || file.AccessMode() == Access::Write || !FileCallsAreReal() ||
      !OnLocalFileSystem(file))
    return false;
  // Comes before the mapping exists, so that no access to it can fault without the handler.
  InstallHandlerOnce();
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file.Descriptor(), 0);
  if (base == MAP_FAILED) return false;
  region_ = ClaimRegion(static_cast<const char*>(base), length);
  // Without a table entry a fault here would go to the previous handler, so the mapping is given
  // up instead.
  if (region_ < 0) {
    ::munmap(base, length);
    return false;
  }
  base_ = static_cast<const char*>(base);
  length_ = length;
  return true;
}

// The slot number travels with the address it describes; the table itself needs no change.
void FileMapping::Swap(FileMapping& other) noexcept {
  std::swap(base_, other.base_);
  std::swap(length_, other.length_);
  std::swap(region_, other.region_);
}

void FileMapping::Unmap() {
  if (!base_) return;
  // The slot is freed before munmap, because the system may hand the same addresses to a new
  // mapping at once, and its faults would then match this entry.
  FreeRegion(region_);
  ::munmap(const_cast<char*>(base_), length_);
  base_ = nullptr;
  length_ = 0;
  region_ = -1;
}

bool FileMapping::Read(uint64_t offset, void* buffer, size_t count) {
  // The offset test comes first so that length_ - offset cannot wrap. With length 100 and offset
  // 90, a count of 10 passes and 11 is refused.
  if (!base_ || offset > length_ || count > length_ - offset || !FileCallsAreReal()) return false;
  std::memcpy(buffer, base_ + offset, count);
  // Only after the copy is it known whether a page was lost on the way. On false the buffer may
  // already hold zeros, so the caller must not use it.
  if (regions[region_].vanished.load(std::memory_order_relaxed)) {
    Unmap();
    return false;
  }
  return true;
}

bool GrowingMapping::Read(const PlatformFile& file, uint64_t fileLength, uint64_t offset,
                          void* buffer, size_t count) {
  if (refused_ || offset > fileLength || count > fileLength - offset) return false;
  if (offset + count > map_.Length()) {
    if (map_.IsMapped() && fileLength < map_.Length() + map_.Length() / 4) return false;
    if (!map_.Map(file, fileLength)) {
      refused_ = true;
      return false;
    }
  }
  return map_.Read(offset, buffer, count);
}

}  // namespace vorel::platform
