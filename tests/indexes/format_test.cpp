// The bytes of the files we write: fresh builds, splits, node layout, key order of numbers,
// tag-table limits.
#include <cerrno>
#include <cstring>

#include "indexes/mdx_format.h"
#include "platform/file_syscalls.h"
#include "runtime/byte_coding.h"
#include "runtime/error_codes.h"
#include "tests/indexes/index_fixture.h"
#include "vcl/core/strings.h"

namespace vorel::test {
namespace {

class FormatTest : public IndexTest {
 protected:
  std::string Mdx(const std::string& name) { return ReadFileBytes(ResolvedName(dir_.File(name))); }
  static uint32_t U32(const std::string& s, size_t at) {
    return GetLE32(reinterpret_cast<const uint8_t*>(s.data()) + at);
  }
  static uint16_t U16(const std::string& s, size_t at) {
    return GetLE16(reinterpret_cast<const uint8_t*>(s.data()) + at);
  }
};

TEST_F(FormatTest, EmptyTableBuildsOneEmptyLeafAndItsAnchor) {
  CreateTable("t.dbf", {{"NAME", 'C', 10}});
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"name", "NAME", "", false, false}}, ""));
  CloseAll();
  const std::string f = Mdx("t.mdx");
  // Eight blocks of 512 bytes: the root leaf takes blocks 4 and 5, the anchor 6 and 7, and the
  // next free block is therefore 8.
  ASSERT_EQ(f.size(), 4096u);
  EXPECT_EQ(f[0], 2);
  // Building the string from a pointer stops at the first zero byte, so only the stored text is
  // compared, not what follows it.
  EXPECT_EQ(std::string(f.data() + 4), "t") << "the table name as the table was named";
  EXPECT_EQ(U16(f, 20), 2);
  EXPECT_EQ(U16(f, 22), 1024);
  EXPECT_EQ(f[24], 1);
  EXPECT_EQ(f[25], 48);
  EXPECT_EQ(f[28], 1);
  EXPECT_EQ(U32(f, 32), 8u) << "next free block: the file length in blocks";
  EXPECT_EQ(U32(f, 512 + 32), 6u) << "anchor block";
  EXPECT_EQ(std::string(f.data() + 512 + 32 + 4), "NAME") << "names are stored upper case";
  EXPECT_EQ(f[512 + 32 + 19], 2);
  EXPECT_EQ(f[512 + 32 + 20], 'C');
  EXPECT_EQ(U32(f, 6 * 512), 4u) << "root at block 4";
  EXPECT_EQ(f[6 * 512 + 8], 0x10);
  EXPECT_EQ(U16(f, 6 * 512 + 12), 10);
  // The 1012 is the 1024-byte node less its 8-byte head and the 4-byte pointer behind the last
  // entry.
  EXPECT_EQ(U16(f, 6 * 512 + 14), 63);  // 1012 div 16
  // The record number's 4 bytes and the key's 10 make 14, rounded up to a multiple of 4.
  EXPECT_EQ(U16(f, 6 * 512 + 18), 16);
  EXPECT_EQ(U32(f, 4 * 512), 0u) << "the root leaf is empty";
  EXPECT_TRUE(CheckIndexFile(ResolvedName(dir_.File("t.mdx"))).ok);
}

// An 8-character key makes a 12-byte entry, and 1012 div 12 is 84, so the 85th key is the first
// that no longer fits one leaf. The tag is built over an empty table, so every key arrives through
// Append and not through the build.
TEST_F(FormatTest, EightyFifthAscendingKeySplitsTheRootLeafFortyTwoToFortyThree) {
  CreateTable("t.dbf", {{"CODE", 'C', 8}});
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"CODE", "CODE", "", false, false}}, ""));
  FileMode = 0x22;
  ASSERT_TRUE(SetIndexTo(""));
  for (int i = 0; i < 85; ++i) {
    char code[9];
    // Zero padding makes text order equal to counting order; 8 characters and the final zero fill
    // the buffer exactly.
    std::snprintf(code, sizeof code, "K%07d", i);
    SetRecordTexts({code});
    Append();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
  }
  CloseAll();
  const std::string f = Mdx("t.mdx");
  const uint32_t root = U32(f, 6 * 512);
  EXPECT_EQ(U32(f, root * 512), 1u) << "one entry in the new root";
  // The root's only entry leads to the left leaf; the right leaf hangs on the pointer that follows
  // the last entry, 12 bytes further on.
  const uint32_t left = U32(f, root * 512 + 8), right = U32(f, root * 512 + 8 + 12);
  EXPECT_EQ(U32(f, left * 512), 42u);
  EXPECT_EQ(U32(f, right * 512), 43u);
  EXPECT_EQ(f.substr(root * 512 + 12, 8), "K0000041") << "the left leaf's greatest key";
  EXPECT_EQ(U32(f, 32), f.size() / 512);
  const IndexCheck check = CheckIndexFile(ResolvedName(dir_.File("t.mdx")));
  EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
  EXPECT_EQ(check.tags[0].entries.size(), 85u);
}

