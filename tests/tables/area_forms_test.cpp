// The WorkArea& forms of the commands and opening from a request: they act on the work area they
// are given whatever is current, run the hooks with that area current, and read no setting that
// the request states.
#include <cstring>
#include <fstream>

#include "platform/names.h"
#include "tables/plugin.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

class AreaFormsTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    CreateMovieTable("movie.dbf");
    AppendRaw("movie.dbf", {{"Alien", "1979", "19790525"},
                            {"Brazil", "1985", "19850220"},
                            {"Cube", "1997", "19970909"}});
    CreateMovieTable("other.dbf");
    AppendRaw("other.dbf", {{"Dune", "1984", "19841214"}});
    Use("movie");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    Select(2);
    Use("other");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
  }
  WorkArea& Movies() { return *WorkAreaAt(1); }
};

TEST_F(AreaFormsTest, FormsActOnTheirAreaAndLeaveTheCurrentOne) {
  WorkArea& movies = Movies();
  EXPECT_EQ(GOIn(movies, 2), 0);
  EXPECT_EQ(SKIPIn(movies, 1), 0);
  EXPECT_EQ(RecNoIn(movies), 3);
  ASSERT_TRUE(RLockIn(movies));
  SetTypedText(1, "Dune II");  // the current area's typed record is not the one written
  std::memcpy(FieldAddressIn(movies, 1),
              "\x04"
              "Crow",
              5);
  EXPECT_EQ(ReplaceIn(movies), 0);
  EXPECT_EQ(UnlockIn(movies), 0);
  EXPECT_EQ(CurrentArea, 2);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Peek(1, 1), "Dune                ");
  EXPECT_EQ(PeekIn(movies, 1, 3), "Crow                ");

  // What the plug-in layers read of another work area.
  EXPECT_EQ(WorkAreaByAlias("MOVIE"), &movies);
  EXPECT_EQ(WorkAreaByAlias("NONE"), nullptr);
  EXPECT_EQ(FieldBytes(movies, 1), "Crow                ");
  EXPECT_EQ(FieldBytes(movies, 2), "1997");
  EXPECT_EQ(FieldEntry(movies, 3)->name, "PREMIERE");
  EXPECT_EQ(FieldEntry(movies, 4), nullptr);
  EXPECT_EQ(FieldBytes(movies, 0), "");

  // A form reports as its command does, and returns the code.
  EXPECT_EQ(GOIn(movies, 9), ErrorCode::RequestBeyondRange);
  EXPECT_EQ(LastError, ErrorCode::RequestBeyondRange);
  EXPECT_TRUE(dEOFIn(movies));
  EXPECT_FALSE(dEOF());
  EXPECT_EQ(GoTopIn(movies), 0);
  EXPECT_EQ(LastError, 0);
}

TEST_F(AreaFormsTest, HooksAndMethodsRunWithTheirAreaCurrent) {
  WorkArea& movies = Movies();
  std::vector<int> seen;
  IndexSubsystemPresent = true;
  IndexHooks.OrderActive = [&] {
    seen.push_back(CurrentArea);
    return false;
  };
  movies.filterMethod = [&] {
    seen.push_back(CurrentArea);
    return true;
  };
  movies.relationHook = [&] { seen.push_back(CurrentArea); };
  SKIPIn(movies, 1);
  ASSERT_FALSE(seen.empty());
  for (int area : seen) EXPECT_EQ(area, 1);
  EXPECT_EQ(CurrentArea, 2);

  seen.clear();
  SKIP(0);  // the current area's command: its own slot
  for (int area : seen) EXPECT_EQ(area, 2);
  IndexHooks.OrderActive = nullptr;  // seen goes before the fixture closes the tables
  movies.filterMethod = nullptr;
  movies.relationHook = nullptr;
}

TEST_F(AreaFormsTest, ARequestOpensWhatNoCommandTextCanName) {
  // A name holding the option words: Use would take them for options.
  CreateMovieTable("films exclusive alias x.dbf");
  int readHookCalls = 0;
  OpenRequest request;
  request.path = "films exclusive alias x.dbf";
  request.alias = "films";
  request.exclusive = true;
  request.readHook = [&](char*, uint16_t) { ++readHookCalls; };
  ASSERT_EQ(OpenWorkArea(5, request), 0) << LastErrorMsg;
  const WorkArea& films = *WorkAreaAt(5);
  EXPECT_EQ(films.alias, "FILMS");
  EXPECT_TRUE(films.exclusive);
  EXPECT_EQ(films.file.openMode, 0x12);
  EXPECT_EQ(films.file.path, platform::AbsolutePath("films exclusive alias x.dbf"));
  EXPECT_TRUE(films.file.readHook);
  EXPECT_FALSE(DefaultReadHook);
  EXPECT_EQ(CurrentArea, 2);
  request.alias = "again";
  request.exclusive = false;
  EXPECT_EQ(OpenWorkArea(6, request), platform::DosError::SharingViolation);
  EXPECT_EQ(WorkAreaAt(6), nullptr);

  EXPECT_EQ(OpenWorkArea(WorkAreaSlots + 1, request), ErrorCode::InvalidParameter);
  EXPECT_EQ(OpenWorkArea(0, request), ErrorCode::InvalidParameter);

  // The settings a request states are not read, and nothing is left changed.
  ForcedOpenMode = 0x12;
  OpenRequest readOnly;
  readOnly.path = "movie.dbf";
  readOnly.alias = "readonly";
  readOnly.openMode = 0x40;
  ASSERT_EQ(OpenWorkArea(6, readOnly), 0) << LastErrorMsg;
  EXPECT_EQ(WorkAreaAt(6)->file.openMode, 0x40);
  EXPECT_EQ(ForcedOpenMode, 0x12);
  EXPECT_EQ(FileMode, 0x02);
  ForcedOpenMode = 0xFFFF;
}

TEST_F(AreaFormsTest, ARequestWithARepairTakesTheCountFromTheFile) {
  CloseAll();
  DbfBytes bytes;
  bytes.fields = {{"TITLE", 'C', 5}};
  bytes.records = {RawRecord(bytes.fields, {"A"}), RawRecord(bytes.fields, {"B"})};
  bytes.countOverride = 1;  // the prolog counts one record fewer than the file holds
  std::ofstream("short.dbf", std::ios::binary) << bytes.Build();
  OpenRequest request;
  request.path = "short";
  request.fixRecordCount = true;
  ASSERT_EQ(OpenWorkArea(1, request), 0) << LastErrorMsg;
  EXPECT_EQ(WorkAreaAt(1)->file.recordCount, 2);
  EXPECT_FALSE(AutoFixRecCount);
  // Without the repair the open takes the uncounted whole record back all the same.
  request.fixRecordCount = false;
  ASSERT_EQ(OpenWorkArea(1, request), 0) << LastErrorMsg;
  EXPECT_EQ(WorkAreaAt(1)->file.recordCount, 2);
}

}  // namespace
}  // namespace vorel::test
