// Locate and Continue: option cases, visibility, several fields, memo fields through the hooks.
#include <map>

#include "runtime/timedate.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

// Runs searches over a five-record table and compares the record number each one ends on. The rows
// are chosen so that options change the answer: two titles differ only in case, and two records
// share the year 1942. Found turns a search result into that record number, or 0 for a miss. Later
// tests add what surrounds a search: resuming it with Continue, hidden records, a relation hook,
// and memo texts served by a small in-memory device through MemoHooks.
class LocateTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    CreateMovieTable();
    AppendRaw("movie.dbf", {{"Metropolis", "1927", "19270110"},
                            {"Casablanca", "1942", "19421126"},
                            {"Vertigo", "1958", "19580509"},
                            {"casablanca", "1999", "19990101"},
                            {"Gaslight", "1942", "19440504"}});
    Use("movie EXCLUSIVE");
    ASSERT_EQ(LastError, 0);
  }
  // The record a search ends on, 0 when it found nothing.
  static int32_t Found(bool found) { return found ? RecNo() : 0; }
};

TEST_F(LocateTest, OptionCases) {
  struct Case {
    const char* locateSpec;
    LocateValue value;
    int32_t record;
  };
  // Without options a text value matches the start of the field with case respected, so "Casa"
  // ends on record 2 and "casa" on record 4. An empty value matches the first record.
  const Case cases[] = {
      {"title", "Casa", 2},
      {"title EXACT", "Casa", 0},
      {"title", "casa", 4},
      {"title NOCASE", "CASA", 2},
      {"title EXACT", "Casablanca", 0},  // the stored field has ten trailing blanks
      {"title EXACT", "Casablanca          ", 2},
      {"title CONTAINED", "blanc", 2},
      {"title CONTAINED NOCASE", "BLANC", 2},
      {"title", "Casablanca and a longer text", 0},
      {"title", "", 1},
      {"year", 1942, 2},
      {"year", 42, 0},  // searched as "  42"
      {"year", "1958", 3},
      {"premiere", "05/09/1958", 3},
  };
  // Sets the month/day/year form with four-digit years in which the date values below are written.
  DateType = 0;
  CenturyOn = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locateSpec);
    // Starting on the last record shows that the search begins at the top and not at the current
    // position.
    GO(5);
    EXPECT_EQ(Found(LocateBySpec(c.locateSpec, c.value)), c.record);
    EXPECT_EQ(LastError, 0) << LastErrorMsg;
    if (c.record == 0) {
      EXPECT_TRUE(dEOF());
    }
  }
  EXPECT_EQ(Found(LocateField("premiere", "11/26/1942", false, false)), 2);
  // Leading blanks and the words after the field name are ignored; a name of blanks only finds
  // nothing.
  EXPECT_EQ(Found(LocateField(" title  trailing words", "Vert", false, false)), 3);
  EXPECT_FALSE(LocateField("   ", "x", false, false));
}

TEST_F(LocateTest, ContinueFindsTheNextMatch) {
  // Records 2 and 5 hold 1942. The second Continue runs off the end without an error, which also
  // finishes the search, so the third one is refused as if Locate had not been called.
  EXPECT_EQ(Found(LocateField("year", 1942, false, false)), 2);
  Continue();
  EXPECT_EQ(RecNo(), 5);
  Continue();
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(LastError, 0);
  Continue();
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "Call to CONTINUE not preceeded by call to LOCATE. [Continue]");
}

TEST_F(LocateTest, HiddenMatchesAreSkipped) {
  GO(2);
  DeleteRec();
  SetIgnoreDel(true);
  EXPECT_EQ(Found(LocateField("title", "Casa", true, false)), 4);
  // Record 2 is deleted and record 4 has the year 1999, so now both titles that match are hidden.
  CurrentWorkArea()->filterMethod = [] { return TypedInt(2) != 1999; };
  EXPECT_EQ(Found(LocateField("title", "Casa", true, false)), 0);
  EXPECT_TRUE(dEOF());
  CurrentWorkArea()->filterMethod = [] { return false; };
  EXPECT_FALSE(LocateField("title", "Casa", true, false));  // every record hidden: no error
  EXPECT_EQ(LastError, 0);
}

