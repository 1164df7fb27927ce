// The node cache's pools: every image kept comes back whole as a pool grows (a large pool moves
// to room for its limit), a full pool gives up nodes of its own kind only, and a node that
// changes kind moves to the other pool.
#include "indexes/node_cache.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vorel::test {
namespace {

mdx::NodeImage ImageOf(uint32_t node) {
  mdx::NodeImage image{};
  for (size_t i = 0; i < image.size(); i += 4) std::memcpy(image.data() + i, &node, 4);
  image[7] = static_cast<uint8_t>(node * 31);
  return image;
}

bool HoldsImageOf(const NodeCache& cache, uint32_t node) {
  const mdx::NodeImage* kept = cache.Find(node);
  return kept && *kept == ImageOf(node);
}

TEST(NodeCacheTest, ImagesStayWholeAsPoolsGrowPastTheirMove) {
  NodeCache cache;
  constexpr uint32_t Leaves = 6000, Branches = 3000;  // both past the pools' move
  for (uint32_t n = 0; n < Leaves; ++n) cache.Keep(2 * n + 2, ImageOf(2 * n + 2), true, 32768);
  for (uint32_t n = 0; n < Branches; ++n) cache.Keep(2 * n + 3, ImageOf(2 * n + 3), false, 8192);
  for (uint32_t n = 0; n < Leaves; ++n) ASSERT_TRUE(HoldsImageOf(cache, 2 * n + 2)) << n;
  for (uint32_t n = 0; n < Branches; ++n) ASSERT_TRUE(HoldsImageOf(cache, 2 * n + 3)) << n;
  // A later write of a kept node replaces its image in place.
  mdx::NodeImage changed = ImageOf(10);
  changed[100] ^= 0xFF;
  cache.Keep(10, changed, true, 32768);
  EXPECT_EQ(*cache.Find(10), changed);
  cache.Clear();
  EXPECT_EQ(cache.Find(2), nullptr);
}

TEST(NodeCacheTest, FullPoolGivesUpItsOwnKindOnly) {
  NodeCache cache;
  for (uint32_t n = 2; n < 12; ++n) cache.Keep(n, ImageOf(n), false, 10);
  for (uint32_t n = 100; n < 2400; ++n) cache.Keep(n, ImageOf(n), true, 2100);
  for (uint32_t n = 2; n < 12; ++n) EXPECT_TRUE(HoldsImageOf(cache, n)) << n;
  int leavesKept = 0;
  for (uint32_t n = 100; n < 2400; ++n) {
    if (!cache.Find(n)) continue;
    EXPECT_TRUE(HoldsImageOf(cache, n)) << n;
    ++leavesKept;
  }
  EXPECT_EQ(leavesKept, 2100);
  // A branch that became a leaf leaves the branch pool; a limit of 0 keeps nothing new.
  cache.Keep(5, ImageOf(5), true, 2100);
  EXPECT_TRUE(HoldsImageOf(cache, 5));
  cache.Keep(9000, ImageOf(9000), false, 0);
  EXPECT_EQ(cache.Find(9000), nullptr);
}

}  // namespace
}  // namespace vorel::test
