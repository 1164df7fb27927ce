// Tables past 2 GB and 4 GB (sparse files): the last records read, write, append and lock at
// their 64-bit offsets.
#include <cstring>

#include "platform/file.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

// Builds very large tables without filling the disk: an empty table is created, its file is
// extended sparsely and the record count in the header is patched, so that the engine believes all
// the records are there. The parameterized test then reads, locks, rewrites and appends at the far
// end through the engine, and checks the raw bytes at offsets computed independently. The second
// test uses the same trick to reach the highest record number. The raw edits must come before Use,
// since the count is taken from the header they change.
class LargeFileTest : public TableTest, public ::testing::WithParamInterface<uint64_t> {};

constexpr uint16_t kRecordLength = 1001;  // four C 250 fields and the deletion flag
// A 32-byte header, 32 bytes for each of the four field descriptors and one terminator byte: 161.
constexpr uint64_t kHeaderLength = 32 + 4 * 32 + 1;

std::string Record(char fill) {
  std::string r(kRecordLength, fill);
  // The first byte is the deletion flag; a blank marks the record as not deleted.
  r[0] = ' ';
  return r;
}

TEST_P(LargeFileTest, LastRecordsBeyondTheSize) {
  CreateTable("big.dbf", {{"a", 'C', 250}, {"b", 'C', 250}, {"c", 'C', 250}, {"d", 'C', 250}});
  // Adding 2 puts the start of the last record past the size: 2147495993 / 1001 is 2145350, so
  // count is 2145352 and the last offset is 161 + 2145351 * 1001 = 2147496512.
  const int32_t count = static_cast<int32_t>(GetParam() / kRecordLength) + 2;
  // The cast widens before the multiplication; in 32-bit arithmetic the product would already
  // overflow for the smaller size.
  const uint64_t lastOffset = kHeaderLength + uint64_t(count - 1) * kRecordLength;
  {
    platform::PlatformFile file;
    ASSERT_EQ(file.Open("big.dbf", {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
    ASSERT_EQ(file.Truncate(lastOffset + kRecordLength + 1), 0);  // sparse up to the last record
    const std::string last = Record('L');
    ASSERT_EQ(file.WriteAt(lastOffset, last.data(), last.size()), 0);
    uint8_t countBytes[4];
    for (int i = 0; i < 4; ++i) countBytes[i] = static_cast<uint8_t>(uint32_t(count) >> (8 * i));
    ASSERT_EQ(file.WriteAt(4, countBytes, 4), 0);
  }
  ASSERT_GT(lastOffset, GetParam());

  Use("big");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), count);
  GoBottom();
  EXPECT_EQ(RecNo(), count);
  EXPECT_EQ(TypedText(1), std::string(250, 'L'));
  ASSERT_TRUE(RLock());
  {
    platform::PlatformFile probe;
    ASSERT_EQ(probe.Open("big.dbf", {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
    // The probe has its own descriptor, so the region the engine holds refuses it with 33, while
    // the record just before it stays free.
    EXPECT_EQ(probe.Lock(LockBase + lastOffset, kRecordLength), 33);
    EXPECT_EQ(probe.Lock(LockBase + lastOffset - kRecordLength, kRecordLength), 0);
  }
  SetTypedText(4, "rewritten");
  Replace();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  Unlock();
  // The record lock had to be released first, because the append lock is refused while record
  // locks are held.
  ASSERT_TRUE(ALock());
  SetTypedText(1, "appended");
  Append();
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecNo(), count + 1);
  Unlock();
  CloseArea();

  platform::PlatformFile file;
  ASSERT_EQ(file.Open("big.dbf", {platform::Access::Read, platform::Share::DenyNone}), 0);
  uint64_t size = 0;
  file.Size(size);
  // Two whole records from lastOffset on, the rewritten and the appended one, plus the end-of-file
  // mark.
  EXPECT_EQ(size, lastOffset + 2 * kRecordLength + 1);
  char bytes[16] = {};
  // Field 4 starts after the deletion flag and three fields of 250 bytes.
  file.ReadAt(lastOffset + 1 + 750, bytes, 9);
  EXPECT_EQ(std::string(bytes, 9), "rewritten");
  file.ReadAt(lastOffset + kRecordLength + 1, bytes, 8);
  EXPECT_EQ(std::string(bytes, 8), "appended");
  file.ReadAt(lastOffset + 2 * kRecordLength, bytes, 1);
  EXPECT_EQ(bytes[0], '\x1A');
  uint8_t header[8];
  file.ReadAt(0, header, 8);
  EXPECT_EQ(header[4] | header[5] << 8 | header[6] << 16 | uint32_t(header[7]) << 24,
            uint32_t(count + 1));
  file.Close();

  // Exclusively, through the read-ahead block, backwards from the end.
  Use("big EXCLUSIVE");
  GoBottom();
  EXPECT_EQ(TypedText(1), "appended" + std::string(242, ' '));
  SKIP(-1);
  EXPECT_EQ(TypedText(4), "rewritten" + std::string(241, ' '));
  EXPECT_EQ(TypedText(3), std::string(250, 'L'));
  SKIP(-1);
  EXPECT_EQ(TypedText(1), std::string(250, '\0'));  // the sparse hole
}

// A table whose record numbers are used up (the end-of-file position is count + 1, a signed
// 32-bit number) counts and moves up to the last one and refuses to append past it.
TEST_F(TableTest, TableWithEveryRecordNumberUsedRefusesToAppend) {
  CreateTable("full.dbf", {{"a", 'C', 1}});
  constexpr uint64_t header = 32 + 32 + 1;
  const int32_t last = MaxRecordCount;
  // Sparse, with room for one record more than the numbers allow.
  const uint64_t size = header + (uint64_t(last) + 1) * 2 + 1;
  {
    platform::PlatformFile file;
    ASSERT_EQ(file.Open("full.dbf", {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
    ASSERT_EQ(file.Truncate(size), 0);
    uint8_t countBytes[4];
    for (int i = 0; i < 4; ++i) countBytes[i] = static_cast<uint8_t>(uint32_t(last) >> (8 * i));
    ASSERT_EQ(file.WriteAt(4, countBytes, 4), 0);
  }
  for (const char* command : {"full", "full EXCLUSIVE"}) {
    SCOPED_TRACE(command);
    Use(command);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(RecCount(), last);
    GoBottom();
    EXPECT_EQ(RecNo(), last);
    SKIP(1);
    EXPECT_TRUE(dEOF());
    EXPECT_EQ(RecNo(), last + 1);
    ASSERT_TRUE(ALock());
    Append();
    EXPECT_EQ(LastError, 212);
    EXPECT_NE(LastErrorMsg.find("Invalid record number = "), std::string::npos) << LastErrorMsg;
    // A refused append must leave the count alone, or the second pass of the loop would start from
    // a different table.
    EXPECT_EQ(RecCount(), last);
    Unlock();
    CloseArea();
    EXPECT_EQ(LastError, 0) << LastErrorMsg;
  }
  uint64_t after = 0;
  platform::PlatformFile file;
  ASSERT_EQ(file.Open("full.dbf", {platform::Access::Read, platform::Share::DenyNone}), 0);
  file.Size(after);
  EXPECT_EQ(after, size);
}

// The first size no longer fits a signed 32-bit offset, the second not even an unsigned one.
INSTANTIATE_TEST_SUITE_P(PastTwoAndFourGigabytes, LargeFileTest,
                         ::testing::Values(uint64_t{2} << 30 | 12345, uint64_t{4} << 30 | 777));

}  // namespace
}  // namespace vorel::test
