// The Vri hooks of the DBF dataset against the engine: the before-first and after-last flags,
// going to record numbers, the empty table, and the designer's snapshot of one record.
#include <gtest/gtest.h>

#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

class EngineHooksTest : public ComponentTest {
 protected:
  void CreateThree() {
    CreateMovies({{"Alien", 1979, "05/25/1979"},
                  {"Brazil", 1985, "02/20/1985"},
                  {"Cube", 1997, "09/09/1997"}});
  }
};

TEST_F(EngineHooksTest, NextAndPriorFetchesStopAtTheEndsOnARealRecord) {
  CreateThree();
  auto dbf = MovieDbf();
  dbf->Open();
  int32_t n = 0;
  ASSERT_EQ(dbf->VriSetToBegin(), 0);
  EXPECT_TRUE(dbf->BeforeFirst());
  EXPECT_EQ(dbf->VriGetPriorRecord(nullptr, n), VriBof);
  for (int32_t expected = 1; expected <= 3; ++expected) {
    ASSERT_EQ(dbf->VriGetNextRecord(nullptr, n), 0);
    EXPECT_EQ(n, expected);
  }
  EXPECT_EQ(dbf->VriGetNextRecord(nullptr, n), VriEof);
  EXPECT_TRUE(dbf->AfterLast());
  Select(dbf->WorkAreaNumber());
  EXPECT_EQ(RecNo(), 3);  // the engine stays on the last record
  EXPECT_FALSE(dEOF());
  EXPECT_EQ(dbf->VriGetRecord(nullptr, n), VriEof);
  ASSERT_EQ(dbf->VriGetPriorRecord(nullptr, n), 0);  // re-reads the last record
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(dbf->AfterLast());
  ASSERT_EQ(dbf->VriGetPriorRecord(nullptr, n), 0);
  ASSERT_EQ(dbf->VriGetPriorRecord(nullptr, n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(dbf->VriGetPriorRecord(nullptr, n), VriBof);
  EXPECT_TRUE(dbf->BeforeFirst());
  EXPECT_EQ(RecNo(), 1);
  ASSERT_EQ(dbf->VriSetToEnd(), 0);
  EXPECT_TRUE(dbf->AfterLast());
  EXPECT_FALSE(dbf->BeforeFirst());
  EXPECT_EQ(RecNo(), 3);
}

TEST_F(EngineHooksTest, SafeGoOutsideTheTableStandsAfterTheLast) {
  CreateThree();
  auto dbf = MovieDbf();
  dbf->Open();
  for (int32_t n : {0, -5, 4}) {
    dbf->SafeGo(2);
    EXPECT_FALSE(dbf->AfterLast());
    EXPECT_EQ(dbf->SafeGo(n), 0);
    EXPECT_TRUE(dbf->AfterLast()) << n;
  }
  EXPECT_EQ(dbf->SafeGo(2), 0);
  Select(dbf->WorkAreaNumber());
  EXPECT_EQ(RecNo(), 2);
  EXPECT_FALSE(dbf->BeforeFirst() || dbf->AfterLast());
}

TEST_F(EngineHooksTest, AnEmptyTableAnswersBothEnds) {
  auto dbf = MovieDbf();
  dbf->SetHideDeletedRecs(true);  // re-reading an empty table is no error either
  dbf->Open();
  EXPECT_TRUE(dbf->s_IsEmptyDbf());
  EXPECT_TRUE(dbf->VriIsEmpty());
  dbf->ResyncFromEngine();
  EXPECT_TRUE(dbf->BeforeFirst());
  EXPECT_TRUE(dbf->AfterLast());
  int32_t n = 0;
  EXPECT_EQ(dbf->VriGetNextRecord(nullptr, n), VriEof);
  EXPECT_EQ(dbf->VriGetPriorRecord(nullptr, n), VriBof);
  EXPECT_EQ(dbf->VriGetRecord(nullptr, n), VriBof);
  EXPECT_EQ(dbf->VriForceReread(), 0);
  dbf->First();
  dbf->Last();
  dbf->Refresh();
  EXPECT_TRUE(dbf->Eof());
  EXPECT_TRUE(dbf->Bof());
  // The first record arrives through the framework's append.
  dbf->Append();
  dbf->FieldByName("title").SetAsString("Alien");
  dbf->Post();
  EXPECT_FALSE(dbf->IsEmpty());
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
}

TEST_F(EngineHooksTest, TheDesignersExclusiveTableIsASnapshotOfOneRecord) {
  CreateThree();
  vcl::TComponent form;
  form.SetDesigning(true);
  auto* dbf = new TVrDbf(&form);
  dbf->SetName("VrDbf1");
  dbf->SetDbfFields(MovieFields);
  dbf->SetDbfFileName("movie.DBF");
  dbf->SetExclusive(true);
  EXPECT_FALSE(dbf->IsLive());
  vcl::TDataSource source;
  source.SetDataSet(dbf);
  WindowLink link(source, 3);
  dbf->Open();
  EXPECT_FALSE(dbf->Catalogue()->Live());
  EXPECT_EQ(dbf->Catalogue()->CopySize(), 37);
  EXPECT_EQ(dbf->RecordCount(), 1);
  // The table file is closed again: another program may open it exclusively.
  Select(20);
  Use("movie.DBF EXCLUSIVE ALIAS OTHER");
  EXPECT_EQ(LastError, 0);
  CloseArea();
  // Every fetch yields the snapshot record; the ends touch nothing.
  EXPECT_EQ(dbf->VriSetToBegin(), 0);
  EXPECT_FALSE(dbf->BeforeFirst());
  EXPECT_EQ(dbf->VriSetToEnd(), 0);
  EXPECT_FALSE(dbf->AfterLast());
  dbf->Next();
  dbf->Last();
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
  EXPECT_FALSE(dbf->VriIsEmpty());
  dbf->Close();
  // Exclusive off: even the designer opens the table for real.
  dbf->SetExclusive(false);
  dbf->Open();
  EXPECT_TRUE(dbf->Catalogue()->Live());
  EXPECT_EQ(dbf->RecordCount(), 3);
}

TEST_F(EngineHooksTest, OperationsOnAClosedTableReportError1103) {
  auto dbf = MovieDbf();
  try {
    dbf->AppendRec();
    ADD_FAILURE();
  } catch (const EVorelError& e) {
    EXPECT_NE(e.Message().find("Database is not open [VrDbf1.AppendRec]"), std::string::npos)
        << e.Message();
  }
  EXPECT_EQ(LastError, 1103);
  // When the error handling returns, the operation still stops before touching any table.
  RaiseOnError = false;
  int handled = 0;
  ErrorProc = [&] { ++handled; };
  EXPECT_THROW(dbf->ALock(), vcl::EAbort);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(terminateCalls_, 1);
  ErrorProc = nullptr;
  RaiseOnError = true;
  try {
    dbf->DirectOpenClose(true);
    ADD_FAILURE();
  } catch (const EVorelError& e) {
    EXPECT_NE(e.Message().find("DataSet must be active. VrDbf1"), std::string::npos);
  }
}

TEST_F(EngineHooksTest, SyncEngineRecordKeepsTheWorkAreaOnTheCurrentRecord) {
  CreateThree();
  auto dbf = MovieDbf();
  int syncs = 0, scrolls = 0;
  dbf->AfterScroll = [&](vcl::TDataSet&) { ++scrolls; };
  dbf->Open();
  dbf->Last();
  dbf->First();
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(scrolls, 3);  // the open, Last and First
  dbf->OnEngineSync = [&] { ++syncs; };
  dbf->SetSyncEngineRecord(true);
  dbf->Next();
  EXPECT_EQ(syncs, 1);
  Select(dbf->WorkAreaNumber());
  EXPECT_EQ(RecNo(), 2);
  dbf->Close();
  EXPECT_FALSE(dbf->OnEngineSync);  // cleared with the table
  EXPECT_TRUE(dbf->SyncEngineRecord());
}

TEST_F(EngineHooksTest, AutoFixRecCountTakesTheCountFromTheFileSize) {
  CreateThree();
  std::string bytes = ReadFileBytes("movie.DBF");
  bytes[4] = 1;  // the header claims one record
  WriteFileBytes("movie.DBF", bytes);
  auto dbf = MovieDbf();
  dbf->SetAutoFixRecCount(true);
  dbf->Open();
  EXPECT_EQ(dbf->RecordCount(), 3);
  EXPECT_FALSE(vorel::AutoFixRecCount);  // the engine's setting is back
}

}  // namespace
}  // namespace vorel::test
