// A write that fails part way leaves every earlier memo readable and the file usable: writes and
// syncs failing at the Nth call (the platform's file-call failure), and files that may not grow
// past a limit (the process's file-size limit, as on a full disk: short writes).
#include <sys/resource.h>

#include <cerrno>
#include <csignal>

#include "platform/file_syscalls.h"
#include "tests/memos/memo_fixture.h"

namespace vorel::test {
namespace {

// Limits the size of files this process writes while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

class WriteFailureTest : public MemoTest {
 protected:
  // Runs write with the file limited to every size from the current one up to where the write
  // fits, in steps; after each, every memo in texts_ must still read back, and with keepsLength
  // a failed write leaves the file as long as it was.
  template <typename Write>
  void FailEveryStep(size_t bytesWritten, Write write, bool keepsLength = false) {
    const size_t start = MemoBytes().size();
    for (size_t limit = start; limit < start + bytesWritten; limit += 61) {
      SCOPED_TRACE(limit - start);
      int32_t block;
      {
        FileSizeLimit limited(limit);
        block = write();
      }
      if (block != 0 && LastError == 0) break;  // the write fits
      EXPECT_EQ(block, 0);
      EXPECT_NE(LastError, 0);
      // At most the padding to a whole block remains.
      if (keepsLength) {
        EXPECT_LE(MemoBytes().size(), start + 512);
      }
      for (int32_t r = 1; r <= RecCount(); ++r)
        ASSERT_EQ(NoteText(r), texts_[static_cast<size_t>(r - 1)]) << "record " << r;
    }
  }
  std::vector<std::string> texts_;
};

TEST_F(WriteFailureTest, FailedAddsAndReplacementsLeaveEarlierMemosReadable) {
  for (uint8_t type : {uint8_t{0x8B}, uint8_t{0x83}, uint8_t{0xF5}}) {
    SCOPED_TRACE(int{type});
    CreateNotes(type, 512);
    texts_ = {"first", std::string(1200, 's'), "third"};
    for (const std::string& text : texts_) AppendNote("r", text);
    // The file does not end on a block boundary (another program may leave it so).
    std::string bytes = MemoBytes();
    WriteFileBytes(MemoPath(), bytes + "xyz");

    const std::string big(1500, 'b');
    FailEveryStep(
        big.size() + 1024, [&] { return AddMemo(big); }, true);
    FailEveryStep(big.size() + 1024, [&] {
      GO(2);
      const int32_t block = CreateBlobDescriptor(false, TypedInt(2), BlobMode::Write);
      std::string data = big;
      const bool written = WriteBlobStream(data.data(), static_cast<int32_t>(data.size())) ==
                           static_cast<int32_t>(data.size());
      const uint16_t writeError = LastError;
      DestroyBlobDescriptor();
      if (LastError == 0) LastError = writeError;
      return written && LastError == 0 ? block : 0;
    });
    // Afterwards writing works again, after everything that was there.
    const int32_t added = AddMemo(big);
    ASSERT_GT(added, 0) << LastErrorMsg;
    EXPECT_EQ(MemoText(added), big);
    for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(NoteText(r), texts_[size_t(r - 1)]);
    CloseArea();
  }
}

class InjectedFailureTest : public MemoTest {
 protected:
  // A replacement of record n's memo by a stream of announced size; false when it failed.
  bool TryReplacement(int32_t n, std::string text) {
    GO(n);
    const int32_t block = CreateBlobDescriptor(false, TypedInt(2), BlobMode::Write,
                                               static_cast<int32_t>(text.size()));
    if (block == 0) return false;
    const bool written = WriteBlobStream(text.data(), static_cast<int32_t>(text.size())) ==
                         static_cast<int32_t>(text.size());
    DestroyBlobDescriptor();
    return written && LastError == 0;
  }
  void ExpectEveryMemo(const std::vector<std::string>& texts) {
    for (int32_t r = 1; r <= static_cast<int32_t>(texts.size()); ++r)
      ASSERT_EQ(NoteText(r), texts[size_t(r - 1)]) << "record " << r;
  }
};

TEST_F(InjectedFailureTest, EveryFailingWriteOfAnAddOrReplaceKeepsEarlierMemos) {
  CreateNotes(0x8B);
  std::vector<std::string> texts = {"one", std::string(1500, 't'), std::string(700, 'h')};
  for (const std::string& text : texts) AppendNote("r", text);
  ReplaceNote(2, std::string(3000, 'T'));  // its old run of 3 blocks is free once settled
  texts[1] = std::string(3000, 'T');
  AddMemo("settles");

  const std::string big(900, 'b');  // fits the free run of 2 blocks: writes inside the file
  int failures = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    bool reached;
    {
      platform::FileCallFailure fault(platform::FileCall::Write, n, EIO);
      const bool replaced = TryReplacement(3, big);
      reached = fault.Failures() != 0;
      EXPECT_EQ(replaced, !reached) << LastErrorMsg;
    }
    if (!reached) break;
    ++failures;
    GO(3);  // the typed record is read again: the record still names the old memo
    ExpectEveryMemo(texts);
    {
      platform::FileCallFailure fault(platform::FileCall::Write, n, EIO);
      const bool added = AddMemo(big) != 0;
      EXPECT_EQ(added, fault.Failures() == 0) << LastErrorMsg;
    }
    ExpectEveryMemo(texts);
  }
  EXPECT_GE(failures, 3);
  // A memo is synced only as records are (FlushAfterWrite); a failed sync fails the add and
  // leaves the file as it was.
  {
    platform::FileCallFailure fault(platform::FileCall::Sync, 1, EIO);
    EXPECT_NE(AddMemo("unsynced"), 0);
    EXPECT_EQ(fault.Calls(), 0u);
  }
  FlushAfterWrite = true;
  const std::string before = MemoBytes();
  {
    platform::FileCallFailure fault(platform::FileCall::Sync, 1, EIO);
    EXPECT_EQ(AddMemo(big), 0);
    EXPECT_NE(LastError, 0);
    EXPECT_EQ(fault.Calls(), 1u);
  }
  FlushAfterWrite = false;
  EXPECT_EQ(MemoBytes(), before);
  ExpectEveryMemo(texts);
  // A record write that fails leaves the record naming its old memo, which stays readable.
  StoreReplacement(3, big);
  {
    platform::FileCallFailure fault(platform::FileCall::Write, 1, EIO);
    Replace();
    EXPECT_NE(LastError, 0);
  }
  AddMemo("settles again");
  ExpectEveryMemo(texts);
  ReplaceNote(3, big);
  texts[2] = big;
  ExpectEveryMemo(texts);
}

}  // namespace
}  // namespace vorel::test
