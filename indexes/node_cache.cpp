/*
 * Keeps the image pools and the table from block number to image in step, so that a lookup needs
 * no search. Keep overwrites an image in place while its kind stays the same; otherwise it goes
 * through Remove and adds the image at the back of the other pool. A table entry holds the
 * position plus one, which leaves 0 for a node that is not kept.
 */
#include "indexes/node_cache.h"

namespace vorel {

// The node must be kept: an entry of 0 would give no valid position.
void NodeCache::Remove(uint32_t node) {
  const uint32_t slot = slotOf_[node];
  Pool& pool = PoolOf(slot & LeafBit);
  const size_t at = (slot & ~LeafBit) - 1;
  const size_t last = pool.nodes.size() - 1;
  if (at != last) {
    // The last image moves into the hole so that the pool stays dense.
    pool.images[at] = pool.images[last];
    pool.nodes[at] = pool.nodes[last];
    slotOf_[pool.nodes[at]] = (slot & LeafBit) | static_cast<uint32_t>(at + 1);
  }
  pool.images.pop_back();
  pool.nodes.pop_back();
  slotOf_[node] = 0;
}

void NodeCache::Keep(uint32_t node, const mdx::NodeImage& image, bool leaf, size_t limit) {
  const uint32_t kind = leaf ? LeafBit : 0;
  if (node < slotOf_.size() && slotOf_[node] != 0) {
    if ((slotOf_[node] & LeafBit) == kind) {
      PoolOf(kind).images[(slotOf_[node] & ~LeafBit) - 1] = image;
      return;
    }
    Remove(node);  // a node that changed kind
  }
  if (limit == 0) return;
  // Grows by a quarter more than needed, so that rising block numbers do not resize each time:
  // node 400 makes 501 entries.
  if (node >= slotOf_.size()) slotOf_.resize(size_t{node} + 1 + node / 4, 0);
  Pool& pool = PoolOf(kind);
  if (pool.nodes.size() >= limit) {
    victim_ = victim_ * 1664525u + 1013904223u;
    Remove(pool.nodes[victim_ % pool.nodes.size()]);
  }
  pool.images.push_back(image);
  pool.nodes.push_back(node);
  slotOf_[node] = kind | static_cast<uint32_t>(pool.nodes.size());
}

void NodeCache::Clear() {
  slotOf_.clear();
  branches_ = {};
  leaves_ = {};
}

}  // namespace vorel
