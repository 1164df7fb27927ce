// The direct record operations: a program points at the engine's typed record, blanks it, fills
// it and appends it, bypassing the framework's insert and post (what the demo's button does).
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

// Checks what reaches the table file when a record is written through a raw pointer instead of
// through fields. SetUp stores two movies; the append tests open the table, take the pointer,
// blank the record and append under a lock. They then close the table and read its file back, so
// the stored bytes are judged apart from what the dataset shows.
class DirectAppendTest : public ComponentTest {
 protected:
  void SetUp() override {
    CreateMovies({{"Alien", 1979, "05/25/1979"}, {"Brazil", 1985, "02/20/1985"}});
  }
};

TEST_F(DirectAppendTest, AppendsExactlyTheRecordTheProgramFilled) {
  auto dbf = MovieDbf();
  dbf->Open();
  // Standing on Brazil lets the check of records[1] prove that the append leaves the current
  // record alone.
  dbf->Next();
  uint8_t* record = nullptr;
  dbf->AssignUserPointer(record, 37);
  Select(dbf->WorkAreaNumber());
  // The pointer is the engine's own buffer and not a copy, so bytes written to it are what
  // AppendRec stores.
  ASSERT_EQ(record, CurrentWorkArea()->typedRecord);

  dbf->ClearRecord();
  EXPECT_EQ(dbf->State(), vcl::dsEdit);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "");
  EXPECT_EQ(dbf->FieldByName("year").AsInteger(), 0);
  EXPECT_TRUE(dbf->FieldByName("premiere").IsNull());

  const std::string today = TodayText();
  // The date is a length byte at offset 26 with its text from 27 on; ten characters such as
  // 05/25/1979 end at 36, the last of the 37 bytes.
  record[26] = static_cast<uint8_t>(today.size());
  std::memcpy(record + 27, today.data(), today.size());
  EXPECT_TRUE(dbf->ALock());
  dbf->AppendRec();
  dbf->UnLock();

  EXPECT_EQ(dbf->State(), vcl::dsBrowse);
  EXPECT_EQ(dbf->RecordCount(), 3);
  EXPECT_EQ(dbf->RecNo(), 3);
  EXPECT_EQ(dbf->FieldByName("premiere").AsDateTime(), vcl::Date());
  dbf->Close();
  const StoredTable table = ReadStoredTable("movie.DBF");
  ASSERT_EQ(table.records.size(), 3u);
  EXPECT_EQ(table.records[1].fields[0], "Brazil              ");  // the record it stood on
  EXPECT_EQ(table.records[2].flag, ' ');
  EXPECT_EQ(table.records[2].fields[0], std::string(20, ' '));
  EXPECT_EQ(table.records[2].fields[1], "   0");
  EXPECT_EQ(table.records[2].fields[2], DateToDbf(today));
}

TEST_F(DirectAppendTest, AnEditInProgressIsDroppedNotPosted) {
  auto dbf = MovieDbf();
  dbf->Open();
  dbf->Edit();
  dbf->FieldByName("title").SetAsString("Aliens");
  uint8_t* record = nullptr;
  dbf->AssignUserPointer(record, 37);
  dbf->ClearRecord();
  dbf->ALock();
  // Neither ClearRecord nor AppendRec posts the edit of record 1: the file gains a third record
  // and the first keeps Alien.
  dbf->AppendRec();
  dbf->UnLock();
  EXPECT_EQ(dbf->State(), vcl::dsBrowse);
  dbf->First();
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
  dbf->Close();
  const StoredTable table = ReadStoredTable("movie.DBF");
  ASSERT_EQ(table.records.size(), 3u);
  EXPECT_EQ(table.records[0].fields[0], "Alien               ");
}

TEST_F(DirectAppendTest, AUserBufferOfTheWrongSizeIsRefused) {
  auto dbf = MovieDbf();
  dbf->Open();
  // A non-null start value shows that the refused call leaves the caller's pointer as it was; 36
  // is one byte short of the record.
  uint8_t sentinel = 0;
  uint8_t* record = &sentinel;
  try {
    dbf->AssignUserPointer(record, 36);
    ADD_FAILURE();
  } catch (const EVorelError& e) {
    EXPECT_NE(e.Message().find("User buffer size doesn\"t match internal DBF buffer size "
                               "[VrDbf1.AssignUserPointer()] for "),
              std::string::npos)
        << e.Message();
    EXPECT_NE(e.Message().find("movie.DBF"), std::string::npos);  // the name as given
  }
  EXPECT_EQ(LastError, 266);
  EXPECT_EQ(record, &sentinel);
}

TEST_F(DirectAppendTest, ReadOnlyDoesNotStopTheDirectPointer) {
  auto dbf = MovieDbf();
  dbf->SetReadOnly(true);
  dbf->Open();
  uint8_t* record = nullptr;
  dbf->AssignUserPointer(record, 37);
  EXPECT_NE(record, nullptr);
  // Blanking shows the blank record through the framework's edit, which a read-only dataset
  // refuses.
  EXPECT_THROW(dbf->ClearRecord(), vcl::EDatabaseError);
}

}  // namespace
}  // namespace vorel::test