// Only ABC in record 3 and ABD in record 7 pass the FOR condition. Their entries need 4 + 3 bytes
// and are padded with a zero to 8.
TEST_F(FormatTest, LeafEntriesCarryRecordNumberKeyAndPadding) {
  MakeTable("t.dbf", {{"K", 'C', 3}},
            {{"ZZZ"}, {"ZZZ"}, {"ABC"}, {"ZZZ"}, {"ZZZ"}, {"ZZZ"}, {"ABD"}});
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"K", "K", "K < \"B\"", false, false}}, ""));
  CloseAll();
  const std::string f = Mdx("t.mdx");
  const std::string leaf = f.substr(U32(f, 6 * 512) * 512, 1024);
  EXPECT_EQ(U32(leaf, 0), 2u);
  EXPECT_EQ(leaf.substr(8, 8), std::string("\x03\0\0\0ABC\0", 8));
  EXPECT_EQ(leaf.substr(16, 8), std::string("\x07\0\0\0ABD\0", 8));
  // Two entries of 8 bytes behind the 8-byte head end at 24, where a leaf has 0 in place of a last
  // child.
  EXPECT_EQ(U32(leaf, 24), 0u);
  // Byte 245 tells that the tag has a FOR text, byte 246 that a key got in; the second stays 0
  // when no record qualifies.
  EXPECT_EQ(f[6 * 512 + 245], 1);
  EXPECT_EQ(f[6 * 512 + 246], 1);
  EXPECT_EQ(std::string(f.data() + 6 * 512 + 762), "K < \"B\"");
}

TEST_F(FormatTest, NumbersOrderAscendingAndDescending) {
  MakeTable("t.dbf", {{"X", 'N', 6, 2}}, {{"10"}, {"-5"}, {"0.5"}, {"0"}, {"1"}});
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"UP", "X", "", false, false}, {"DOWN", "X", "", true, false}}, ""));
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{2, 4, 3, 5, 1}));
  Set_Order_To(2);
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{1, 5, 3, 4, 2}));
  // Two tags exist, so 3 is past the last one, and -1 lies below 0, which is still valid as record
  // order.
  Set_Order_To(3);
  EXPECT_EQ(LastError, ErrorCode::InvalidParameter);
  Set_Order_To(-1);
  EXPECT_EQ(LastError, ErrorCode::InvalidParameter);
}

TEST_F(FormatTest, SameNameKeepsTheSecondAndTheFortyEighthTagIsRefused) {
  MakeTable("t.dbf", {{"A", 'C', 4}}, {{"x"}});
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"A", "A", "", false, false}, {"A", "UPPER(A)", "", true, true}}, ""));
  vcl::TStringList lines;
  ReadTagList(lines, "t");
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[0], "A,T,T,UPPER(A)");
  EXPECT_EQ(lines[1], "");

  std::vector<TagDefinition> many;
  for (int i = 1; i <= 48; ++i) many.push_back({"T" + std::to_string(i), "A", "", false, false});
  // The call fails as a whole, yet the file holds 47 valid tags afterwards.
  EXPECT_FALSE(MakeIndex(many, ""));
  EXPECT_EQ(LastError, ErrorCode::InvalidParameter);
  CloseAll();
  const IndexCheck check = CheckIndexFile(ResolvedName(dir_.File("t.mdx")));
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.tags.size(), 47u);
}

}  // namespace
}  // namespace vorel::test

namespace vorel::test {
namespace {

TEST_F(FormatTest, ReplaceWithoutKeyChangeWritesNoNode) {
  MakeTable("t.dbf", {{"K", 'C', 4}, {"X", 'C', 4}}, {{"AAAA", "1"}, {"BBBB", "2"}});
  Use("t.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"K", "K", "", false, false}}, ""));
  ASSERT_TRUE(SetIndexTo(""));
  const auto writesOfReplace = [](const std::vector<std::string>& texts) {
    // The millionth write is never reached, so nothing fails and the object only counts the writes
    // made while it lives.
    platform::FileCallFailure counter(platform::FileCall::Write, 1000000, EIO);
    SetRecordTexts(texts);
    Replace();
    return counter.Calls();
  };
  GO(1);
  const uint32_t unchanged = writesOfReplace({"AAAA", "9"});
  // SetRecordTexts edits the current record, so the position is set again before the second
  // replacement. CCCC moves record 1 behind BBBB, which gives the order 2, 1.
  GO(1);
  const uint32_t changed = writesOfReplace({"CCCC", "9"});
  EXPECT_GT(changed, unchanged);
  EXPECT_LE(unchanged, 1u) << "only the record itself";
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{2, 1}));
}

}  // namespace
}  // namespace vorel::test
