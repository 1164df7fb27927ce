// The three memo kinds: what is stored on disk, what reads back, opening and closing with the
// table, and the empty memo in the record.
#include "tests/memos/memo_fixture.h"

namespace vorel::test {
namespace {

using MemoFormatTest = MemoTest;

struct KindCase {
  uint8_t type;
  uint16_t blockSize;
};
// dBASE III appears with 512 alone, because its block size is fixed; the other kinds take theirs
// from the header.
constexpr KindCase kKinds[] = {{0x83, 512}, {0x8B, 512}, {0x8B, 1024}, {0xF5, 64}, {0xF5, 512}};

TEST_F(MemoFormatTest, EveryKindReadsBackWhatItStores) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.type} << " " << std::dec << c.blockSize);
    CreateNotes(c.type, c.blockSize);
    // The texts cover a part of a block, several blocks, a block filled exactly by text and 8-byte
    // header, and a line break inside the text.
    const std::string texts[] = {"short", std::string(5000, 'x') + "end",
                                 std::string(c.blockSize - 8, 'k'), "line one\r\nline two"};
    std::vector<int32_t> blocks;
    for (const std::string& text : texts) blocks.push_back(AppendNote("t", text));
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_GT(blocks[i], 0);
      EXPECT_EQ(NoteText(static_cast<int32_t>(i + 1)), texts[i]);
    }
    CloseArea();
    // Opening the table again shows that the memo comes back from the files and not from state
    // kept by the open table.
    Use("notes");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(NoteText(2), texts[1]);
    CloseArea();
  }
}

TEST_F(MemoFormatTest, StoredFormOfEachKind) {
  // dBASE III: headerless text and two end marks, starting at block 1 over the trailing 0x1A.
  CreateNotes(0x83);
  EXPECT_EQ(AppendNote("a", "hello"), 1);
  std::string bytes = MemoBytes();
  EXPECT_EQ(bytes.substr(512, 7), "hello\x1A\x1A");
  // The 5 bytes of text and 2 end marks are padded to a whole block, so the file is two blocks
  // long and the next free block is 2.
  EXPECT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(Le32At(bytes, 0), 2u);
  CloseArea();

  // dBASE IV: FF FF 08 00 and the total length; the header's next free block follows.
  CreateNotes(0x8B);
  EXPECT_EQ(AppendNote("a", "hello"), 1);
  bytes = MemoBytes();
  EXPECT_EQ(bytes.substr(512, 4), std::string("\xFF\xFF\x08\x00", 4));
  // The stored length counts the 8 header bytes as well: 8 + 5 = 13.
  EXPECT_EQ(Le32At(bytes, 516), 13u);
  EXPECT_EQ(bytes.substr(520, 5), "hello");
  EXPECT_EQ(Le32At(bytes, 0), 2u);
  CloseArea();

  // FPT: big-endian type 1 and data length; the first memo follows the 512-byte header.
  CreateNotes(0xF5, 64);
  // Blocks are counted from the start of the file, so the 512-byte header takes blocks 0 to 7 and
  // the first memo gets 512 / 64 = 8.
  EXPECT_EQ(AppendNote("a", "hello"), 8);
  bytes = MemoBytes();
  EXPECT_EQ(Be32At(bytes, 512), 1u);
  // Unlike dBASE IV, the length here leaves out the 8 header bytes.
  EXPECT_EQ(Be32At(bytes, 516), 5u);
  EXPECT_EQ(bytes.substr(520, 5), "hello");
  // Header and text take 13 bytes, which fit in one block of 64, so the next free block is 9.
  EXPECT_EQ(Be32At(bytes, 0), 9u);
  CloseArea();
}

TEST_F(MemoFormatTest, OnlyAFreshDbase3FileHasItsEndMarkOverwritten) {
  CreateNotes(0x83);
  CloseArea();
  // The file is now 513 bytes long and its last byte is not the 0x1A of a fresh file. Block 1
  // therefore counts as taken and the new memo goes to block 2.
  WriteFileBytes(MemoPath(), MemoBytes().substr(0, 512) + "x");  // another program's memo
  Use("notes EXCLUSIVE");
  EXPECT_EQ(AddMemo("ours"), 2);
  EXPECT_EQ(MemoBytes()[512], 'x');
  EXPECT_EQ(MemoText(2), "ours");
}

