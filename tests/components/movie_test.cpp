// The demo's table end to end: created on first open, browsed through a data source, edited,
// appended and deleted through the framework, each write under the engine's lock.
#include <gtest/gtest.h>

#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

// Drives a TVrDbf on movie.DBF through the framework's own calls and checks the outcome from two
// sides: the dataset's fields and cursor, and the file as ReadStoredTable or ReadFileBytes finds
// it on disk. Most tests lay down their records with CreateMovies, while the first leaves the
// creating to Open. MovieDbf returns a dataset that is not yet open, so properties and the write
// hook can be set before Open. Checks on locks and open modes go through CurrentWorkArea(), which
// follows the engine's global selection.
class MovieTest : public ComponentTest {};

TEST_F(MovieTest, FirstOpenCreatesTheTableFromDbfFields) {
  // With a table already there, Open would merely open it and the structure checks below would say
  // nothing about creating one.
  ASSERT_FALSE(platform::FileExists("movie.DBF"));
  auto dbf = MovieDbf();
  dbf->Open();
  EXPECT_TRUE(dbf->Active());
  EXPECT_TRUE(dbf->IsEmpty());
  EXPECT_EQ(dbf->RecordCount(), 0);
  // Read while the dataset is still open, so the structure must have reached the disk during Open
  // and not only at Close.
  const StoredTable table = ReadStoredTable("movie.DBF");
  ASSERT_EQ(table.fields.size(), 3u);
  EXPECT_EQ(table.fields[0].name, "TITLE");
  EXPECT_EQ(table.fields[0].type, 'C');
  EXPECT_EQ(table.fields[0].length, 20);
  EXPECT_EQ(table.fields[1].name, "YEAR");
  EXPECT_EQ(table.fields[1].type, 'N');
  EXPECT_EQ(table.fields[1].length, 4);
  EXPECT_EQ(table.fields[2].name, "PREMIERE");
  EXPECT_EQ(table.fields[2].type, 'D');
  EXPECT_EQ(table.fields[2].length, 8);
  // The framework sees the three fields with the dataset's field classes.
  ASSERT_EQ(dbf->FieldCount(), 3);
  // The pointer form of dynamic_cast yields null for a wrong class, so a mismatch fails the check
  // instead of throwing. The lower-case name also shows that the lookup ignores case, since the
  // file holds YEAR.
  EXPECT_NE(dynamic_cast<TVrIntegerField*>(&dbf->FieldByName("year")), nullptr);
  EXPECT_NE(dynamic_cast<TVrDateField*>(&dbf->FieldByName("premiere")), nullptr);
  EXPECT_EQ(dbf->FieldByName("title").Size(), 20);
  // Opened shared under the component's name.
  WorkArea* wa = CurrentWorkArea();
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->alias, "VRDBF1");
  EXPECT_FALSE(wa->exclusive);
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(MovieTest, BrowsesThroughADataSource) {
  CreateMovies({{"Alien", 1979, "05/25/1979"},
                {"Brazil", 1985, "02/20/1985"},
                {"Casablanca", 1942, "11/26/1942"},
                {"Dune", 1984, "12/14/1984"}});
  auto dbf = MovieDbf();
  vcl::TDataSource source;
  source.SetDataSet(dbf.get());
  WindowLink link(source, 3);
  dbf->Open();
  // The link counts only the rows of its window, 3, while the dataset counts the table's records,
  // 4.
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(dbf->RecordCount(), 4);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
  EXPECT_EQ(dbf->RecNo(), 1);
  std::vector<std::string> titles;
  // Eof turns true only when Next finds nothing after the last record, so the body still sees
  // Dune.
  for (dbf->First(); !dbf->Eof(); dbf->Next())
    titles.push_back(dbf->FieldByName("title").AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Alien", "Brazil", "Casablanca", "Dune"}));
  dbf->Last();
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Dune");
  EXPECT_EQ(dbf->FieldByName("year").AsInteger(), 1984);
  EXPECT_EQ(dbf->FieldByName("premiere").DisplayText(), "12/14/1984");
  titles.clear();
  // Runs backwards from the record Last() left current. Bof turns true only when Prior fails on
  // the first record, so Alien is collected too.
  for (; !dbf->Bof(); dbf->Prior()) titles.push_back(dbf->FieldByName("title").AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Dune", "Casablanca", "Brazil", "Alien"}));
  dbf->SetRecNo(3);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Casablanca");
  const vcl::TBookmark mark = dbf->GetBookmark();
  // Moves away from record 3 first, otherwise GotoBookmark could do nothing and still pass.
  dbf->First();
  dbf->GotoBookmark(mark);
  EXPECT_EQ(dbf->RecNo(), 3);
  EXPECT_TRUE(dbf->BookmarkValid(mark));
}

// Records, from the table's write hook, whether each record write happened under a lock.
struct LockWitness {
  int writes = 0;
  int lockedWrites = 0;
  void Install(TVrDbf& dbf) {
    // The hook keeps a pointer to this witness, so the witness must stay alive and in place as
    // long as the dataset can write.
    dbf.WriteHook = [this](char*, uint16_t) {
      ++writes;
      const WorkArea* wa = CurrentWorkArea();
      // An append or whole-file lock covers whatever record is written. Record locks count only if
      // the first one names the current record: a lock on record 1 during a write to record 2 is
      // not counted.
      const bool locked = wa->lockMode == LockMode::Append || wa->lockMode == LockMode::WholeFile ||
                          (wa->lockMode == LockMode::Records && !wa->recordLocks.empty() &&
                           wa->recordLocks.front().record == wa->file.currentRecord);
      if (locked) ++lockedWrites;
    };
  }
};

TEST_F(MovieTest, EditsAppendsAndDeletesLandInTheFileUnderLocks) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}, {"Brazil", 1985, "02/20/1985"}});
  auto dbf = MovieDbf();
  LockWitness witness;
  // Installed before Open so that no record write can go uncounted.
  witness.Install(*dbf);
  dbf->Open();

  // Open leaves the cursor on record 1, so one step reaches Brazil.
  dbf->Next();
  dbf->Edit();
  dbf->FieldByName("title").SetAsString("Brazil (director's cut)");
  dbf->FieldByName("year").SetAsInteger(1986);
  dbf->Post();
  EXPECT_EQ(dbf->State(), vcl::dsBrowse);
  EXPECT_EQ(dbf->RecNo(), 2);

  dbf->Append();
  dbf->FieldByName("title").SetAsString("Cube");
  dbf->FieldByName("year").SetAsInteger(1997);
  // Goes in as display text in month/day/year order, and is found in the file as 19970909.
  dbf->FieldByName("premiere").SetText("09/09/1997");
  dbf->Post();
  EXPECT_EQ(dbf->RecordCount(), 3);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Cube");

  dbf->First();
  dbf->Delete();
  EXPECT_EQ(witness.writes, 2);  // replace and append; the delete writes only the flag
  // Compared with the same number as writes, so a single unlocked write would fail the test.
  EXPECT_EQ(witness.lockedWrites, 2);
  // Every lock is released again: the table's mode says none.
  EXPECT_EQ(CurrentWorkArea()->lockMode, LockMode::None);

  dbf->Close();  // the header's record count is rewritten on close
  const StoredTable table = ReadStoredTable("movie.DBF");
  // Deleting only flags a record: the count stays 3 and Alien keeps its place, marked with '*'.
  ASSERT_EQ(table.records.size(), 3u);
  EXPECT_EQ(table.records[0].flag, '*');
  EXPECT_EQ(table.records[1].flag, ' ');
  // The 23 characters assigned are cut to the field's 20, which drops "ut)".
  EXPECT_EQ(table.records[1].fields[0], "Brazil (director's c");
  EXPECT_EQ(table.records[1].fields[1], "1986");
  // Premiere was not assigned during the edit, so its old date must survive the rewriting of the
  // record.
  EXPECT_EQ(table.records[1].fields[2], "19850220");
  EXPECT_EQ(table.records[2].fields[0], "Cube                ");
  EXPECT_EQ(table.records[2].fields[1], "1997");
  EXPECT_EQ(table.records[2].fields[2], "19970909");
}

