#pragma once
// The external merge sort of an index build and the bottom-up tree writer it feeds.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "indexes/index_internal.h"

namespace vorel {

// Sort records (key bytes, then the record number) in runs of at most RunCapacity records; full
// runs go to a temporary file that is erased however the sort ends.
class RunSorter {
 public:
  // The pointer table's size: 32758 bytes of 4-byte pointers, kept at that many entries whatever
  // the machine's pointer size.
  static constexpr size_t RunCapacity = 8189;

  RunSorter(const TagDescriptor& tag, size_t runCapacity = RunCapacity);
  ~RunSorter();
  RunSorter(const RunSorter&) = delete;
  RunSorter& operator=(const RunSorter&) = delete;

  // Adds one record; may write a run (raises on a write failure).
  void Add(const uint8_t* key, int32_t record);
  // Delivers every record in order (key, then record number).
  void Drain(const std::function<void(const uint8_t* key, int32_t record)>& take);

 private:
  struct Run {
    uint64_t start = 0;
    uint64_t records = 0;
  };
  // Key, then record number; order is the tag type's key order, taken once per sort or merge.
  template <class Order>
  bool Less(const Order& order, const uint8_t* a, const uint8_t* b) const {
    int c = order(a, b);
    if (tag_.shape.descending) c = -c;
    if (c != 0) return c < 0;
    return GetLE32(a + tag_.KeyLength()) < GetLE32(b + tag_.KeyLength());
  }
  void SortPool();
  void WriteRun();
  template <class Order>
  void Merge(const Order& order, const std::function<void(const uint8_t*, int32_t)>& take);

  const TagDescriptor& tag_;
  size_t capacity_;
  size_t recordSize_;
  std::vector<uint8_t> pool_;
  std::vector<uint32_t> order_;  // the pointer table, as offsets into the pool
  size_t count_ = 0;
  std::string runFile_;
  platform::PlatformFile file_;
  uint64_t written_ = 0;
  std::vector<Run> runs_;
};

// Writes a tag's B-tree bottom up from entries in order, 63 nodes per write, its nodes numbered
// from firstBlock on; the root's node number comes from Finish. Only the file is written, so trees
// of several tags can be written at once into their own block ranges.
class TreeWriter {
 public:
  TreeWriter(IndexState& index, const TagDescriptor& tag, uint64_t firstBlock);
  void Add(const uint8_t* key, int32_t record);
  uint32_t Finish();
  // The block after the last node written.
  uint64_t EndBlock() const { return nextBlock_; }

 private:
  struct Child {
    uint32_t node = 0;
    KeyBuffer key{};
  };
  struct Level {
    std::vector<Child> held, current;
  };
  uint32_t EmitLeaf();
  Child EmitBranch(const std::vector<Child>& children);
  uint32_t Emit(const mdx::NodeImage& image);
  void AddChild(size_t level, const Child& child);
  void Flush();

  IndexState& index_;
  const TagDescriptor& tag_;
  mdx::NodeImage leaf_{};
  uint16_t leafCount_ = 0;
  bool leafWritten_ = false;
  std::vector<Level> levels_;  // levels_[0] is the first branch level
  std::vector<uint8_t> out_;
  uint64_t outStart_ = 0;  // block of the first node in out_
  uint64_t nextBlock_ = 0;
};

// The blocks TreeWriter writes for a tag of entries keys of maxKeys a node: its nodes are laid
// out by the count alone, so that a tag's range is known before the tags ahead of it are written.
uint64_t PlannedTreeBlocks(uint64_t entries, uint16_t maxKeys);

}  // namespace vorel
