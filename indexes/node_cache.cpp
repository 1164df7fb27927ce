#include "indexes/node_cache.h"

#include <algorithm>

#include "platform/system.h"

namespace vorel {

namespace {

// A pool grown to this many images (2 MB) moves at once into room for its limit on large pages:
// its images are read in no order, and on small pages most reads of a large pool would first
// walk the page tables. Smaller pools (an index of a few nodes) stay on small pages.
constexpr size_t LargePoolFrom = 2048;
// Past this many images a pool grows as vectors do.
constexpr size_t MostReserved = size_t{1} << 17;

void MoveToLargePages(std::vector<mdx::NodeImage>& images, size_t limit) {
  const size_t room = std::min(limit, MostReserved);
  if (images.size() < LargePoolFrom || images.capacity() >= room) return;
  std::vector<mdx::NodeImage> larger;
  larger.reserve(room);
  platform::AdviseLargePages(larger.data(), room * sizeof(mdx::NodeImage));
  larger.insert(larger.end(), images.begin(), images.end());
  images.swap(larger);
}

}  // namespace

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
  if (node >= slotOf_.size()) slotOf_.resize(size_t{node} + 1 + node / 4, 0);
  Pool& pool = PoolOf(kind);
  MoveToLargePages(pool.images, limit);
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