TEST_F(MemoFormatTest, AMemoOfExactlyKBlocksTakesKBlocks) {
  CreateNotes(0x8B);
  // The text is 1016 bytes, and with the 8-byte header exactly 1024. Rounding up one block too far
  // would put the next memo at 4 instead of 3.
  const int32_t first = AppendNote("a", std::string(2 * 512 - 8, 'a'));  // exactly two blocks
  const int32_t second = AppendNote("b", "next");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 3);
  EXPECT_EQ(ReadGroupHeader(first), 2u);
  EXPECT_EQ(NoteText(1), std::string(1016, 'a'));
  EXPECT_EQ(NoteText(2), "next");
}

TEST_F(MemoFormatTest, EmptyMemoIsStoredAsBlanks) {
  CreateNotes(0x8B);
  AppendNote("none", "");
  AppendNote("some", "text");
  CloseArea();
  const std::string table = ReadFileBytes(dir_.File("notes.dbf"));
  // The table header is 32 bytes, 32 for each of the two fields and one closing byte, 97 in all.
  const size_t headerLength = 32 + 2 * 32 + 1;
  // A record is 21 bytes: the deletion mark, 10 for the title and 10 for the memo field, which so
  // starts at offset 11. A block number is stored there as right-aligned digits.
  EXPECT_EQ(table.substr(headerLength + 11, 10), std::string(10, ' '));
  EXPECT_EQ(table.substr(headerLength + 21 + 11, 10), "         1");
}

TEST_F(MemoFormatTest, BlockSizeComesFromTheHeader) {
  struct Case {
    uint8_t type;
    size_t offset;
    uint16_t stored;
    bool bigEndian;
    uint16_t expected;
  };
  // A stored 0 falls back to 512, and dBASE III ignores the stored 64 altogether.
  const Case cases[] = {{0x8B, 20, 0, false, 512},
                        {0x8B, 20, 1024, false, 1024},
                        {0xF5, 6, 0, true, 512},
                        {0xF5, 6, 32, true, 32},
                        {0x83, 20, 64, false, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.type} << " " << c.stored);
    CreateNotes(c.type);
    CloseArea();
    std::string bytes = MemoBytes();
    // Writes the two bytes in the order of the kind: 1024 is 0x0400, so the little-endian header
    // gets 00 and then 04.
    bytes[c.offset] = static_cast<char>(c.bigEndian ? c.stored >> 8 : c.stored & 0xFF);
    bytes[c.offset + 1] = static_cast<char>(c.bigEndian ? c.stored & 0xFF : c.stored >> 8);
    WriteFileBytes(MemoPath(), bytes);
    Use("notes");
    ASSERT_EQ(LastError, 0);
    EXPECT_EQ(static_cast<MemoFileRecord*>(CurrentWorkArea()->memoFile.get())->blockSize,
              c.expected);
    CloseArea();
  }
}

TEST_F(MemoFormatTest, OpeningReportsAMissingMemoFileAndClosingReleasesIt) {
  CreateNotes(0x8B);
  ASSERT_TRUE(CurrentWorkArea()->memoFile);
  CloseArea();
  ASSERT_EQ(platform::DeleteFile(MemoPath()), 0);
  Use("notes");
  EXPECT_EQ(LastError, platform::DosError::FileNotFound);
  // The failed open must not leave a half-open table behind in the work area.
  EXPECT_EQ(CurrentWorkArea(), nullptr);
}

TEST_F(MemoFormatTest, CommandsWithoutAMemoFileReport) {
  // The two failures are told apart: first no table is open, then one is open that has no memo
  // file.
  EXPECT_EQ(AddMemo("x"), 0);
  EXPECT_EQ(LastError, ErrorCode::NoDatabaseInUse);
  CreateMovieTable();
  Use("movie");
  EXPECT_EQ(AddMemo("x"), 0);
  EXPECT_EQ(LastError, ErrorCode::InvalidMemoOperation);
  EXPECT_EQ(CreateBlobDescriptor(false, 1, BlobMode::Read), 0);
  EXPECT_EQ(LastError, ErrorCode::InvalidMemoOperation);
}

}  // namespace
}  // namespace vorel::test