TEST_F(MovieTest, CancelDropsTheEditAndNothingIsWritten) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  // Taken before Open, so any byte changed by opening or closing, the header included, would show
  // up as well as a written record.
  const std::string before = ReadFileBytes("movie.DBF");
  auto dbf = MovieDbf();
  dbf->Open();
  dbf->Edit();
  dbf->FieldByName("title").SetAsString("Aliens");
  dbf->Cancel();
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
  dbf->Close();
  EXPECT_EQ(ReadFileBytes("movie.DBF"), before);
}

TEST_F(MovieTest, ReadOnlyRefusesChangesAndOpensReadOnlyShared) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  auto dbf = MovieDbf();
  // Must come before Open, because the mode of the file is settled when it is opened.
  dbf->SetReadOnly(true);
  dbf->Open();
  EXPECT_EQ(ForcedOpenMode, 0xFFFF);  // forced for the open only
  EXPECT_FALSE(dbf->CanModify());
  EXPECT_THROW(dbf->Edit(), vcl::EDatabaseError);
  EXPECT_THROW(dbf->Append(), vcl::EDatabaseError);
  EXPECT_THROW(dbf->Delete(), vcl::EDatabaseError);
  // The locked writes do nothing at all, not even a lock.
  const std::string before = ReadFileBytes("movie.DBF");
  // Called directly, past the framework methods that threw above, to show that these three check
  // for read-only themselves.
  dbf->s_ReplaceWithLock();
  dbf->s_DeleteWithLock();
  dbf->s_AppendWithLock();
  EXPECT_EQ(CurrentWorkArea()->lockMode, LockMode::None);
  EXPECT_EQ(ReadFileBytes("movie.DBF"), before);
  // The file was opened for reading only: the platform refuses writes through it.
  EXPECT_EQ(platform::DecodeOpenMode(0x40).access, platform::Access::Read);
  // Only the low byte is compared, so higher bits in openMode do not matter here.
  EXPECT_EQ(CurrentWorkArea()->file.openMode & 0xFF, 0x40);
}

