// Copying memos between tables, packing a memo file, and the memo pad between two writers.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/memos/memo_fixture.h"

namespace vorel::test {
namespace {

using PackCopyTest = MemoTest;

TEST_F(PackCopyTest, PackKeepsOnlyNamedMemosInRecordOrder) {
  CreateNotes(0x8B);
  // Counting 8 header bytes, the first three memos take 2, 1 and 4 blocks: 908 bytes round up to
  // 1024, 11 to 512 and 2008 to 2048.
  AppendNote("a", std::string(900, 'a'));
  AppendNote("b", "bee");
  AppendNote("c", std::string(2000, 'c'));
  AddMemo("orphan nobody names");
  // The new text needs 1208 bytes and so 3 blocks.
  ReplaceNote(2, std::string(1200, 'B'));  // the old memo of record 2 becomes garbage
  const size_t before = MemoBytes().size();
  PackMemofile();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  const std::string bytes = MemoBytes();
  EXPECT_LT(bytes.size(), before);
  // One header block and the 2, 3 and 4 blocks of the named memos make 10, which is also the next
  // free block. The orphan and the replaced memo are gone.
  EXPECT_EQ(bytes.size(), (1 + 2 + 3 + 4) * 512u);
  EXPECT_EQ(Le32At(bytes, 0), 10u);
  // Each memo starts where the one before it ends: 1, then 1 + 2 = 3, then 3 + 3 = 6. The records
  // must be rewritten to name these blocks.
  const int32_t expected[] = {1, 3, 6};
  const std::string texts[] = {std::string(900, 'a'), std::string(1200, 'B'),
                               std::string(2000, 'c')};
  for (int32_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(NoteText(r), texts[r - 1]);
    EXPECT_EQ(TypedInt(2), expected[r - 1]);
  }
  // The pack must not leave its working file behind.
  EXPECT_FALSE(platform::FileExists(MemoPath() + ".pack"));
  CloseArea();
  Use("notes");
  EXPECT_EQ(NoteText(3), texts[2]);
}

TEST_F(PackCopyTest, PackNeedsExclusiveUse) {
  // Opened shared, so the pack has to refuse before it changes a byte.
  CreateNotes(0x8B, 512, false);
  AppendNote("a", "text");
  const std::string before = MemoBytes();
  PackMemofile();
  EXPECT_EQ(LastError, ErrorCode::ExclusiveUseRequired);
  EXPECT_EQ(MemoBytes(), before);
}

TEST_F(PackCopyTest, PackStopsOnADamagedMemoAndLeavesTheFileAlone) {
  CreateNotes(0x8B);
  AppendNote("a", "good");
  AppendNote("b", "bad");
  GO(2);
  // Record 1 is sound and record 2 is not, so the pack fails after it has already handled a good
  // memo. Even then the original file must stay as it was.
  SetTypedInt(2, 99);  // past the end of the file
  Replace();
  const std::string before = MemoBytes();
  PackMemofile();
  EXPECT_EQ(LastError, ErrorCode::InvalidMemoAddress);
  EXPECT_NE(LastErrorMsg.find("Memo block # 99 Record # 2 [PackMemo]"), std::string::npos);
  EXPECT_EQ(MemoBytes(), before);
  EXPECT_EQ(NoteText(1), "good");
  EXPECT_FALSE(platform::FileExists(MemoPath() + ".pack"));
}

TEST_F(PackCopyTest, CopyMemoBetweenKinds) {
  // A headerless dBASE III source copied to an FPT destination gets an FPT block header.
  CreateNotes(0x83);
  CloseArea();
  // Puts a memo with no header, only text and end marks, at block 1 right after the 512-byte
  // header.
  WriteFileBytes(MemoPath(), MemoBytes().substr(0, 512) + "their text\x1A\x1A");
  Use("notes EXCLUSIVE");
  ASSERT_EQ(LastError, 0);
  // The new settings shape the memo file of the second table only; the source is already open in
  // work area 1 and stays dBASE III.
  DefaultMemoType = 0xF5;
  MemoBlockSize = 64;
  CreateTable("copy.dbf", {{"notes", 'M', 10}});
  Select(2);
  Use("copy EXCLUSIVE");
  ASSERT_EQ(LastError, 0);
  // Copies block 1 of work area 1 into the current area, 2. The first free block there is 512 / 64
  // = 8.
  const int32_t copied = CopyMemo(1, 1, false);
  ASSERT_EQ(copied, 8) << LastErrorMsg;
  const std::string fpt = ReadFileBytes(dir_.File("copy.fpt"));
  EXPECT_EQ(Be32At(fpt, 512), 1u);
  EXPECT_EQ(Be32At(fpt, 516), 10u);
  EXPECT_EQ(MemoText(copied), "their text");
  // Placed mode keeps the source's block number where the destination has room for it.
  EXPECT_EQ(CopyMemo(1, 20, true), 0);  // nothing at block 20 of the source
  EXPECT_EQ(LastError, ErrorCode::InvalidMemoAddress);
  // The first copy took 8 + 10 = 18 bytes, one block of 64, so the appended one lands at 9.
  EXPECT_EQ(CopyMemo(1, 1, true), 9);  // block 1 lies in the destination's header: appended
  // Block 0 means no memo: the copy answers 0 as well, and that is not an error.
  EXPECT_EQ(CopyMemo(1, 0, false), 0);
  EXPECT_EQ(LastError, 0);
}

// A dBASE III memo ends at its 0x1A bytes: one whose bytes hold an end of it (a 0x1A pair, a lone
// 0x1A with zeros after it to the block's end, a 0x1A at its end) is refused, the file left as it
// was, rather than stored to read back cut; a lone 0x1A among other bytes is stored.
TEST_F(PackCopyTest, ADbase3MemoThatWouldReadBackCutIsRefused) {
  CreateNotes(0x83);
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  const std::string before = MemoBytes();
  for (const std::string& bytes :
       {std::string("image\x1A\x1Arest"),
        std::string("image\x1A") + std::string(600, '\0') + "rest", std::string("image\x1A")}) {
    EXPECT_EQ(AddMemoBytes(bytes), 0);
    EXPECT_EQ(LastError, ErrorCode::MemoWriteError);
    EXPECT_EQ(MemoBytes(), before);
  }
  const std::string lone = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";
  const int32_t block = AddMemoBytes(lone);
  ASSERT_NE(block, 0) << LastErrorMsg;
  EXPECT_EQ(MemoText(block), lone);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(PackCopyTest, APadHeldBrieflyByAnotherProgramIsWaitedFor) {
  CreateNotes(0x8B, 512, false);
  AppendNote("a", "first");
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  const std::string memo = MemoPath();
  const pid_t holder = ::fork();
  if (holder == 0) {
    platform::PlatformFile file;
    const bool locked =
        file.Open(memo, {platform::Access::ReadWrite, platform::Share::DenyNone}) == 0 &&
        file.Lock(10, 1) == 0;
    const char byte = 1;
    if (!locked || ::write(held[1], &byte, 1) != 1) ::_exit(1);
    ::usleep(400 * 1000);
    ::_exit(file.Unlock(10, 1) == 0 ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  ASSERT_EQ(RetryCount, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AddMemo("second"), 2) << LastErrorMsg;
  EXPECT_EQ(LastError, 0);
  EXPECT_GE(SecondsSince(start), 0.2) << "the holder had the pad";
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(MemoText(2), "second");
  ::close(held[0]);
  ::close(held[1]);
}

TEST_F(PackCopyTest, APadHeldLongerThanTheWaitStopsTheWrite) {
  CreateNotes(0x8B, 512, false);
  AppendNote("a", "first");
  platform::PlatformFile other;
  ASSERT_EQ(other.Open(MemoPath(), {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
  ASSERT_EQ(other.Lock(10, 1), 0);
  const std::string before = MemoBytes();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AddMemo("second"), 0);
  EXPECT_EQ(LastError, ErrorCode::CannotLockMemo);
  const double waited = SecondsSince(start);
  EXPECT_GE(waited, 1.5) << "about two seconds, whatever RetryCount says";
  EXPECT_LT(waited, 4.0);
  EXPECT_EQ(CreateBlobDescriptor(false, 0, BlobMode::Write), 0);
  EXPECT_EQ(LastError, ErrorCode::CannotLockMemo);
  EXPECT_EQ(MemoBytes(), before);
  other.Unlock(10, 1);
  EXPECT_EQ(AddMemo("second"), 2);
  // The pad is held from a stream's creation to its destruction.
  ASSERT_GT(CreateBlobDescriptor(false, 0, BlobMode::Write), 0);
  EXPECT_EQ(other.Lock(10, 1), platform::DosError::LockViolation);
  DestroyBlobDescriptor();
  EXPECT_EQ(other.Lock(10, 1), 0);
  other.Unlock(10, 1);
}

TEST_F(PackCopyTest, TwoWorkAreasSharingTheFileNeverOverlap) {
  CreateNotes(0x8B, 512, false);
  AppendNote("a", "first");
  Select(2);
  Use("notes ALIAS OTHER");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  std::vector<std::pair<int, int32_t>> added;  // work area, block
  for (int i = 0; i < 20; ++i) {
    const int area = 1 + i % 2;
    // Every third memo takes 2 or 3 blocks and the others one, while the areas take turns. An area
    // that relied on its own old idea of the next free block would write over the other's memo.
    Select(area);
    const int32_t block = i % 3 == 0 ? AddMemo(std::string(700 + 37 * i, char('a' + i)))
                                     : AddMemo(std::string(10 + i, char('a' + i)));
    ASSERT_GT(block, 0) << LastErrorMsg;
    added.emplace_back(area, block);
  }
  for (size_t i = 0; i < added.size(); ++i) {
    // 3 minus the area swaps 1 and 2, so each memo is read by the area that did not write it.
    Select(3 - added[i].first);  // read through the other work area
    const std::string expected =
        i % 3 == 0 ? std::string(700 + 37 * i, char('a' + i)) : std::string(10 + i, char('a' + i));
    EXPECT_EQ(MemoText(added[i].second), expected) << i;
  }
}

TEST_F(PackCopyTest, RecreateGivesAnEmptyMemoFile) {
  CreateNotes(0x8B);
  AppendNote("a", std::string(3000, 'a'));
  MemoHooks.RecreateMemofile();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  // What is left is shorter than one block of 512, yet the next memo goes to block 1, because
  // block 0 belongs to the header.
  EXPECT_EQ(MemoBytes().size(), 24u);
  EXPECT_EQ(AddMemo("fresh"), 1);
  EXPECT_EQ(MemoText(1), "fresh");
}

}  // namespace
}  // namespace vorel::test
