// Inserts into a tree of three levels whose keys repeat: every entry lands in (key, record)
// order, whether the tag knows its greatest record (appends since it was empty) or not (after a
// reopen, and for replaced records below it), with a leaf cache too small to keep the path.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

class InsertOrderTest : public IndexTest {
 protected:
  void AppendRecords(std::mt19937& random, int count) {
    for (int i = 0; i < count; ++i) {
      SetRecordTexts({std::string(1, "ABC"[random() % 3]), std::to_string(random() % 1000)});
      Append();
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
    }
  }

  // The maintained tag as the checker reads it, against the table: one entry per record, in
  // (key, record) order, and a tree the checker finds sound.
  void ExpectOrdered(int32_t records) {
    const IndexCheck open = CheckIndex();
    ASSERT_TRUE(open.ok) << (open.problems.empty() ? "" : open.problems[0]);
    CloseAll();
    const IndexCheck check = CheckIndexFile(ResolvedName(dir_.File("dup.mdx")));
    ASSERT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems[0]);
    for (const CheckedTag& tag : check.tags) {
      SCOPED_TRACE(tag.name);
      ASSERT_EQ(tag.entries.size(), static_cast<size_t>(records));
      EXPECT_TRUE(std::is_sorted(tag.entries.begin(), tag.entries.end(),
                                 [](const CheckedEntry& a, const CheckedEntry& b) {
                                   return a.key != b.key ? a.key < b.key : a.record < b.record;
                                 }));
    }
  }
};

TEST_F(InsertOrderTest, RepeatedKeysStayInRecordOrderThroughAppendsReopensAndReplaces) {
  MakeTable("dup.dbf", {{"K", 'C', 1}, {"N", 'N', 4}}, {});
  IndexCacheLeaves = 2;
  Use("dup EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"K", "K", "", false, false}, {"KN", "K+STR(N,4)", "", false, false}}, ""))
      << LastErrorMsg;
  ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  std::mt19937 random(20270102);
  // About a hundred one-byte keys fill a leaf: 30,000 entries need three levels.
  AppendRecords(random, 30000);
  ExpectOrdered(30000);

  Use("dup EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  AppendRecords(random, 5000);
  Set_Order_To(0);
  for (int i = 0; i < 300; ++i) {
    GO(static_cast<int32_t>(random() % 35000 + 1));
    SetRecordTexts({std::string(1, "ABC"[random() % 3]), std::to_string(random() % 1000)});
    Replace();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
  }
  AppendRecords(random, 1000);
  ExpectOrdered(36000);
}

}  // namespace
}  // namespace vorel::test