TEST_F(LocateTest, LocateOverSeveralFieldsReturnsWhenAsked) {
  GO(3);
  int hookCalls = 0;
  SetRelationHook([&] { ++hookCalls; });
  // Values pair with the field names by position. Record 2 matches on the year alone, so one
  // matching field is enough.
  const std::vector<LocateValue> values = {"Nothing like it", 1942};
  EXPECT_TRUE(Locate("title;year", values, false, true, false));
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(hookCalls, 1);  // only when installed: the hook is away during the search
  // The fourth argument decides whether the table stays on the match; with false the search only
  // answers and goes back.
  EXPECT_TRUE(Locate("title;year", values, false, false, false));
  EXPECT_EQ(RecNo(), 2);  // back where it started (record 2)
  GO(3);
  // A miss also goes back to record 3, unlike LocateField, which ends at the end of the file.
  EXPECT_FALSE(Locate("title", std::vector<LocateValue>{"Zzz"}, false, true, false));
  EXPECT_EQ(RecNo(), 3);
  // The hook taken away for the search must be in place again afterwards, also after a miss.
  EXPECT_TRUE(static_cast<bool>(CurrentWorkArea()->relationHook));
}

TEST_F(LocateTest, FieldNameErrors) {
  EXPECT_FALSE(LocateField("nope", "x", false, false));
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "Unrecognized field name [Locate/Count/Sum(NOPE)]");
  // The blank before the first option leaves the name empty, so parsing gives field number 0 and
  // sets the error.
  EXPECT_EQ(ParseLocateSpec(" EXACT NOCASE"), 0);
  EXPECT_EQ(LastErrorMsg, "No field name specified [Locate/Count/Sum]");
}

// A memo device over texts kept by block number, as the memo subsystem offers it.
class TextMemo : public MemoDevice {
 public:
  // The map is held by reference and must outlive the device.
  TextMemo(std::map<int32_t, std::vector<std::string>>& memos, int32_t block)
      : memos_(memos), block_(block) {}
  // Rewinds to the first line, and answers 100 when the block has no text.
  uint16_t OpenRead() override {
    next_ = 0;
    return memos_.count(block_) ? 0 : 100;
  }
  uint16_t OpenWrite() override { return 105; }
  uint16_t OpenAppend() override { return 105; }
  bool ReadLine(std::string& line) override {
    // Indexing would add an empty entry for an unknown block, so the existence check in OpenRead
    // uses count instead.
    const auto& lines = memos_[block_];
    if (next_ >= lines.size()) return false;
    line = lines[next_++];
    return true;
  }
  uint16_t Write(std::string_view) override { return 105; }
  uint16_t Close() override { return 0; }

 private:
  std::map<int32_t, std::vector<std::string>>& memos_;
  int32_t block_;
  size_t next_ = 0;
};

TEST_F(LocateTest, MemoFieldsAreSearchedLineByLine) {
  CloseArea();
  CreateTable("notes.dbf", {{"name", 'C', 5}, {"text", 'M', 10}});
  // The memo column holds a block number, right-aligned in ten characters; block 0 has no entry in
  // the map below.
  AppendRaw("notes.dbf", {{"a", "         0"}, {"b", "         1"}, {"c", "         2"}});
  Use("notes");
  // With no AssignMemo hook installed a memo search fails with an error and not as a plain miss.
  EXPECT_FALSE(LocateField("text", "needle", false, false));
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "MEMO unit not linked in [Count/Sum/Continue]");

  std::map<int32_t, std::vector<std::string>> memos = {{1, {"first line", "no match"}},
                                                       {2, {"Some text", "with a Needle inside"}}};
  MemoHooks.AssignMemo = [&](int32_t* reference) {
    return std::make_unique<TextMemo>(memos, *reference);
  };
  // The word stands inside the second line of block 2: memo lines are searched for the text
  // anywhere, though only a plain search was asked for.
  EXPECT_EQ(Found(LocateField("text", "Needle", false, false)), 3);
  EXPECT_EQ(Found(LocateField("text", "NEEDLE", true, false)), 3);
  EXPECT_EQ(Found(LocateField("text", "line", false, false)), 2);
  EXPECT_EQ(Found(LocateField("text", "needle", false, false)), 0);
}

}  // namespace
}  // namespace vorel::test
