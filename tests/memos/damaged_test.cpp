// Damaged memo files give the memo codes, never a crash, a hang or a read past the file; the
// fuzz entry replayed over a small corpus and deterministic mutations of it.
#include <filesystem>
#include <fstream>
#include <random>

#include "runtime/byte_coding.h"
#include "tests/memos/memo_fixture.h"
#include "tests/memos/memo_fuzz.h"

namespace vorel::test {
namespace {

using DamagedMemoTest = MemoTest;

// Builds a memo with its 8-byte header. The length is the caller's, so it can be false on purpose;
// the true one counts the header, 11 for "abc". The explicit 4 keeps the zero byte, and the resize
// makes room for the length.
std::string Dbase4Memo(const std::string& text, uint32_t totalLength) {
  std::string bytes("\xFF\xFF\x08\x00", 4);
  bytes.resize(8);
  PutLE32(bytes.data() + 4, totalLength);
  return bytes + text;
}

TEST_F(DamagedMemoTest, DamagedPlacesAndLengthsGiveTheMemoCodes) {
  struct Case {
    const char* what;
    uint8_t type;
    int32_t block;
    std::string tail;  // the file after its 512-byte header
    uint16_t code;
  };
  // Block 40 would start at byte 20480 of a tiny file. In the second case the file has 1025 bytes
  // and block 2 starts at 1024, leaving one byte, too few for a header. A length below the header
  // size and a negative block give no error.
  const Case cases[] = {
      {"block past the end", 0x8B, 40, Dbase4Memo("abc", 11), ErrorCode::InvalidMemoAddress},
      {"block at the last byte", 0x8B, 2, std::string(513, 'x'), ErrorCode::InvalidMemoAddress},
      {"length larger than the file", 0x8B, 1, Dbase4Memo("abc", 0x7FFFFF00),
       ErrorCode::InvalidMemoAddress},
      {"length below its header", 0x8B, 1, Dbase4Memo("abc", 3), 0},
      {"FPT length larger than the file", 0xF5, 1, std::string("\0\0\0\1\x7F\0\0\0abc", 11),
       ErrorCode::InvalidMemoAddress},
      {"negative block", 0x8B, -1, Dbase4Memo("abc", 11), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CreateNotes(c.type);
    CloseArea();
    std::string bytes = MemoBytes();
    bytes.resize(512, '\0');
    WriteFileBytes(MemoPath(), bytes + c.tail);
    Use("notes EXCLUSIVE");
    ASSERT_EQ(LastError, 0);
    MemoText(c.block);
    EXPECT_EQ(LastError, c.code) << LastErrorMsg;
    GetMemo(c.block);
    EXPECT_EQ(LastError, c.code);
    // The descriptor must be refused, with 0, in just the cases that have an error code.
    EXPECT_EQ(CreateBlobDescriptor(false, c.block, BlobMode::Read) == 0, c.code != 0);
    DestroyBlobDescriptor();
    // Writing still works and never lands on what the file already holds.
    const int32_t added = AddMemo("new");
    // A tail of 513 bytes ends at 1025, so the new memo may start at block 3 at the earliest.
    EXPECT_GE(uint64_t(added) * 512, 512 + c.tail.size());
    EXPECT_EQ(MemoText(added), "new");
    CloseArea();
  }
}

TEST_F(DamagedMemoTest, ALoopInTheFreeChainEndsTheWalk) {
  CreateNotes(0x8B);
  AppendNote("a", "first");
  AppendNote("b", "second");
  CloseArea();
  std::string bytes = MemoBytes();
  // Header -> 1 -> 1 ...: a free run whose link points back at itself.
  PutLE32(bytes.data(), 1);
  // Overwrites the header of the first memo, which is why only the second note is compared
  // afterwards.
  PutLE32(bytes.data() + 512, 1);
  PutLE32(bytes.data() + 516, 1);
  WriteFileBytes(MemoPath(), bytes);
  Use("notes EXCLUSIVE");
  // With its header this needs six blocks of 512 bytes, so block 1 cannot hold it and the search
  // has to follow the link. Blocks 1 and 2 are taken, hence a place from 3 on.
  const int32_t added = AddMemo(std::string(3000, 'z'));
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_GE(added, 3);
  EXPECT_EQ(NoteText(2), "second");
  EXPECT_EQ(MemoText(added), std::string(3000, 'z'));
}

TEST_F(DamagedMemoTest, AHeadlessMemoWithoutEndMarkStopsAtTheEndOfTheFile) {
  CreateNotes(0x83);
  CloseArea();
  std::string bytes = MemoBytes().substr(0, 512) + std::string(600, 'h');
  WriteFileBytes(MemoPath(), bytes);
  Use("notes EXCLUSIVE");
  EXPECT_EQ(MemoText(1), std::string(600, 'h'));
  // The mark and the word are separate literals because the a of "after" would otherwise be read
  // as another hex digit.
  WriteFileBytes(MemoPath(), bytes + "\x1A" + "after");
  EXPECT_EQ(MemoText(1), std::string(600, 'h'));
}

// What ends a headerless memo: dBASE III's 0x1A pair, a lone 0x1A with only zeros after it to
// the end of its block (a writer that ends memos with one), or the end of the file. A lone 0x1A
// before such an end is data (binary memos hold them); with none, the first 0x1A ends the memo.
// Read whole and through a blob stream.
TEST_F(DamagedMemoTest, AHeadlessMemoEndsAtItsPairOrALoneMarkBeforeZeros) {
  const std::string binary =
      std::string("\x89PNG\r\n\x1A\n", 8) + std::string("\x01\x1A\x00\x05", 4);
  const struct {
    const char* what;
    std::string tail;  // the file after its 512-byte header
    std::string memo;
  } cases[] = {
      {"pair", "text\x1A\x1A" + std::string(506, '\0') + "next\x1A\x1A", "text"},
      {"lone marks in binary data", binary + "\x1A\x1A", binary},
      {"lone mark, zeros to the block end", "text\x1A" + std::string(507, '\0') + "next\x1A",
       "text"},
      {"lone mark at the end of the file", binary + "\x1A", binary},
      {"lone mark, then other bytes only", "text\x1A" + std::string("after"), "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CreateNotes(0x83);
    CloseArea();
    WriteFileBytes(MemoPath(), MemoBytes().substr(0, 512) + c.tail);
    Use("notes EXCLUSIVE");
    EXPECT_EQ(MemoText(1), c.memo);
    ASSERT_EQ(CreateBlobDescriptor(false, 1, BlobMode::Read), -1);
    std::string read(2000, '\0');
    read.resize(static_cast<size_t>(ReadBlobStream(read.data(), 2000)));
    EXPECT_EQ(read, c.memo);
    DestroyBlobDescriptor();
    CloseArea();
  }
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(VOREL_MEMO_CORPUS))
    files.push_back(entry.path().string());
  // Directory order is unspecified, and one random sequence runs through all the files, so sorting
  // keeps each file's mutations the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(DamagedMemoTest, FuzzEntryReplaysTheCorpusAndItsMutations) {
  const std::vector<std::string> files = CorpusFiles();
  // An empty or misplaced corpus would otherwise pass without testing anything.
  ASSERT_GE(files.size(), 5u);
  // A fixed seed makes a failure repeatable; mt19937 gives the same numbers on every platform.
  std::mt19937 random(12);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string seed = ReadFileBytes(file);
    // The result is not looked at: damage that is handled badly shows as a crash or a hang.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int i = 0; i < 40; ++i) {
      std::string mutated = seed;
      for (int flips = 1 + random() % 6; flips > 0; --flips) {
        // Corpus files must not be empty, as their size is the divisor here.
        const size_t at = random() % mutated.size();
        // Half of the changes try to replace four bytes at once, enough to turn a whole length or
        // block number into another; the bound keeps that write inside the data.
        if (random() % 2 && at + 4 <= mutated.size())
          PutLE32(mutated.data() + at, static_cast<uint32_t>(random()));
        else
          mutated[at] = static_cast<char>(random());
      }
      // About one input in four is also cut short, possibly to nothing.
      if (random() % 4 == 0) mutated.resize(random() % mutated.size());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(mutated.data()), mutated.size());
    }
  }
}

}  // namespace
}  // namespace vorel::test
