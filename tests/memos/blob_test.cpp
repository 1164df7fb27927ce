// BLOB descriptors: reading and writing one memo as a byte stream.
#include "platform/codepage.h"
#include "tests/memos/memo_fixture.h"

namespace vorel::test {
namespace {

// Streams memos through blob descriptors and compares the results with the raw memo file and with
// MemoText. A descriptor is created for reading or writing, used by the read, write and seek
// calls, and then destroyed; for a write, the destroy completes the memo, so its bytes are checked
// only afterwards. The calls name no descriptor because it belongs to the current area's memo
// file, one at a time. Types 0x8B and 0xF5 put an 8-byte header before the text, while 0x83 has
// none, ends the text with 0x1A and answers block numbers negated.
class BlobTest : public MemoTest {
 protected:
  // Writes bytes through a fresh write descriptor in pieces; answers the new block.
  int32_t WriteStream(const std::vector<std::string>& pieces, int32_t size = 0,
                      bool translate = false) {
    const int32_t block = CreateBlobDescriptor(translate, 0, BlobMode::Write, size);
    EXPECT_NE(block, 0) << LastErrorMsg;
    // Each piece is copied because the stream call takes a writable buffer; the caller's strings
    // stay as they were.
    for (std::string piece : pieces)
      WriteBlobStream(piece.data(), static_cast<int32_t>(piece.size()));
    DestroyBlobDescriptor();
    EXPECT_EQ(LastError, 0) << LastErrorMsg;
    // Headerless memos answer a negative number, but MemoText and file offsets need the plain
    // block.
    return block < 0 ? -block : block;
  }
};

TEST_F(BlobTest, ReadsComeInPiecesUpToTheLength) {
  CreateNotes(0x8B);
  const int32_t block = AddMemo(std::string(1000, 'r'));
  ASSERT_EQ(CreateBlobDescriptor(false, block, BlobMode::Read), block);
  char buffer[512];
  // The 1000 bytes come as 512 and 488, and a read at the end gives 0 rather than an error.
  // Seeking -10 from origin 2, the end, lands on 990.
  EXPECT_EQ(ReadBlobStream(buffer, 512), 512);
  EXPECT_EQ(ReadBlobStream(buffer, 512), 488);
  EXPECT_EQ(ReadBlobStream(buffer, 512), 0);
  EXPECT_EQ(SeekBlobStream(-10, 2), 990);
  EXPECT_EQ(ReadBlobStream(buffer, 512), 10);
  DestroyBlobDescriptor();
}

TEST_F(BlobTest, HeaderlessMemosEndAtTheirEndMark) {
  CreateNotes(0x83);
  CloseArea();
  // Block 1 starts right after the 512-byte header. The bytes behind the mark must never count as
  // part of the memo.
  std::string bytes = MemoBytes().substr(0, 512) + std::string(700, 'h') + "\x1A" + "rest";
  WriteFileBytes(MemoPath(), bytes);
  Use("notes EXCLUSIVE");
  ASSERT_EQ(CreateBlobDescriptor(false, 1, BlobMode::Read), -1);
  // The length is stored nowhere, so a seek to the end has to find the mark; 700 leaves the mark
  // itself out.
  EXPECT_EQ(SeekBlobStream(0, 2), 700);
  EXPECT_EQ(SeekBlobStream(0, 1), 700);
  EXPECT_EQ(SeekBlobStream(0, 0), 0);
  std::string read(1000, '\0');
  EXPECT_EQ(ReadBlobStream(read.data(), 600), 600);
  EXPECT_EQ(ReadBlobStream(read.data() + 600, 400), 100);
  EXPECT_EQ(read.substr(0, 700), std::string(700, 'h'));
  DestroyBlobDescriptor();

  // A fresh descriptor learns the length by reading up to the mark.
  ASSERT_EQ(CreateBlobDescriptor(false, 1, BlobMode::Read), -1);
  EXPECT_EQ(ReadBlobStream(read.data(), 1000), 700);
  EXPECT_EQ(static_cast<MemoFileRecord*>(CurrentWorkArea()->memoFile.get())->blob.length, 700);
  DestroyBlobDescriptor();
}

TEST_F(BlobTest, DestroyWritesTheBlockHeaderOfEachKind) {
  struct Case {
    uint8_t type;
    uint16_t blockSize;
    std::string header;  // the 8 bytes at the memo's first block
  };
  // The first kind stores its length low byte first and includes the header: 10 + 8 = 18, or 0x12.
  // The second stores it high byte first for the text alone, 0x0A. The explicit 8 keeps the zero
  // bytes in the string.
  const Case cases[] = {{0x8B, 512, std::string("\xFF\xFF\x08\x00\x12\0\0\0", 8)},
                        {0xF5, 64, std::string("\0\0\0\1\0\0\0\x0A", 8)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.type});
    CreateNotes(c.type, c.blockSize);
    const int32_t block = WriteStream({"0123456789"});
    const std::string bytes = MemoBytes();
    EXPECT_EQ(bytes.substr(size_t(block) * c.blockSize, 8), c.header);
    EXPECT_EQ(bytes.size() % c.blockSize, 0u);
    EXPECT_EQ(MemoText(block), "0123456789");
    CloseArea();
  }
  // dBASE III: headerless, with the end marks; the block comes back negated.
  CreateNotes(0x83);
  const int32_t block = CreateBlobDescriptor(false, 0, BlobMode::Write);
  EXPECT_EQ(block, -1);
  std::string text = "dbase three";
  WriteBlobStream(text.data(), static_cast<int32_t>(text.size()));
  DestroyBlobDescriptor();
  // Eleven characters and two end marks make the 13 bytes, with no header before them.
  EXPECT_EQ(MemoBytes().substr(512, 13), "dbase three\x1A\x1A");
}

TEST_F(BlobTest, WritesAreCutToTheAnnouncedSizeAndKeepTheHighestPosition) {
  CreateNotes(0x8B);
  ASSERT_GT(CreateBlobDescriptor(false, 0, BlobMode::Write, 5), 0);
  std::string text = "0123456789";
  // With 5 bytes announced, the write reports 5 and drops the rest. The later descriptor announces
  // no size and takes all ten.
  EXPECT_EQ(WriteBlobStream(text.data(), 10), 5);
  DestroyBlobDescriptor();
  EXPECT_EQ(MemoText(1), "01234");

  const int32_t block = CreateBlobDescriptor(false, 0, BlobMode::Write);
  EXPECT_EQ(WriteBlobStream(text.data(), 10), 10);
  EXPECT_EQ(SeekBlobStream(2, 0), 2);
  std::string ab = "ab";
  EXPECT_EQ(WriteBlobStream(ab.data(), 2), 2);
  // The second write ended at position 4, yet the end stays at 10, so the tail 456789 survives.
  EXPECT_EQ(SeekBlobStream(0, 2), 10);  // the end of a write is the highest position written
  DestroyBlobDescriptor();
  EXPECT_EQ(MemoText(block), "01ab456789");
}

TEST_F(BlobTest, AStreamWriteMovesTheNextFreeBlockPastIt) {
  for (uint8_t type : {uint8_t{0x8B}, uint8_t{0xF5}, uint8_t{0x83}}) {
    SCOPED_TRACE(int{type});
    CreateNotes(type);
    const int32_t streamed = WriteStream({std::string(1500, 's')});
    const std::string bytes = MemoBytes();
    // The header keeps its next free block high byte first for 0xF5 and low byte first for the
    // others. For 0x8B, 1500 + 8 bytes fill blocks 1 to 3, so 4 comes next.
    const uint32_t nextFree = type == 0xF5 ? Be32At(bytes, 0) : Le32At(bytes, 0);
    EXPECT_EQ(nextFree, bytes.size() / 512);
    const int32_t added = AddMemo("after");
    EXPECT_EQ(uint32_t(added), nextFree);
    EXPECT_EQ(MemoText(streamed), std::string(1500, 's'));
    CloseArea();
  }
}

TEST_F(BlobTest, TranslationIsDecidedOnTheFirstPiece) {
  platform::SelectCodePages(1252, 437);
  CreateNotes(0x8B);
  const std::string accented = "\xE9t\xE9";  // "été" in the ANSI page
  const int32_t text = WriteStream({accented}, 0, true);
  std::string oem = accented;
  platform::AnsiToOemBuffer(oem.data(), oem.size());
  // Makes sure the two code pages really differ for this text; otherwise the check below would
  // pass without any translation.
  EXPECT_NE(oem, accented);
  EXPECT_EQ(MemoText(text), oem);
  // The zero byte in the first piece makes the memo binary, so the accented second piece is stored
  // unchanged too.
  const int32_t binary = WriteStream({std::string("\0bin", 4), accented}, 0, true);
  EXPECT_EQ(MemoText(binary), std::string("\0bin", 4) + accented);

  ASSERT_EQ(CreateBlobDescriptor(true, text, BlobMode::Read), text);
  std::string back(3, '\0');
  EXPECT_EQ(ReadBlobStream(back.data(), 3), 3);
  EXPECT_EQ(back, accented);
  DestroyBlobDescriptor();
}

TEST_F(BlobTest, TransformsApplyInUnitsBothWays) {
  DefaultMemoType = 0x8B;
  CreateTable("notes.dbf", {{"title", 'C', 10}, {"notes", 'M', 10}});
  // XOR with the same value undoes itself, so one function serves as both the reading and the
  // writing hook.
  auto flip = [](char* data, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) data[i] ^= 0x5A;
  };
  UseWithHooks("notes EXCLUSIVE", nullptr, 0, flip, flip);
  ASSERT_EQ(LastError, 0);
  std::string text(1300, 'q');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  const int32_t block = WriteStream({text.substr(0, 700), text.substr(700)});
  EXPECT_EQ(MemoText(block), text);
  // The text starts 8 bytes into the block, after the header, and must be stored in its
  // transformed form.
  EXPECT_EQ(MemoBytes()[size_t(block) * 512 + 8], 'a' ^ 0x5A);
  const int32_t added = AddMemo(text);
  ASSERT_EQ(CreateBlobDescriptor(false, added, BlobMode::Read), added);
  std::string read(1300, '\0');
  // Starts the read away from the beginning: 600 is 23 * 26 + 2, so the first letter must be c. A
  // transform applied to the wrong bytes would show.
  EXPECT_EQ(SeekBlobStream(600, 0), 600);
  EXPECT_EQ(ReadBlobStream(read.data(), 700), 700);
  EXPECT_EQ(read.substr(0, 700), text.substr(600));
  DestroyBlobDescriptor();
}

}  // namespace
}  // namespace vorel::test
