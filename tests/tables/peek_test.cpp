// Peek with and without its record cache, Poke, and virtual tables through a handler.
#include <cstring>

#include "platform/file.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

class PeekTest : public TableTest {
 protected:
  // 60 records of 100 bytes: NAME C 91 and DAY D 8.
  void OpenWide() {
    CreateTable("wide.dbf", {{"name", 'C', 91}, {"day", 'D', 8}});
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 60; ++i) rows.push_back({"row" + std::to_string(i), "20240101"});
    AppendRaw("wide.dbf", rows);
    Use("wide");
    ASSERT_EQ(LastError, 0);
    ASSERT_EQ(RecSize(), 100);
  }
  // Changes the first byte of record r's name behind the engine's back.
  static void Scribble(int32_t r, char c) {
    platform::PlatformFile file;
    ASSERT_EQ(file.Open("wide.dbf", {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
    ASSERT_EQ(file.WriteAt(32 + 32 * 2 + 1 + uint64_t(r - 1) * 100 + 1, &c, 1), 0);
  }
};

TEST_F(PeekTest, StoredBytesOfAnyRecord) {
  OpenWide();
  GO(5);
  ASSERT_TRUE(RLock());
  DeleteRec();
  GO(1);
  EXPECT_EQ(Peek(0, 5), "*");
  EXPECT_EQ(Peek(0, 4), " ");
  EXPECT_EQ(Peek(2, 7), "20240101");
  EXPECT_EQ(Peek(1, 3).substr(0, 5), "row3 ");
  EXPECT_EQ(Peek(1, 3).size(), 91u);
  EXPECT_EQ(RecNo(), 1);  // the work area does not move
  const std::pair<int, int32_t> outside[] = {{1, 0}, {1, 61}, {3, 1}};
  for (auto [n, r] : outside) {
    EXPECT_EQ(Peek(n, r), "");
    EXPECT_EQ(LastError, 0);
  }
}

TEST_F(PeekTest, CacheSizing) {
  OpenWide();
  // Without a cache every Peek reads the file.
  Peek(1, 1);
  Scribble(2, 'X');
  EXPECT_EQ(Peek(1, 2)[0], 'X');
  // 4096 bytes hold 40 records of 100 bytes: record 40 comes from the cache, 41 is a miss.
  PeekCacheSize = 4096;
  EXPECT_EQ(Peek(1, 1)[0], 'r');
  Scribble(40, 'Y');
  Scribble(41, 'Z');
  EXPECT_EQ(Peek(1, 40)[0], 'r');
  EXPECT_EQ(Peek(1, 41)[0], 'Z');
  EXPECT_EQ(Peek(1, 40)[0], 'Y');  // the miss at 41 moved the block; 40 is read again
  // A setting below one record still caches exactly one.
  CloseArea();
  Use("wide");
  PeekCacheSize = 50;
  EXPECT_EQ(Peek(1, 10)[0], 'r');
  Scribble(10, 'Q');
  Scribble(11, 'W');
  EXPECT_EQ(Peek(1, 10)[0], 'r');
  EXPECT_EQ(Peek(1, 11)[0], 'W');
  // The block stops at the end of the file: records appended later are not taken from it.
  PeekCacheSize = 4096;
  CloseArea();
  Use("wide");
  EXPECT_EQ(Peek(1, 55)[0], 'r');
  ASSERT_TRUE(ALock());
  SetTypedText(1, "appended");
  Append();
  EXPECT_EQ(Peek(1, 61), std::string("appended") + std::string(83, ' '));
}

TEST_F(PeekTest, WritesKeepTheCacheCurrent) {
  OpenWide();
  PeekCacheSize = 4096;
  EXPECT_EQ(Peek(1, 3)[0], 'r');
  GO(3);
  ASSERT_TRUE(RLock());
  SetTypedText(1, "replaced");
  Replace();
  EXPECT_EQ(Peek(1, 3).substr(0, 8), "replaced");
  DeleteRec();
  EXPECT_EQ(Peek(0, 3), "*");
  Poke("AB", 1, 3);
  EXPECT_EQ(Peek(1, 3).substr(0, 9), "ABplaced ");
  EXPECT_EQ(TypedText(1).substr(0, 8), "replaced");  // Poke leaves the current record alone
  RecallRec();
  EXPECT_EQ(Peek(0, 3), " ");
  // Another table's Peek takes the cache over; closing the table releases it.
  Select(2);
  CreateMovieTable();
  Use("movie");
  EXPECT_EQ(Peek(1, 1), "");
  Select(1);
  Scribble(3, 'K');
  EXPECT_EQ(Peek(1, 3)[0], 'K');
}

TEST_F(PeekTest, PokeWritesOnlyTheGivenBytes) {
  OpenWide();
  const std::string before = ReadFileBytes("wide.dbf");
  GO(2);
  ASSERT_TRUE(RLock());
  Poke("AB", 1, 2);
  Poke(std::string(200, 'L'), 2, 2);  // cut to the field length
  Poke("*", 0, 2);
  Poke("ignored", 1, 99);
  EXPECT_EQ(LastError, 0);
  CloseArea();
  std::string expected = before;
  const size_t record = 32 + 64 + 1 + 100;
  expected[record] = '*';
  expected[record + 1] = 'A';
  expected[record + 2] = 'B';
  std::memset(&expected[record + 92], 'L', 8);
  EXPECT_EQ(ReadFileBytes("wide.dbf"), expected);  // the header too: Poke does not date it
}

TEST_F(PeekTest, VirtualTablesNeedAHandler) {
  uint8_t buffer[40];
  Use("scratch VIRTUAL FILE", buffer, sizeof buffer);
  EXPECT_EQ(LastError, 1101);
  EXPECT_EQ(LastErrorMsg, "[USE(SCRATCH VIRTUAL FILE ,<@Buffer>,<size>)]");
  EXPECT_EQ(CurrentWorkArea(), nullptr);

  // A handler keeping records in memory: what the table layer hands it and asks of it.
  std::vector<std::string> records;
  std::vector<int> operations;
  VirtualTableHandler = [&](DbfFile& f) {
    operations.push_back(f.virt.operation);
    switch (f.virt.operation) {
      case 3:
        std::memcpy(f.recordBuffer, records[f.virt.recordNo - 1].data(), f.recordLength);
        break;
      case 8:
        if (f.virt.recordNo > static_cast<int32_t>(records.size())) {
          records.emplace_back(f.recordBuffer, f.recordLength);
          f.recordCount = static_cast<int32_t>(records.size());
        }
        break;
      case 2:
        records[f.currentRecord - 1][0] = 1;
        break;
      default:
        break;
    }
  };
  Use("scratch.tmp LINKED LIST TO EMS LIFO", nullptr, 40);
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg,
            "NIL buffer pointer [USE(SCRATCH.TMP LINKED LIST TO EMS LIFO ,Nil,<size>)]");
  std::memset(buffer, 0x55, sizeof buffer);
  Use("scratch.tmp LINKED LIST TO EMS LIFO", buffer, sizeof buffer);
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  WorkArea& wa = *CurrentWorkArea();
  EXPECT_EQ(Alias(), "SCRATCH");
  EXPECT_EQ(wa.file.virt.storageKind, 2);
  EXPECT_EQ(wa.file.virt.orderKind, 1);
  EXPECT_EQ(buffer[0], 0);  // zeroed
  EXPECT_TRUE(dEOF() && dBOF());
  EXPECT_EQ(operations, std::vector<int>{4});

  std::memcpy(buffer, "\0first", 6);
  Append();
  std::memcpy(buffer, "\0secnd", 6);
  Append();
  GO(1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 1, 5), "first");
  DeleteRec();
  EXPECT_EQ(records[0][0], 1);
  EXPECT_EQ(Peek(1, 1), "");
  EXPECT_EQ(LastError, 1100);
  EXPECT_EQ(LastErrorMsg, "Operation cannot be used on virtual files. [Peek]");
  EXPECT_FALSE(RLock());
  EXPECT_EQ(LastErrorMsg, " [RLock]");
  EXPECT_FALSE(ALock());
  EXPECT_FALSE(IsLocked(1));
  Poke("x", 0, 1);
  EXPECT_EQ(LastError, 1100);
  CloseArea();
  EXPECT_EQ(operations, (std::vector<int>{4, 8, 8, 3, 2, 1}));
}

}  // namespace
}  // namespace vorel::test
