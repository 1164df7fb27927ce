// What an open makes of a table whose prolog is behind the file: whole records past the count
// are a writer's that died before counting them and are taken back (shared: only while nobody
// holds the append lock); a partial record is not a record; bytes after an end-of-file marker at
// the counted end are never records. Failed writes of an append leave the table as it was.
#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_syscalls.h"
#include "runtime/byte_coding.h"
#include "tables/vrdbflow.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

using platform::FileCall;
using platform::FileCallFailure;

class RecoveryTest : public TableTest {};

const std::vector<FieldSpec> TitleField = {{"TITLE", 'C', 10}};

uint32_t PrologCount(const std::string& path) {
  return GetLE32(reinterpret_cast<const uint8_t*>(ReadFileBytes(path).data()) + 4);
}

std::vector<std::string> Titles(const std::vector<std::string>& names) {
  std::vector<std::string> records;
  for (const std::string& name : names) records.push_back(RawRecord(TitleField, {name}));
  return records;
}

// Five records in the file, the prolog counting three: what a writer leaves when it dies after
// appending two records and before a commit point.
void WriteCrashedTable(const std::string& tail = "\x1A") {
  DbfBytes bytes;
  bytes.fields = TitleField;
  bytes.records = Titles({"one", "two", "three", "four", "five"});
  bytes.countOverride = 3;
  bytes.eofMarker = false;
  WriteFileBytes("crashed.dbf", bytes.Build() + tail);
}

std::string CurrentTitle() {
  std::string title = TypedText(1);
  return title.erase(title.find_last_not_of(' ') + 1);
}

TEST_F(RecoveryTest, AnExclusiveOpenTakesUncountedRecordsBackAndAppendsAfterThem) {
  WriteCrashedTable();
  Use("crashed EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), 5);
  GoBottom();
  EXPECT_EQ(CurrentTitle(), "five");
  SetTypedText(1, "six");
  Append();
  CloseArea();
  EXPECT_EQ(PrologCount("crashed.dbf"), 6u);
  Use("crashed");
  GO(4);
  EXPECT_EQ(CurrentTitle(), "four");
  GO(6);
  EXPECT_EQ(CurrentTitle(), "six");
}

TEST_F(RecoveryTest, ASharedOpenCountsThemAtOnceWhileTheAppendLockIsFree) {
  WriteCrashedTable();
  Use("crashed");
  EXPECT_EQ(RecCount(), 5);
  EXPECT_EQ(PrologCount("crashed.dbf"), 5u);  // published under the append lock
  CloseArea();
}

TEST_F(RecoveryTest, ASharedOpenLeavesRecordsBeingAppendedToTheirWriter) {
  WriteCrashedTable();
  Select(1);
  Use("crashed ALIAS WRITER");
  ASSERT_EQ(PrologCount("crashed.dbf"), 5u);
  // A record in the file, not yet published: its writer holds the append lock.
  ASSERT_TRUE(ALock());
  SetTypedText(1, "six");
  Append();
  Select(2);
  Use("crashed ALIAS READER");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(PrologCount("crashed.dbf"), 5u);  // nothing written while the lock is held
  Select(1);
  Unlock();  // the writer publishes its record
  EXPECT_EQ(PrologCount("crashed.dbf"), 6u);
}

TEST_F(RecoveryTest, APartialRecordIsNotARecordAndIsOverwritten) {
  WriteCrashedTable("\x1A" + std::string(" six", 4));
  Use("crashed EXCLUSIVE");
  EXPECT_EQ(RecCount(), 5);
  SetTypedText(1, "seven");
  Append();
  EXPECT_EQ(RecNo(), 6);
  CloseArea();
  const std::string bytes = ReadFileBytes("crashed.dbf");
  EXPECT_EQ(bytes.size(), 32u + 32 + 1 + 6 * 11 + 1);
  EXPECT_EQ(PrologCount("crashed.dbf"), 6u);
}

// A writer killed inside the write of a record that crosses a 4 KB page leaves the first part of
// it after the last whole record, without a marker. The next open that may write (shared: under
// the append lock) cuts it off; the whole records before it are taken back.
TEST_F(RecoveryTest, PartOfARecordAKilledWriterLeftIsCutAtTheNextOpen) {
  const size_t whole = 32u + 32 + 1 + 5 * 11;
  for (const char* use : {"crashed", "crashed EXCLUSIVE"}) {
    SCOPED_TRACE(use);
    WriteCrashedTable(" si");
    Use(use);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(RecCount(), 5);
    CloseArea();
    const std::string bytes = ReadFileBytes("crashed.dbf");
    EXPECT_EQ(bytes.size(), whole + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(PrologCount("crashed.dbf"), 5u);
  }
  // Read only, the bytes stay, and still are no record.
  WriteCrashedTable(" si");
  ForcedOpenMode = 0x40;  // read only, deny none
  Use("crashed");
  EXPECT_EQ(RecCount(), 5);
  CloseArea();
  ForcedOpenMode = 0xFFFF;
  EXPECT_EQ(ReadFileBytes("crashed.dbf").size(), whole + 3);
}

TEST_F(RecoveryTest, PartOfARecordIsLeftToTheProgramThatHoldsTheAppendLock) {
  WriteCrashedTable();
  Select(1);
  Use("crashed ALIAS WRITER");
  ASSERT_TRUE(ALock());
  // What this program is writing at the moment looks like part of a record to another one.
  WriteFileBytes("crashed.dbf", ReadFileBytes("crashed.dbf") + " si");
  Select(2);
  Use("crashed ALIAS READER");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), 5);
  CloseArea();
  EXPECT_EQ(ReadFileBytes("crashed.dbf").size(), 32u + 32 + 1 + 5 * 11 + 1 + 3);
  Select(1);
  SetTypedText(1, "six");
  Append();
  Unlock();
  const std::string bytes = ReadFileBytes("crashed.dbf");
  EXPECT_EQ(bytes.size(), 32u + 32 + 1 + 6 * 11 + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_EQ(PrologCount("crashed.dbf"), 6u);
}

// The shape of a dBASE II table found in the wild: its records, the end-of-file marker, then
// bytes of older records that the marker ended.
std::string Dbase2WithLeftovers() {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 10}, {"CITY", 'C', 15}};
  std::vector<std::string> records;
  for (const char* name : {"Stegman", "Taylor", "Johnson"})
    records.push_back(RawRecord(fields, {name, "LAWNDALE"}));
  std::string bytes = BuildDbase2(fields, records);  // ends with the marker
  for (const char* name : {"Hemeryick", "Thomas"}) bytes += RawRecord(fields, {name, "CULVER"});
  bytes += " TERR";
  return bytes;
}

