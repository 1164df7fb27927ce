#pragma once
// Node images an open index keeps between commands: branches and leaves in two bounded pools,
// found through a table indexed by block number. A full pool gives up a pseudo-random entry of
// its kind, which keeps the cost of a miss flat without bookkeeping on every hit.
#include <cstdint>
#include <vector>

#include "indexes/mdx_format.h"

namespace vorel {

class NodeCache {
 public:
  // The image kept for node, or nullptr; valid until the next Keep or Clear.
  const mdx::NodeImage* Find(uint32_t node) const {
    if (node >= slotOf_.size() || slotOf_[node] == 0) return nullptr;
    const uint32_t slot = slotOf_[node];
    return &PoolOf(slot & LeafBit).images[(slot & ~LeafBit) - 1];
  }
  // The same image, for an edit where it is kept (the caller writes the node with it then).
  mdx::NodeImage* FindToEdit(uint32_t node) {
    return const_cast<mdx::NodeImage*>(static_cast<const NodeCache*>(this)->Find(node));
  }
  // Keeps image as node's (a write of this program, or a node just read and checked); limit
  // bounds the pool of the node's kind (0 keeps none).
  void Keep(uint32_t node, const mdx::NodeImage& image, bool leaf, size_t limit);
  void Clear();

 private:
  static constexpr uint32_t LeafBit = 0x8000'0000u;
  struct Pool {
    // Contiguous, so that finding an image costs no lookup beyond its slot.
    std::vector<mdx::NodeImage> images;
    std::vector<uint32_t> nodes;  // the node each image belongs to
  };
  const Pool& PoolOf(uint32_t leafBit) const { return leafBit ? leaves_ : branches_; }
  Pool& PoolOf(uint32_t leafBit) { return leafBit ? leaves_ : branches_; }
  void Remove(uint32_t node);

  std::vector<uint32_t> slotOf_;  // per block: kind bit | 1 + slot, 0 when not kept
  Pool branches_, leaves_;
  uint32_t victim_ = 0;  // the state of the eviction choice
};

}  // namespace vorel
