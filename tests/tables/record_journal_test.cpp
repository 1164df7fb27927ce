// Rewrites of records that cross a 4 KB page of a table without an index go through the table's
// record journal ("NAME.DBF.journal"): a rewrite cut short (a failed write, a killed program)
// leaves the old record, and the next open puts back what a killed rewrite left half done.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_syscalls.h"
#include "runtime/byte_coding.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

using platform::FileCall;
using platform::FileCallFailure;

class RecordJournalTest : public TableTest {};

// Five fields of 250: records of 1251 bytes after a header of 193, so that record 4 (bytes 3946
// to 5196) crosses the page boundary at 4096 and records 1 to 3 do not.
const std::vector<FieldSpec> WideFields = {
    {"A", 'C', 250}, {"B", 'C', 250}, {"C", 'C', 250}, {"D", 'C', 250}, {"E", 'C', 250}};
constexpr uint64_t WideHeader = 32 + 5 * 32 + 1;
constexpr uint64_t WideRecord = 1251;
constexpr int32_t Crossing = 4;

void FillRecord(char letter) {
  for (int n = 1; n <= 5; ++n) SetTypedText(n, std::string(250, letter));
}

void CreateWideTable() {
  CreateTable("wide.dbf", WideFields);
  Use("wide EXCLUSIVE");
  for (char letter : std::string("abcde")) {
    FillRecord(letter);
    Append();
  }
  CloseArea();
}

std::string RecordBytes(const std::string& file, int32_t n) {
  return file.substr(WideHeader + (n - 1) * WideRecord, WideRecord);
}

std::string RecordOf(char letter) {
  return " " + std::string(WideRecord - 1, letter);
}

// What a program killed in the middle of rewriting record 4 to all 'X' leaves: its old and new
// images in a hot journal, the record's first page new and the rest old.
void LeaveKilledRewrite() {
  const uint64_t offset = WideHeader + (Crossing - 1) * WideRecord;
  const std::string images = RecordOf('d') + RecordOf('X');
  uint32_t checksum = 2166136261u;  // FNV-1a of both images
  for (const char c : images) checksum = (checksum ^ static_cast<uint8_t>(c)) * 16777619u;
  std::string journal(32, '\0');
  auto* head = reinterpret_cast<uint8_t*>(journal.data());
  std::memcpy(head, "VRDBFJNL", 8);
  PutLE32(head + 8, 1);
  PutLE32(head + 12, WideRecord);
  PutLE64(head + 16, offset);
  PutLE32(head + 24, checksum);
  WriteFileBytes("wide.dbf.journal", journal + images);
  std::string table = ReadFileBytes("wide.dbf");
  table.replace(offset + 1, 4096 - offset - 1, std::string(4096 - offset - 1, 'X'));
  WriteFileBytes("wide.dbf", table);
}

TEST_F(RecordJournalTest, TheNextOpenPutsBackTheRecordAKilledRewriteLeftHalfDone) {
  for (const char* use : {"wide", "wide EXCLUSIVE"}) {
    SCOPED_TRACE(use);
    CreateWideTable();
    LeaveKilledRewrite();
    Use(use);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    GO(Crossing);
    EXPECT_EQ(TypedText(1), std::string(250, 'd'));
    CloseArea();
    EXPECT_EQ(RecordBytes(ReadFileBytes("wide.dbf"), Crossing), RecordOf('d'));
  }
  // Alone with the table, the close removes the cold journal.
  EXPECT_FALSE(platform::FileExists("wide.dbf.journal"));
}

