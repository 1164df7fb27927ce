// Index-order navigation: the end flags after GO, GoTop and soft seeks, and GO to a record the
// controlling FOR tag leaves out. Each case is a command sequence on a fresh 15-record table.
#include <sstream>

#include "runtime/error_codes.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

// Records 1 to 15: FCHAR M C K A O E I B N D L F J G H, FNUM record number mod 5.
//   CHR  (FCHAR):                      4 8 2 10 6 12 14 15 7 13 3 11 1 9 5
//   NUM  (FNUM):                       5 10 15 1 6 11 2 7 12 3 8 13 4 9 14
//   FORT (FNUM, FOR FNUM<>2.AND.FNUM<4): 5 10 15 1 6 11 3 8 13
//   DNUM (FNUM descending):            4 9 14 3 8 13 2 7 12 1 6 11 5 10 15
//   NONE (FNUM, FOR FNUM > 9):         no record
class IndexNavigationTest : public IndexTest {
 protected:
  void TearDown() override {
    SoftSeek = false;
    IndexTest::TearDown();
  }
  void OpenFresh(const std::string& name) {
    CloseAll();
    std::vector<std::vector<std::string>> rows;
    const std::string letters = "MCKAOEIBNDLFJGH";
    for (int i = 1; i <= 15; ++i)
      rows.push_back({std::string(1, letters[i - 1]), std::to_string(i % 5)});
    MakeTable(name, {{"FCHAR", 'C', 10}, {"FNUM", 'N', 4}}, rows);
    Use(name + " EXCLUSIVE");
    ASSERT_TRUE(MakeIndex({{"CHR", "FCHAR", "", false, false},
                           {"NUM", "FNUM", "", false, false},
                           {"FORT", "FNUM", "FNUM <> 2 .AND. FNUM < 4", false, false},
                           {"DNUM", "FNUM", "", true, false},
                           {"NONE", "FNUM", "FNUM > 9", false, false}},
                          ""))
        << LastErrorMsg;
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
    SoftSeek = false;
  }
  // Runs "ORDER tag|0", "TOP", "BOTTOM", "SKIP n", "GO n", "SEEK text", "SOFT" (soft seek on),
  // "DELETED" (deleted records hidden) and "DELETEALL", separated by "; ".
  static void Run(const std::string& commands) {
    std::istringstream in(commands);
    for (std::string step; std::getline(in, step, ';');) {
      std::istringstream words(step);
      std::string verb, argument;
      words >> verb >> argument;
      if (verb == "ORDER") {
        if (argument == "0")
          Set_Order_To(0);
        else
          SetOrderToTag(argument);
      } else if (verb == "TOP") {
        GoTop();
      } else if (verb == "BOTTOM") {
        GoBottom();
      } else if (verb == "SKIP") {
        SKIP(std::stoi(argument));
      } else if (verb == "GO") {
        GO(std::stoi(argument));
      } else if (verb == "SEEK") {
        Find(argument);
      } else if (verb == "SOFT") {
        SoftSeek = true;
      } else if (verb == "DELETED") {
        SetIgnoreDel(true);
      } else if (verb == "DELETEALL") {
        for (int32_t n = 1; n <= 15; ++n) {
          GO(n);
          DeleteRec();
        }
      } else {
        FAIL() << "unknown step " << step;
      }
    }
  }
  struct Case {
    const char* commands;
    int32_t recNo;
    bool bof, eof;
    char found;  // 'T', 'F', or '-' when the sequence does not decide it
  };
  void Check(const std::vector<Case>& cases) {
    int file = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.commands);
      OpenFresh("nav" + std::to_string(++file) + ".dbf");
      Run(c.commands);
      EXPECT_EQ(RecNo(), c.recNo);
      EXPECT_EQ(dBOF(), c.bof);
      EXPECT_EQ(dEOF(), c.eof);
      if (c.found != '-') {
        EXPECT_EQ(IndexFound, c.found == 'T');
      }
    }
  }
};

