// The dBASE IV free chain: replaced memos go back to it only once their record names the new
// memo, reuse of free runs, and a randomised run against a model of the file.
#include <map>
#include <random>

#include "tests/memos/memo_fixture.h"

namespace vorel::test {
namespace {

struct ChainRun {
  uint32_t block, count;
};

// The chain read straight from the file's bytes: its runs, and the link it ends with.
struct Chain {
  std::vector<ChainRun> runs;
  uint32_t end = 0;
  bool ascending = true;
};

Chain ReadChain(const std::string& bytes, uint16_t blockSize) {
  Chain chain;
  const uint32_t fileBlocks = static_cast<uint32_t>((bytes.size() + blockSize - 1) / blockSize);
  uint32_t link = Le32At(bytes, 0);
  uint32_t previousEnd = 0;
  for (int i = 0; i < 1000 && link < fileBlocks; ++i) {
    const size_t at = size_t{link} * blockSize;
    const ChainRun run{link, Le32At(bytes, at + 4)};
    if (link < previousEnd || run.count == 0) chain.ascending = false;
    if (!chain.ascending) break;
    chain.runs.push_back(run);
    previousEnd = link + run.count;
    link = Le32At(bytes, at);
  }
  chain.end = link;
  return chain;
}

class FreeChainTest : public MemoTest {
 protected:
  void ExpectOneFreeRun(uint32_t block, uint32_t count, uint32_t end) {
    const Chain chain = ReadChain(MemoBytes(), 512);
    ASSERT_EQ(chain.runs.size(), 1u);
    EXPECT_EQ(chain.runs[0].block, block);
    EXPECT_EQ(chain.runs[0].count, count);
    EXPECT_EQ(chain.end, end);
  }
};

TEST_F(FreeChainTest, AReplacedMemoIsFreedOnlyOnceItsRecordNamesTheNewOne) {
  CreateNotes(0x8B);
  AppendNote("a", std::string(1500, 'a'));  // blocks 1..3
  AppendNote("b", "b");                     // block 4
  // The new memo is stored, but the record still names the old one until it is written.
  const int32_t fresh = StoreReplacement(1, std::string(2000, 'n'));
  EXPECT_EQ(fresh, 5);
  EXPECT_EQ(AddMemo("other"), 9);  // blocks 1..3 are not free yet
  EXPECT_EQ(NoteText(1), std::string(1500, 'a'));
  EXPECT_EQ(ReadChain(MemoBytes(), 512).runs.size(), 0u);

  SetTypedInt(2, fresh);
  Replace();
  ASSERT_EQ(LastError, 0);
  EXPECT_EQ(AddMemo("reuses"), 1);  // settled: the old run is free, its first block reused
  ExpectOneFreeRun(2, 2, 10);
  EXPECT_EQ(NoteText(1), std::string(2000, 'n'));
  EXPECT_EQ(NoteText(2), "b");
}

TEST_F(FreeChainTest, FreedNeighboursJoinIntoOneRun) {
  CreateNotes(0x8B);
  for (int i = 0; i < 4; ++i) AppendNote("r", std::string(600, char('a' + i)));  // 2 blocks each
  for (int32_t n : {2, 3, 1}) ReplaceNote(n, std::string(5000, 'x'));  // too large for the runs
  EXPECT_EQ(AddMemo("settle"), 1);  // the last release joins the rest; its first block is taken
  ExpectOneFreeRun(2, 5, 39);
  EXPECT_EQ(NoteText(4), std::string(600, 'd'));
}

// Many adds, replacements, removals and copies, each checked against a model of the records.
TEST_F(FreeChainTest, RandomisedOperationsKeepTheFileSound) {
  for (uint16_t blockSize : {uint16_t{512}, uint16_t{64}}) {
    SCOPED_TRACE(blockSize);
    CreateNotes(0x8B, blockSize);
    std::mt19937 random(20261222u + blockSize);
    std::vector<std::string> model;  // memo text per record
    auto text = [&](size_t length) {
      std::string t(length, ' ');
      for (char& c : t) c = static_cast<char>('a' + random() % 26);
      return t;
    };
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE(step);
      const int op = model.size() < 5 ? 0 : static_cast<int>(random() % 4);
      const int32_t n = model.empty() ? 0 : static_cast<int32_t>(random() % model.size() + 1);
      if (op == 0) {
        model.push_back(text(1 + random() % 3000));
        AppendNote("r", model.back());
      } else if (op == 1) {
        model[n - 1] = text(1 + random() % 3000);
        ReplaceNote(n, model[n - 1], random() % 2 == 0);
      } else if (op == 2) {
        model[n - 1].clear();
        ReplaceNote(n, "");
      } else {
        const int32_t from = static_cast<int32_t>(random() % model.size() + 1);
        GO(from);
        const int32_t source = TypedInt(2);
        GO(n);
        SetTypedInt(2, CopyMemo(CurrentArea, source, false));
        Replace();
        model[n - 1] = model[from - 1];
      }
      ASSERT_EQ(LastError, 0) << LastErrorMsg;

      // Every memo reads back; no two overlap; no free run overlaps a memo.
      std::map<uint32_t, uint32_t> used;  // first block -> blocks
      for (size_t r = 1; r <= model.size(); ++r) {
        ASSERT_EQ(NoteText(static_cast<int32_t>(r)), model[r - 1]) << "record " << r;
        if (TypedInt(2) != 0)
          used[static_cast<uint32_t>(TypedInt(2))] =
              static_cast<uint32_t>((model[r - 1].size() + 8 + blockSize - 1) / blockSize);
      }
      const std::string bytes = MemoBytes();
      const Chain chain = ReadChain(bytes, blockSize);
      ASSERT_TRUE(chain.ascending);
      EXPECT_EQ(chain.end, (bytes.size() + blockSize - 1) / blockSize);
      std::map<uint32_t, uint32_t> all = used;
      for (const ChainRun& run : chain.runs) {
        ASSERT_EQ(all.count(run.block), 0u);
        all[run.block] = run.count;
      }
      uint32_t previousEnd = 1;
      for (const auto& [block, count] : all) {
        ASSERT_GE(block, previousEnd) << "overlap at block " << block;
        previousEnd = block + count;
      }
      ASSERT_LE(previousEnd, chain.end);
    }
    CloseArea();
  }
}

}  // namespace
}  // namespace vorel::test
