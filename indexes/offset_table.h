#pragma once
// The write of each offset a batch holds: open addressing with linear probing, the slots in one
// array, so that a lookup costs a cache line or two instead of a chase through a bucket's list.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorel {

class OffsetTable {
 public:
  // The value of offset, or nullptr; valid until the next TryEmplace, Erase or Clear.
  size_t* Find(uint64_t offset);
  const size_t* Find(uint64_t offset) const;
  // The value of offset, set to value when offset was not there (second true then).
  std::pair<size_t*, bool> TryEmplace(uint64_t offset, size_t value);
  void Erase(uint64_t offset);
  void Clear();
  size_t Size() const { return used_; }

 private:
  struct Slot {
    uint64_t key = 0;  // offset + 1; 0 for an empty slot
    size_t value = 0;
  };
  size_t Home(uint64_t key) const;
  size_t SlotOf(uint64_t key) const;  // the slot holding key, or the empty one ending its probe
  void Grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half of them used
  // The slots filled since the last Clear (some perhaps twice), so that clearing a table that
  // grew large once costs what its few entries of now cost.
  std::vector<size_t> filled_;
  size_t used_ = 0;
};

}  // namespace vorel