TEST_F(IndexNavigationTest, EndFlagsGoAndSoftSeekInKeyOrder) {
  Check({
      // GO out of range leaves the order at its end too; a step back gives the last key.
      {"ORDER CHR; TOP; SKIP 5; GO 16", 16, false, true, '-'},
      {"ORDER CHR; TOP; SKIP 5; GO 16; SKIP -1", 5, false, false, 'T'},
      {"ORDER CHR; TOP; SKIP 2; GO 0; SKIP -1", 5, false, false, 'T'},
      // GO clears both end flags of the order.
      {"ORDER FORT; TOP; SKIP -1; GO 4", 4, false, false, '-'},
      {"ORDER FORT; TOP; SKIP -1; GO 5", 5, false, false, '-'},
      {"ORDER FORT; TOP; SKIP -1; GO 16", 16, false, true, '-'},
      // No visible record: GoTop sets both flags, as GoBottom does.
      {"DELETEALL; DELETED; ORDER CHR; TOP", 16, true, true, '-'},
      // A soft seek past every key ends at end-of-file; the step back gives the last key.
      {"ORDER CHR; SOFT; SEEK Z", 16, false, true, 'F'},
      {"ORDER CHR; SOFT; SEEK Z; SKIP -1", 5, false, false, 'T'},
      {"ORDER DNUM; SOFT; SEEK -1", 16, false, true, 'F'},
      // GO to a record the FOR tag leaves out stands on it; SKIP goes on from its key.
      {"ORDER FORT; GO 2", 2, false, false, '-'},
      {"ORDER FORT; GO 2; SKIP 1", 3, false, false, 'T'},
      {"ORDER FORT; GO 7; SKIP 2", 8, false, false, 'T'},
      {"ORDER FORT; GO 12; SKIP -1", 11, false, false, 'T'},
      {"ORDER FORT; GO 4", 4, false, false, '-'},
      {"ORDER 0; GO 7; ORDER FORT; SKIP 1", 3, false, false, 'T'},  // so does a change of order
  });
}

TEST_F(IndexNavigationTest, SeeksBetweenKeysFoundFlagsDescendingTiesAndEmptyOrders) {
  Check({
      {"ORDER CHR; SOFT; SEEK BA", 2, false, false, 'F'},  // the next greater key
      {"ORDER CHR; SEEK Z", 16, false, true, 'F'},
      {"ORDER CHR; SEEK Z; SKIP -1", 5, false, false, 'T'},
      {"ORDER NUM; TOP", 5, false, false, 'T'},
      {"ORDER NUM; BOTTOM; SKIP 1", 16, false, true, 'F'},
      {"ORDER DNUM; SEEK 3; SKIP 2", 13, false, false, 'T'},  // equal keys by record number
      {"ORDER DNUM; BOTTOM; SKIP -2", 5, false, false, 'T'},
      {"ORDER 0; TOP; SKIP 5; GO 16; SKIP -1", 15, false, false, '-'},
      {"DELETEALL; DELETED; ORDER CHR; BOTTOM", 16, true, true, '-'},
      // An order without keys: a record reached by GO steps off to the ends.
      {"ORDER NONE; GO 3; SKIP 1", 16, false, true, '-'},
      {"ORDER NONE; GO 3; SKIP -1", 16, true, true, '-'},
  });
}

// In record order with the index open a step is the table's own: it ends as without the index,
// clears the found flag as a step of the index does, and the order taken next starts from there.
TEST_F(IndexNavigationTest, RecordOrderStepsWithTheIndexOpen) {
  Check({
      {"ORDER CHR; SEEK K; ORDER 0; SKIP 1", 4, false, false, 'F'},
      {"ORDER CHR; SEEK K; ORDER 0; SKIP -2", 1, false, false, 'F'},
      {"ORDER 0; TOP; SKIP -1", 1, true, false, '-'},
      {"ORDER 0; GO 14; SKIP 3", 16, false, true, '-'},
      {"ORDER 0; GO 14; SKIP 1; SKIP 1", 16, false, true, '-'},
      {"ORDER 0; GO 3; SKIP -2; ORDER CHR; SKIP 1", 9, false, false, 'T'},
      {"ORDER 0; GO 15; SKIP -3; ORDER NUM; SKIP -1", 7, false, false, 'T'},
  });
}

TEST_F(IndexNavigationTest, AnOutOfRangeGoKeepsTheTypedRecordInKeyOrderToo) {
  OpenFresh("nav.dbf");
  GO(3);
  GO(16);
  EXPECT_EQ(LastError, ErrorCode::RequestBeyondRange);
  EXPECT_EQ(TypedText(1).substr(0, 1), "K");
}

TEST_F(IndexNavigationTest, ARecordTheForTagLeavesOutCanBeReplacedAndAppended) {
  OpenFresh("nav.dbf");
  ASSERT_TRUE(SetOrderToTag("FORT"));
  GO(4);
  SetTypedText(1, "Q");
  Replace();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecNo(), 4);
  SetTypedInt(2, 1);  // now inside the FOR condition
  Replace();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecNo(), 4);
  SetTypedInt(2, 2);
  Append();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecNo(), 16) << "the appended record is current, though the tag leaves it out";
  SKIP(1);
  EXPECT_EQ(RecNo(), 3) << "the first key after FNUM 2";
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{5, 10, 15, 1, 4, 6, 11, 3, 8, 13}));
  EXPECT_TRUE(CheckIndex().ok);
}

}  // namespace
}  // namespace vorel::test
