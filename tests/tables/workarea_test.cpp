// Work areas: Use and its options, Select, aliases, sizes, reopening, the production flag.
#include <filesystem>

#include "platform/names.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

// Drives the table runtime through its process-wide state: Select makes an area current, Use opens
// a table there, and the outcome is read back from LastError, LastErrorMsg and CurrentWorkArea().
// Use first closes what the current area holds, so a test that wants two open tables selects
// another area between the calls. A refused Use leaves the area empty, while a refused Select
// keeps the current area. Several tests open one file from two areas to make their sharing modes
// clash.
class WorkAreaTest : public TableTest {};

TEST_F(WorkAreaTest, UseKeepsThePathAndUpperCasesTheAlias) {
  CreateMovieTable("MOVIE.DBF");
  Use("movie");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(Alias(), "MOVIE");
  EXPECT_EQ(DbfName(), platform::AbsolutePath("movie.DBF"));  // found ignoring case
  EXPECT_FALSE(CurrentWorkArea()->exclusive);
  EXPECT_TRUE(dEOF() && dBOF());  // empty table

  std::filesystem::create_directory("data");
  CreateMovieTable("data/Movie.dbf");
  Select(2);
  // Path, alias and open mode travel in one string; the backslash yields the same path that
  // AbsolutePath builds from a forward slash.
  Use("data\\movie.dbf alias films exclusive");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(Alias(), "FILMS");
  EXPECT_TRUE(CurrentWorkArea()->exclusive);
  EXPECT_EQ(DbfName(), platform::AbsolutePath("data/movie.dbf"));

  // Option words count only as words of their own.
  CreateMovieTable("nonexclusive.dbf");
  Select(3);
  Use("nonexclusive");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(Alias(), "NONEXCLUSIVE");
  EXPECT_FALSE(CurrentWorkArea()->exclusive);
}

TEST_F(WorkAreaTest, SecondOpenWithTheSameAliasFails) {
  CreateMovieTable();
  Use("movie");
  Select(2);
  Use("movie");
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "Alias name \"MOVIE\" already in use. [USE]");
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  // One file may be open twice as long as the aliases differ and both opens share it.
  Use("movie alias second");
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(Alias(), "SECOND");
}

TEST_F(WorkAreaTest, SelectRules) {
  CreateMovieTable();
  Use("movie");
  Select(2);
  Use("movie alias other");
  // Select(0) looks for a free area: 1 and 2 are taken, so 3 becomes current.
  Select(0);
  EXPECT_EQ(CurrentArea, 3);
  for (int bad : {34, -1, 200}) {
    Select(bad);
    EXPECT_EQ(LastError, 220);
    EXPECT_EQ(LastErrorMsg, "Invalid workarea selected = [Select(" + std::to_string(bad) + ")]");
    EXPECT_EQ(CurrentArea, 3);
  }
  // Areas 1 and 2 keep their tables; the number in the alias avoids the duplicate alias error in
  // the others.
  for (int i = 1; i <= 33; ++i) {
    Select(i);
    if (!CurrentWorkArea()) Use("movie alias a" + std::to_string(i));
  }
  Select(0);
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "No free workarea available [Select(0)]");
  CloseAll();
  EXPECT_EQ(CurrentArea, 1);
  for (int i = 1; i <= 33; ++i) EXPECT_FALSE(WorkAreaTable[i]);
}

TEST_F(WorkAreaTest, TypedRecordBufferRules) {
  CreateMovieTable();
  uint8_t buffer[37];
  Use("movie", buffer, 37);
  ASSERT_EQ(LastError, 0);
  // The fields lie in the caller's own array, not in a copy, so the array must outlive the open
  // table and the area does not own it.
  EXPECT_EQ(FieldAddress(0), buffer);
  EXPECT_FALSE(CurrentWorkArea()->typedRecordOwned);
  // One byte short of the 37-byte record. The table opened before is closed by then, so the
  // mismatch leaves nothing open.
  Use("movie", buffer, 36);
  EXPECT_EQ(LastError, 266);
  EXPECT_EQ(
      LastErrorMsg,
      "Database record/buffer size mismatch: movie [USE()]\n\rRecord Size=37, Buffer Size=36");
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  Use("movie", buffer, 0);
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "Buffer is NIL or size is zero, attempting to open movie  [USE]");
  Use("movie", nullptr, 37);
  EXPECT_EQ(LastError, 220);
}

TEST_F(WorkAreaTest, OpenModesFollowTheSettings) {
  CreateMovieTable();
  MultiUser = false;
  Use("movie");
  EXPECT_TRUE(CurrentWorkArea()->exclusive);
  EXPECT_EQ(CurrentWorkArea()->file.openMode, 0x12);
  MultiUser = true;
  // Replaces the exclusive open in the same area, since the changed setting takes effect at the
  // next open.
  Use("movie");
  EXPECT_EQ(CurrentWorkArea()->file.openMode, 0x42);
  Select(2);
  Use("movie alias two EXCLUSIVE");  // the first open shares: no exclusive use now
  EXPECT_EQ(LastError, 32);
  ForcedOpenMode = 0x40;  // read-only, deny none
  Use("movie alias two");
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(CurrentWorkArea()->file.openMode, 0x40);
  // With 0xFFFF no mode is forced any more, so DefaultOpenMode decides the next open.
  ForcedOpenMode = 0xFFFF;
  DefaultOpenMode = 0x12;
  Select(3);
  Use("movie alias three");
  EXPECT_EQ(LastError, 32);  // 0x12 means exclusive
}

