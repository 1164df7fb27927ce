#include "indexes/offset_table.h"

#include <bit>

namespace vorel {

size_t OffsetTable::Home(uint64_t key) const {
  // Fibonacci hashing: the offsets are multiples of a block, the product's high bits are not.
  const int bits = std::countr_zero(slots_.size());
  return bits == 0 ? 0 : static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

size_t OffsetTable::SlotOf(uint64_t key) const {
  const size_t mask = slots_.size() - 1;
  size_t at = Home(key);
  while (slots_[at].key != 0 && slots_[at].key != key) at = (at + 1) & mask;
  return at;
}

size_t* OffsetTable::Find(uint64_t offset) {
  return const_cast<size_t*>(static_cast<const OffsetTable*>(this)->Find(offset));
}

const size_t* OffsetTable::Find(uint64_t offset) const {
  if (used_ == 0) return nullptr;
  const Slot& slot = slots_[SlotOf(offset + 1)];
  return slot.key == 0 ? nullptr : &slot.value;
}

std::pair<size_t*, bool> OffsetTable::TryEmplace(uint64_t offset, size_t value) {
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const size_t at = SlotOf(offset + 1);
  Slot& slot = slots_[at];
  if (slot.key != 0) return {&slot.value, false};
  slot = {offset + 1, value};
  filled_.push_back(at);
  ++used_;
  return {&slot.value, true};
}

void OffsetTable::Erase(uint64_t offset) {
  if (used_ == 0) return;
  const size_t mask = slots_.size() - 1;
  size_t hole = SlotOf(offset + 1);
  if (slots_[hole].key == 0) return;
  slots_[hole].key = 0;
  --used_;
  // The keys after the hole whose probe passed through it move back into it.
  for (size_t at = (hole + 1) & mask; slots_[at].key != 0; at = (at + 1) & mask) {
    const size_t home = Home(slots_[at].key);
    const bool stays = hole <= at ? hole < home && home <= at : hole < home || home <= at;
    if (stays) continue;
    slots_[hole] = slots_[at];
    slots_[at].key = 0;
    hole = at;
  }
}

void OffsetTable::Clear() {
  // An erasure only moves entries into slots filled before.
  if (filled_.size() < slots_.size() / 4) {
    for (const size_t at : filled_) slots_[at].key = 0;
  } else {
    for (Slot& slot : slots_) slot.key = 0;
  }
  filled_.clear();
  used_ = 0;
}

void OffsetTable::Grow() {
  std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
  old.swap(slots_);
  filled_.clear();
  used_ = 0;
  for (const Slot& slot : old)
    if (slot.key != 0) *TryEmplace(slot.key - 1, slot.value).first = slot.value;
}

}  // namespace vorel