// A record that is neither a mix of the two images was written since by a program that found
// no journal to put back (one that deleted it, or rewrote it through the index's journal): its
// change is committed and stays, and so does a rewrite that reached the file whole.
TEST_F(RecordJournalTest, ARecordWrittenSinceOrWrittenWholeIsNotPutBack) {
  const uint64_t offset = WideHeader + (Crossing - 1) * WideRecord;
  for (const std::string& record : {"*" + RecordOf('X').substr(1), RecordOf('X')}) {
    SCOPED_TRACE(record.substr(0, 2));
    CreateWideTable();
    LeaveKilledRewrite();
    std::string table = ReadFileBytes("wide.dbf");
    table.replace(offset, WideRecord, record);
    WriteFileBytes("wide.dbf", table);
    Use("wide EXCLUSIVE");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    CloseArea();
    EXPECT_EQ(RecordBytes(ReadFileBytes("wide.dbf"), Crossing), record);
    EXPECT_FALSE(platform::FileExists("wide.dbf.journal"));  // made cold, then removed
  }
}

// Killed while writing the journal itself (a long record's journal crosses pages too), the program
// had not touched the record yet: an image that does not match its checksum is not put back.
TEST_F(RecordJournalTest, AJournalCutShortIsNotPutBack) {
  CreateWideTable();
  LeaveKilledRewrite();
  std::string journal = ReadFileBytes("wide.dbf.journal");
  journal.replace(100, journal.size() - 100, std::string(journal.size() - 100, '\0'));
  WriteFileBytes("wide.dbf.journal", journal);
  const std::string before = ReadFileBytes("wide.dbf");
  Use("wide EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  CloseArea();
  EXPECT_EQ(ReadFileBytes("wide.dbf"), before);
}

TEST_F(RecordJournalTest, AJournalAnotherProgramHoldsIsItsRewriteInProgress) {
  CreateWideTable();
  LeaveKilledRewrite();
  const std::string before = ReadFileBytes("wide.dbf");
  platform::PlatformFile holder;
  ASSERT_EQ(
      holder.Open("wide.dbf.journal", {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
  ASSERT_EQ(holder.Lock(0, 1), 0);
  Use("wide");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  CloseArea();
  EXPECT_EQ(ReadFileBytes("wide.dbf"), before);
  holder.Unlock(0, 1);
}

// Every write of a rewrite of record 4 made to fail in turn, in both modes: the failed Replace
// is reported and leaves the old record, also after the next open; a Replace that reported
// success is in the file.
TEST_F(RecordJournalTest, ARewriteThatFailsAtAnyWriteLeavesTheOldRecord) {
  for (const bool exclusive : {true, false}) {
    for (uint32_t nth = 1;; ++nth) {
      SCOPED_TRACE((exclusive ? "exclusive, write " : "shared, write ") + std::to_string(nth));
      CreateWideTable();
      Use(exclusive ? "wide EXCLUSIVE" : "wide");
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
      GO(Crossing);
      if (!exclusive) {
        ASSERT_TRUE(RLock());
      }
      uint32_t failures = 0;
      bool replaced = false;
      {
        FileCallFailure failure(FileCall::Write, nth, ENOSPC);
        FillRecord('n');
        Replace();
        replaced = LastError == 0;
        failures = failure.Failures();
      }
      EXPECT_EQ(replaced, failures == 0);
      LastError = 0;
      CloseArea();
      Use("wide");
      const std::string file = ReadFileBytes("wide.dbf");
      EXPECT_EQ(RecordBytes(file, Crossing), RecordOf(replaced ? 'n' : 'd'));
      EXPECT_EQ(RecordBytes(file, Crossing + 1), RecordOf('e'));
      CloseArea();
      if (failures == 0) break;
    }
  }
}

TEST_F(RecordJournalTest, OnlyRecordsThatCrossAPageAreJournaled) {
  CreateWideTable();
  Use("wide EXCLUSIVE");
  GO(3);
  FillRecord('x');
  Replace();
  EXPECT_FALSE(platform::FileExists("wide.dbf.journal"));
  GO(Crossing);
  FillRecord('y');
  Replace();
  EXPECT_TRUE(platform::FileExists("wide.dbf.journal"));
  CloseArea();
  const std::string file = ReadFileBytes("wide.dbf");
  EXPECT_EQ(RecordBytes(file, 3), RecordOf('x'));
  EXPECT_EQ(RecordBytes(file, Crossing), RecordOf('y'));
}

}  // namespace
}  // namespace vorel::test
