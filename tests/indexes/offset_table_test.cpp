// The table of a batch's writes by offset against a std::map: inserts, lookups and erasures in
// random order over offsets that crowd the same slots, growth, and clearing.
#include "indexes/offset_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace vorel::test {
namespace {

void ExpectSame(const OffsetTable& table, const std::map<uint64_t, size_t>& model,
                uint64_t blocks) {
  ASSERT_EQ(table.Size(), model.size());
  for (uint64_t block = 0; block < blocks; ++block) {
    const auto it = model.find(block * 512);
    const size_t* found = table.Find(block * 512);
    if (it == model.end()) {
      ASSERT_EQ(found, nullptr) << block;
    } else {
      ASSERT_NE(found, nullptr) << block;
      ASSERT_EQ(*found, it->second) << block;
    }
  }
}

TEST(OffsetTableTest, AgreesWithAMapThroughRandomInsertsAndErasures) {
  for (const uint64_t blocks : {40u, 3000u}) {  // a crowded small table, and one that grows
    OffsetTable table;
    std::map<uint64_t, size_t> model;
    std::mt19937 random(static_cast<uint32_t>(blocks));
    for (int step = 0; step < 20000; ++step) {
      const uint64_t offset = random() % blocks * 512;
      if (random() % 3 == 0) {
        table.Erase(offset);
        model.erase(offset);
        continue;
      }
      const size_t value = static_cast<size_t>(step);
      const auto [at, inserted] = table.TryEmplace(offset, value);
      const auto [it, modelInserted] = model.try_emplace(offset, value);
      ASSERT_EQ(inserted, modelInserted) << step;
      ASSERT_EQ(*at, it->second) << step;
      if (step % 7 == 0) *at = it->second = value + 1;  // a later write of the same piece
    }
    ExpectSame(table, model, blocks);
    table.Clear();
    model.clear();
    ExpectSame(table, model, blocks);
    EXPECT_TRUE(table.TryEmplace(0, 5).second);
    EXPECT_EQ(*table.Find(0), 5u);
  }
}

TEST(OffsetTableTest, ATableThatGrewLargeClearsItsFewLaterEntries) {
  OffsetTable table;
  for (uint64_t block = 0; block < 5000; ++block) table.TryEmplace(block * 512, block);
  table.Clear();
  std::map<uint64_t, size_t> model;
  for (const uint64_t block : {7u, 4099u, 12u, 13u}) {
    table.TryEmplace(block * 512, block);
    model[block * 512] = block;
  }
  table.Erase(12 * 512);
  model.erase(12 * 512);
  ExpectSame(table, model, 5000);
  table.Clear();
  // Nothing of before is found beside a new entry.
  table.TryEmplace(512, 1);
  ExpectSame(table, {{512, 1}}, 5000);
}

TEST(OffsetTableTest, EmptyTableFindsAndErasesNothing) {
  OffsetTable table;
  EXPECT_EQ(table.Find(0), nullptr);
  table.Erase(512);
  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
}

}  // namespace
}  // namespace vorel::test
