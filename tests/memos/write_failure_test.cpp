// A write that fails part way (the file may not grow past a limit, as on a full disk) leaves
// every earlier memo readable and the file usable. The limit is the process's file-size limit,
// so every write that extends the memo file fails once it reaches it.
#include <sys/resource.h>

#include <csignal>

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
  // would end, in steps; after each, every memo in texts_ must still read back.
  template <typename Write>
  void FailEveryStep(size_t bytesWritten, Write write) {
    const size_t start = MemoBytes().size();
    for (size_t limit = start; limit < start + bytesWritten; limit += 61) {
      SCOPED_TRACE(limit - start);
      int32_t block;
      {
        FileSizeLimit limited(limit);
        block = write();
      }
      EXPECT_EQ(block, 0);
      EXPECT_NE(LastError, 0);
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
    FailEveryStep(big.size() + 1024, [&] { return AddMemo(big); });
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

}  // namespace
}  // namespace vorel::test