TEST_F(WorkAreaTest, EmptyCommandClosesQuietly) {
  CreateMovieTable();
  Use("movie");
  Use("   ");
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  CloseArea();
  EXPECT_EQ(LastError, 0);
  // True means the check failed: no table is open, and the message names the calling routine and
  // the area.
  EXPECT_TRUE(CheckInUse("GoTop"));
  EXPECT_EQ(LastErrorMsg, "No database in use [GoTop]  WorkArea = 1");
}

TEST_F(WorkAreaTest, ReopenTableSwitchesBetweenSharedAndExclusive) {
  CreateMovieTable();
  Use("movie");
  EXPECT_EQ(ReopenTable(true), 0);
  EXPECT_TRUE(CurrentWorkArea()->exclusive);
  Select(2);
  Use("movie alias two");
  EXPECT_EQ(LastError, 32);  // held exclusively now
  Select(1);
  EXPECT_EQ(ReopenTable(false), 0);
  EXPECT_FALSE(CurrentWorkArea()->exclusive);
  Select(2);
  Use("movie alias two");
  EXPECT_EQ(LastError, 0);
  Select(1);
  EXPECT_EQ(ReopenTable(true), 32);  // refused while shared elsewhere; still usable
  EXPECT_FALSE(CurrentWorkArea()->exclusive);
  EXPECT_EQ(RecCount(), 0);
  EXPECT_EQ(LastError, 0);
  Use("movie EXCLUSIVE");
  EXPECT_EQ(LastError, 32);
  Select(2);
  CloseArea();
  Select(1);
  Use("movie EXCLUSIVE");
  // ReopenTable gives back exclusive use that it took itself, as above, but not what the Use
  // command asked for.
  EXPECT_EQ(ReopenTable(false), 5);  // opened exclusively by Use
}

TEST_F(WorkAreaTest, ProductionIndexFlag) {
  CreateMovieTable();
  Use("movie");
  EXPECT_FALSE(HasProductionIndex());
  // Changes the header in memory and marks it dirty; byte 28 of the file holds the flag once the
  // area has closed.
  SetProductionIndexFlag(true);
  EXPECT_TRUE(HasProductionIndex());
  EXPECT_EQ(CurrentWorkArea()->file.state, DbfState::HeaderDirty);
  CloseArea();
  EXPECT_EQ(ReadFileBytes("movie.dbf")[28], 1);
  Use("movie");
  EXPECT_TRUE(HasProductionIndex());
  // Setting the value the flag already has leaves the header clean, so there is nothing to write.
  SetProductionIndexFlag(true);
  EXPECT_EQ(CurrentWorkArea()->file.state, DbfState::Clean);
  CloseArea();
  EXPECT_FALSE(HasProductionIndex());
}

TEST_F(WorkAreaTest, MemoTablesAskTheMemoSubsystem) {
  CreateTable("notes.dbf", {{"text", 'M', 10}});
  Use("notes");  // no memo subsystem: opened without a memo file
  EXPECT_EQ(LastError, 0);
  std::vector<std::string> calls;
  MemoHooks.OpenMemofile = [&](std::string_view base) {
    calls.push_back("open " + std::string(base));
  };
  MemoHooks.CloseMemofile = [&] { calls.push_back("close"); };
  // Closes the table still open in this area first, so "close" is logged before "open" although
  // that table was opened without hooks.
  Use("notes");
  CloseArea();
  ASSERT_EQ(calls.size(), 3u);  // the close of the first open, then open and close
  EXPECT_EQ(calls[1], "open " + platform::AbsolutePath("notes"));
  // An error set inside the hook makes Use fail: the code 1007 stays, but the text is replaced by
  // Use's own.
  MemoHooks.OpenMemofile = [](std::string_view) { SetError(1007, "memo"); };
  Use("notes");
  EXPECT_EQ(LastError, 1007);
  EXPECT_EQ(LastErrorMsg, "Problem opening memo file [USE(notes,<@Buffer>,0)]");
  EXPECT_EQ(CurrentWorkArea(), nullptr);
}

TEST_F(WorkAreaTest, ShutdownClosesEveryArea) {
  CreateMovieTable();
  // Takes the highest area, so a shutdown loop that stops one short would be noticed.
  Select(33);
  Use("movie");
  ASSERT_TRUE(ALock());
  Append();
  StopUnits();
  EXPECT_FALSE(WorkAreaTable[33]);
  EXPECT_EQ(ReadFileBytes("movie.dbf")[4], 1);  // the header was written on the way out
  // The units serve the whole process, so they are started again after the test has stopped them.
  StartUnits();
  HandleErrorsAtOnce = false;
}

}  // namespace
}  // namespace vorel::test
