// Records that an open takes back from past the prolog's count (their writer died before a commit
// point) get their keys when the index is opened: exactly one entry per tag, whether the writer
// died before, during or after putting them in.
#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_syscalls.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

class RecoveredKeysTest : public IndexTest {
 protected:
  void MakeIndexedTable(const std::string& name) {
    MakeTable(name + ".dbf", {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}},
              {{"Vertigo", "1958"}, {"Psycho", "1960"}, {"Casablanca", "1942"}});
    Use(name + " EXCLUSIVE");
    ASSERT_TRUE(MakeIndex({{"TITLE", "UPPER(TITLE)", "", false, false},
                           {"YEAR", "YEAR", "", true, false},
                           {"OLD", "TITLE", "YEAR < 1950", false, false}},
                          ""))
        << LastErrorMsg;
    CloseArea();
  }
};

void AppendTwo() {
  SetRecordTexts({"Rebecca", "1940"});
  Append();
  SetRecordTexts({"Alien", "1979"});
  Append();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
}

// The prolog as a writer that died before counting the last two records left it.
void UncountLastTwo(const std::string& dbfName) {
  std::string bytes = ReadFileBytes(dbfName);
  bytes[4] = 3;
  WriteFileBytes(dbfName, bytes);
}

std::vector<std::string> TitlesInOrder() {
  std::vector<std::string> titles;
  for (GoTop(); !dEOF(); SKIP()) {
    std::string title = TypedText(1);
    titles.push_back(title.erase(title.find_last_not_of(' ') + 1));
  }
  return titles;
}

TEST_F(RecoveredKeysTest, TakenBackRecordsHaveTheirKeysOnceTheIndexIsOpen) {
  int run = 0;
  for (const bool keysWritten : {true, false}) {
    for (const bool exclusive : {true, false}) {
      SCOPED_TRACE(std::string(keysWritten ? "keys written, " : "no keys, ") +
                   (exclusive ? "exclusive" : "shared"));
      const std::string name = "movie" + std::to_string(++run);
      MakeIndexedTable(name);
      Use(name + " EXCLUSIVE");
      if (keysWritten) {
        ASSERT_TRUE(SetIndexTo(""));
      }
      AppendTwo();
      // The files as the writer left them when it died.
      const std::string dbfName = ResolvedName(name + ".dbf"),
                        mdxName = ResolvedName(name + ".mdx");
      const std::string dbf = ReadFileBytes(dbfName), mdx = ReadFileBytes(mdxName);
      CloseArea();
      WriteFileBytes(dbfName, dbf);
      WriteFileBytes(mdxName, mdx);
      UncountLastTwo(dbfName);

      Use(exclusive ? name + " EXCLUSIVE" : name);
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
      EXPECT_EQ(RecCount(), 5);
      ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
      const IndexCheck check = CheckIndex();
      EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
      EXPECT_EQ(TitlesInOrder(),
                (std::vector<std::string>{"Alien", "Casablanca", "Psycho", "Rebecca", "Vertigo"}));
      CloseAll();
    }
  }
}

// Records a writer left past the count while another program held the append lock: the open of
// a third program leaves them to the holder, whose next append (its first count under the lock)
// gives them their keys before its Unlock publishes them. Every program with the index open then
// finds every record under its keys.
TEST_F(RecoveredKeysTest, TheHolderOfTheAppendLockGivesRecordsLeftPastTheCountTheirKeys) {
  MakeIndexedTable("movie");
  Select(1);
  Use("movie ALIAS WRITER");
  ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  ASSERT_TRUE(ALock());
  // Two whole records of a writer that died before putting in their keys and counting them.
  const std::string dbfName = ResolvedName("movie.dbf");
  std::string bytes = ReadFileBytes(dbfName);
  const std::vector<FieldSpec> fields = {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}};
  bytes.pop_back();  // the marker
  bytes += RawRecord(fields, {"Rebecca", "1940"}) + RawRecord(fields, {"Alien", "1979"}) + "\x1A";
  WriteFileBytes(dbfName, bytes);

  Select(2);
  Use("movie ALIAS OTHER");
  ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  Select(1);
  SetRecordTexts({"Jaws", "1975"});
  Append();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  Unlock();
  Select(2);
  EXPECT_EQ(RecCount(), 6);
  const IndexCheck check = CheckIndex();
  EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
  EXPECT_EQ(TitlesInOrder(), (std::vector<std::string>{"Alien", "Casablanca", "Jaws", "Psycho",
                                                       "Rebecca", "Vertigo"}));
  CloseAll();
}

// With FlushAfterWrite an append is counted in the prolog at once, but only after its keys.
TEST_F(RecoveredKeysTest, FlushAfterWriteCountsAnAppendOnceItsKeysAreIn) {
  MakeIndexedTable("movie");
  FlushAfterWrite = true;
  Use("movie EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo(""));
  SetRecordTexts({"Rebecca", "1940"});
  Append();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(ReadFileBytes(ResolvedName("movie.dbf"))[4], 4);
  EXPECT_TRUE(CheckIndex().ok);
  CloseAll();
  FlushAfterWrite = false;
}

// Every write of an indexed append made to fail in turn: the failed Append is reported and leaves
// no record behind (its keys could not all be stored, or the record itself); repeated, it stores
// the record once, and the index names every record once.
TEST_F(RecoveredKeysTest, AFailedWriteAtAnyPointOfAnIndexedAppendLeavesNoRecord) {
  for (uint32_t nth = 1;; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    const std::string name = "fail" + std::to_string(nth);
    MakeIndexedTable(name);
    Use(name + " EXCLUSIVE");
    ASSERT_TRUE(SetIndexTo(""));
    uint32_t failures = 0;
    bool appended = false;
    {
      platform::FileCallFailure failure(platform::FileCall::Write, nth, ENOSPC);
      SetRecordTexts({"Rebecca", "1940"});
      appended = AppendIn(*CurrentWorkArea()) == 0;
      failures = failure.Failures();
    }
    EXPECT_EQ(RecCount(), appended ? 4 : 3);
    if (!appended) {
      SetRecordTexts({"Rebecca", "1940"});
      Append();
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
    }
    CloseAll();
    Use(name);
    ASSERT_TRUE(SetIndexTo(""));
    EXPECT_EQ(RecCount(), 4);
    EXPECT_EQ(TitlesInOrder(),
              (std::vector<std::string>{"Casablanca", "Psycho", "Rebecca", "Vertigo"}));
    const IndexCheck check = CheckIndex();
    EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
    CloseAll();
    if (failures == 0) break;
  }
}

}  // namespace
}  // namespace vorel::test