TEST_F(RecoveryTest, BytesAfterAMarkerAtTheCountedEndAreNeverRecords) {
  const std::string original = Dbase2WithLeftovers();
  for (const char* use : {"old", "old EXCLUSIVE"}) {
    SCOPED_TRACE(use);
    WriteFileBytes("old.dbf", original);
    Use(use);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(RecCount(), 3);
    GoBottom();
    EXPECT_EQ(RecNo(), 3);
    SKIP();
    EXPECT_TRUE(dEOF());
    CloseArea();
    EXPECT_EQ(ReadFileBytes("old.dbf"), original);  // only read: not a byte changed
  }
  // An append writes its record and a new marker over the old one; what lies after still counts
  // for nothing.
  Use("old EXCLUSIVE");
  SetTypedText(1, "Added");
  Append();
  CloseArea();
  Use("old");
  EXPECT_EQ(RecCount(), 4);
  GoBottom();
  EXPECT_EQ(CurrentTitle(), "Added");
}

TEST_F(RecoveryTest, AReopenWithoutCommitKeepsEveryWrittenRecord) {
  CreateTable("plain.dbf", TitleField);
  Use("plain EXCLUSIVE");
  for (const char* name : {"a", "b", "c"}) {
    SetTypedText(1, name);
    Append();
  }
  // The prolog still counts none; a second program's view of the file as if this one had died.
  const std::string crashed = ReadFileBytes("plain.dbf");
  EXPECT_EQ(PrologCount("plain.dbf"), 0u);
  CloseArea();
  WriteFileBytes("plain.dbf", crashed);
  Use("plain EXCLUSIVE");
  EXPECT_EQ(RecCount(), 3);
  SetTypedText(1, "d");
  Append();
  EXPECT_EQ(RecNo(), 4);
  CloseArea();
  Use("plain");
  std::string titles;
  for (GoTop(); !dEOF(); SKIP()) titles += CurrentTitle();
  EXPECT_EQ(titles, "abcd");
}

// Every write of an append, in both modes, made to fail in turn: the failed call is reported and
// changes nothing; repeated after the fault it succeeds once; the reopened table then counts
// every whole record and holds the new record exactly once.
TEST_F(RecoveryTest, AFailedWriteAtAnyPointOfAnAppendLeavesNothingBehind) {
  for (const bool exclusive : {true, false}) {
    for (uint32_t nth = 1;; ++nth) {
      SCOPED_TRACE((exclusive ? "exclusive, write " : "shared, write ") + std::to_string(nth));
      DbfBytes bytes;
      bytes.fields = TitleField;
      bytes.records = Titles({"one", "two"});
      WriteFileBytes("t.dbf", bytes.Build());
      Use(exclusive ? "t EXCLUSIVE" : "t");
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
      bool appended = false;
      uint32_t failures = 0;
      {
        FileCallFailure failure(FileCall::Write, nth, ENOSPC);
        if (!exclusive) {
          ASSERT_TRUE(ALock());
        }
        SetTypedText(1, "new");
        appended = AppendIn(*CurrentWorkArea()) == 0;
        EXPECT_EQ(RecCount(), appended ? 3 : 2);
        exclusive ? Commit() : Unlock();
        failures = failure.Failures();
      }
      if (!appended) {
        if (!exclusive) {
          ASSERT_TRUE(ALock());
        }
        SetTypedText(1, "new");
        Append();
        EXPECT_EQ(LastError, 0) << LastErrorMsg;
      }
      LastError = 0;
      CloseArea();
      EXPECT_EQ(LastError, 0) << LastErrorMsg;
      const std::string file = ReadFileBytes("t.dbf");
      EXPECT_EQ(file.size(), 32u + 32 + 1 + 3 * 11 + 1);
      EXPECT_EQ(PrologCount("t.dbf"), 3u);
      Use("t");
      std::string titles;
      for (GoTop(); !dEOF(); SKIP()) titles += CurrentTitle() + ",";
      EXPECT_EQ(titles, "one,two,new,");
      CloseArea();
      if (failures == 0) break;  // every write of the sequence has failed once
    }
  }
}

}  // namespace
}  // namespace vorel::test