TEST_F(MovieTest, ExclusiveOpensWithTheExclusiveClauseAndReopensWhenChanged) {
  auto dbf = MovieDbf();
  dbf->SetExclusive(true);
  dbf->Open();
  EXPECT_TRUE(CurrentWorkArea()->exclusive);
  EXPECT_EQ(CurrentWorkArea()->alias, "VRDBF1");
  // Changing the property on an open dataset reopens the table at once: it is active again without
  // another call to Open.
  dbf->SetExclusive(false);
  EXPECT_TRUE(dbf->Active());
  // CurrentWorkArea() answers for whatever area is selected, so the dataset's own area is selected
  // by number before its flag is read.
  Select(dbf->WorkAreaNumber());
  EXPECT_FALSE(CurrentWorkArea()->exclusive);
}

TEST_F(MovieTest, HiddenDeletedRecordsAreSkipped) {
  CreateMovies({{"Alien", 1979, "05/25/1979"},
                {"Brazil", 1985, "02/20/1985"},
                {"Cube", 1997, "09/09/1997"}});
  auto dbf = MovieDbf();
  dbf->Open();
  dbf->Next();
  dbf->Delete();
  // Set while the table is open, and it takes effect from the next First(). Brazil is still in the
  // file, only flagged.
  dbf->SetHideDeletedRecs(true);
  std::vector<std::string> titles;
  for (dbf->First(); !dbf->Eof(); dbf->Next())
    titles.push_back(dbf->FieldByName("title").AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Alien", "Cube"}));
  // Showing deleted records again brings Brazil back, which proves that hiding removed nothing.
  dbf->SetHideDeletedRecs(false);
  titles.clear();
  for (dbf->First(); !dbf->Eof(); dbf->Next())
    titles.push_back(dbf->FieldByName("title").AsString());
  EXPECT_EQ(titles.size(), 3u);
}

TEST_F(MovieTest, DbfFileNameIsTrimmedAndGetsTheDefaultExtension) {
  TVrDbf dbf;
  // The blanks on both sides go first, then ".DBF" is added because the name has no extension.
  dbf.SetDbfFileName("  movie  ");
  EXPECT_EQ(dbf.DbfFileName(), "movie.DBF");
  // A trailing dot counts as an extension, though an empty one, so nothing is added.
  dbf.SetDbfFileName("movie.");
  EXPECT_EQ(dbf.DbfFileName(), "movie.");
  dbf.SetDbfFileName("movie.dat");
  EXPECT_EQ(dbf.DbfFileName(), "movie.dat");
  // The setter accepts an empty name; the error comes only from Open.
  dbf.SetDbfFileName("");
  EXPECT_THROW(dbf.Open(), vcl::Exception);  // "Missing DbfFilename property"
}

TEST_F(MovieTest, ChangingDbfFileNameOfAnOpenDatasetOpensTheOtherTable) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  auto other = MovieDbf("other.dbf");
  // Opening and closing is enough to create a table without records. IsEmpty then tells it apart
  // from movie.DBF with its one record.
  other->Open();
  other->Close();
  auto dbf = MovieDbf();
  dbf->Open();
  EXPECT_FALSE(dbf->IsEmpty());
  // The default extension is applied here too, and the switch happens inside the setter, without
  // an explicit Close or Open.
  dbf->SetDbfFileName("other");
  EXPECT_TRUE(dbf->Active());
  EXPECT_TRUE(dbf->IsEmpty());
  EXPECT_EQ(dbf->DbfFileName(), "other.DBF");
}

}  // namespace
}  // namespace vorel::test
