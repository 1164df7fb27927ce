// Find and ordered navigation on a small movie table.
#include "platform/file.h"
#include "runtime/error_codes.h"
#include "tables/plugin.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

// Opens a table of five films with five index tags and checks where Find, SKIP and walks in key
// order land. SetUp rebuilds both for each test, so a test may delete or replace records freely.
// The engine calls share state: the current work area, the chosen order and the globals SoftSeek,
// ExactMatch, IndexFound and LastError. Orders are picked by position, 1 for TITLE and 4 for BACK,
// and tests that pick none rely on TITLE, where the records run 2, 5, 3, 1, 4.
class SearchTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    MakeTable("movie.dbf", {{"TITLE", 'C', 10}, {"PRICE", 'N', 6, 2}, {"SEEN", 'D', 8}},
              {{"BRAZIL", "12.50", "19850220"},
               {"ALIEN", "3.00", "19790525"},
               {"AMELIE", "7.25", "20010425"},
               {"ZELIG", "1.00", "19830715"},
               {"ALIENS", "9.00", "19860718"}});
    Use("movie.dbf EXCLUSIVE");
    // The true flag makes BACK run from high to low over the same key as TITLE. LIVE is filled
    // while no record is deleted, so it starts with all five.
    ASSERT_TRUE(MakeIndex({{"TITLE", "TITLE", "", false, false},
                           {"PRICE", "PRICE", "", false, false},
                           {"SEEN", "SEEN", "", false, false},
                           {"BACK", "TITLE", "", true, false},
                           {"LIVE", "TITLE", ".NOT. DELETED()", false, false}},
                          ""));
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  }
};

TEST_F(SearchTest, FindByPrefixExactTextNumberAndDate) {
  struct Case {
    int order;
    bool exact;
    std::string text;
    bool found;
    int32_t record;
  };
  // A miss leaves RecNo() at 6, one past the five records. Without ExactMatch a text matches by
  // its beginning, so AL stops at ALIEN, the lowest such key. A number must match as a value: 12.5
  // finds 12.50, but 8 finds nothing. In descending order 4, ALIEN stops at record 5 because
  // ALIENS comes before ALIEN there.
  const Case cases[] = {
      {1, false, "AL", true, 2},       {1, false, "ALIENS", true, 5}, {1, true, "ALIEN", true, 2},
      {1, true, "ALI", false, 6},      {1, false, "B", true, 1},      {1, false, "ZZ", false, 6},
      {2, false, "12.5", true, 1},     {2, false, "7.25", true, 3},   {2, false, "8", false, 6},
      {3, false, "07/15/83", true, 4}, {4, false, "AM", true, 3},     {4, false, "ALIEN", true, 5},
  };
  for (const Case& c : cases) {
    Set_Order_To(c.order);
    ExactMatch = c.exact;
    Find(c.text);
    EXPECT_EQ(IndexFound, c.found) << c.order << " " << c.text;
    EXPECT_EQ(RecNo(), c.record) << c.order << " " << c.text;
    EXPECT_EQ(dEOF(), !c.found) << c.order << " " << c.text;
  }
}

TEST_F(SearchTest, AFoundRecordWhoseKeyChangedBehindTheIndexIsReported) {
  // Needs the open work area, so it comes before CloseAll. Record 3 lies behind the header and two
  // whole records; the 1 steps over the deletion mark in front of TITLE.
  const uint64_t title3 = CurrentWorkArea()->file.headerLength + 2 * uint64_t{RecSize()} + 1;
  CloseAll();
  platform::PlatformFile table;  // another program, which keeps no index
  ASSERT_EQ(table.Open(ResolvedName("movie.dbf"),
                       {platform::Access::ReadWrite, platform::Share::DenyNone}),
            0);
  ASSERT_EQ(table.WriteAt(title3, "QUUX  ", 6), 0);
  table.Close();
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo(""));
  Find("AMELIE");
  EXPECT_EQ(LastError, ErrorCode::RequestBeyondRange);
  EXPECT_NE(LastErrorMsg.find("\"QUUX\" not in index"), std::string::npos) << LastErrorMsg;
  EXPECT_NE(LastErrorMsg.find("[SyncIndex-1]"), std::string::npos) << LastErrorMsg;
  EXPECT_TRUE(IndexFound) << "the entry is there";
  EXPECT_EQ(RecNo(), 3);
}

TEST_F(SearchTest, SoftSeekStaysOnTheNextKeyAndStepsBackFromEof) {
  SoftSeek = true;
  Find("AMZ");
  EXPECT_FALSE(IndexFound);
  EXPECT_EQ(RecNo(), 1);  // BRAZIL follows AMELIE
  Find("ZZ");
  EXPECT_FALSE(IndexFound);
  EXPECT_EQ(RecNo(), 6);  // past every key: end-of-file
  EXPECT_TRUE(dEOF());
  SKIP(-1);
  EXPECT_EQ(RecNo(), 4) << "the last key";
  SoftSeek = false;
  Find("ZZ");
  EXPECT_TRUE(dEOF());
  SKIP(-1);
  EXPECT_EQ(RecNo(), 4);
  GoBottom();
  SKIP(1);
  EXPECT_TRUE(dEOF());
}

TEST_F(SearchTest, HiddenDeletedRecordsAreSkippedAndForTagsHoldOnlyTheirRecords) {
  GO(2);
  DeleteRec();
  SetIgnoreDel(true);
  Find("ALIEN");
  EXPECT_EQ(RecNo(), 5) << "moves on to the next visible record";
  EXPECT_TRUE(IndexFound) << "whose key still starts with the text";
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{5, 3, 1, 4}));
  SetIgnoreDel(false);
  // The FOR text keeps its blanks and is compiled as stored.
  ASSERT_TRUE(SetOrderToTag("live"));
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{2, 5, 3, 1, 4}))
      << "keys were made when record 2 was not deleted";
  // The tag name may differ in case, as "live" did, but a mere beginning of it is refused.
  EXPECT_FALSE(SetOrderToTag("LIV"));
  EXPECT_EQ(LastError, ErrorCode::InvalidParameter);
  Set_Order_To(0);
  Find("A");
  EXPECT_EQ(LastError, ErrorCode::InternalError);
}

TEST_F(SearchTest, ReplaceMovesTheKeyAndTheOrderFollows) {
  GO(4);
  SetRecordTexts({"AARDVARK"});
  Replace();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  // AARDVARK sorts before ALIEN, so record 4 goes from last to first. Order 4 was not active
  // during Replace, yet it must show the new key too.
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{4, 2, 5, 3, 1}));
  Set_Order_To(4);
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{1, 3, 5, 2, 4}));
  CloseAll();
  EXPECT_TRUE(CheckIndexFile(ResolvedName(dir_.File("movie.mdx"))).ok);
}

}  // namespace
}  // namespace vorel::test
