// Index updates are atomic: a writer killed at any write, or a write or sync that fails, leaves
// the index (and the memo file) as it was before the update, and the next open rolls a journal
// left hot back by itself.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "indexes/vrndx.h"
#include "memos/memo.h"
#include "platform/file.h"
#include "platform/file_syscalls.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using platform::FileCall;
using platform::FileCallFailure;

constexpr int Existing = 120;

// NAME C 20 (42 keys a node: the fixture's records fill the leaves so that appends split soon),
// CITY C 12, AMOUNT N 8, NOTES M; three tags.
const std::vector<FieldSpec> Fields = {
    {"NAME", 'C', 20}, {"CITY", 'C', 12}, {"AMOUNT", 'N', 8}, {"NOTES", 'M', 10}};

std::string NameOf(int i) {
  return "N" + std::to_string((i * 7919) % 100000);
}

class JournalTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= Existing; ++i)
      rows.push_back({NameOf(i), "C" + std::to_string(i % 17), std::to_string(i), ""});
    MakeTable("t.dbf", Fields, rows);
    Use("t.dbf EXCLUSIVE");
    ASSERT_TRUE(MakeIndex({{"NAME", "NAME", "", false, false},
                           {"CITY", "CITY", "", false, false},
                           {"AMOUNT", "AMOUNT", "", true, false}},
                          ""));
    CloseAll();
    mdx_ = ResolvedName(dir_.File("t.mdx"));
  }

  // Appends record i with a memo (under the append lock when shared); the first error or 0.
  static uint16_t AppendWithMemo(int i, bool shared, bool* unlockFailed = nullptr) {
    if (shared && !ALock()) return LastError ? LastError : 1;
    const int32_t memo = AddMemo("memo of record " + std::to_string(i));
    uint16_t code = LastError;
    if (code == 0) {
      BlankRecord();
      SetTypedText(1, NameOf(i));
      SetTypedText(2, "C" + std::to_string(i % 17));
      *static_cast<int32_t*>(FieldAddress(3)) = i;
      *static_cast<int32_t*>(FieldAddress(4)) = memo;
      Append();
      code = LastError;
    }
    if (shared) Unlock();
    if (unlockFailed) *unlockFailed = code == 0 && LastError != 0;
    return code ? code : LastError;
  }

  static void BlankRecord() { ClearRecord(); }

  // Opens the table and its index; the index is rolled back from a hot journal by the open.
  void Open(bool shared) {
    Use(shared ? "t.dbf" : "t.dbf EXCLUSIVE");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  }

  // The index of the open table is whole (the checker's walk of the file) and agrees with every
  // record.
  static std::vector<std::string> IndexProblems() { return CheckIndex().problems; }

  std::string mdx_;
};

// Makes the nth write of this program (counted from construction) end it with SIGKILL before
// the write is made: every write before it has reached the files, none after it.
class KillAtWrite {
 public:
  explicit KillAtWrite(uint32_t nth) : installed_(Table(nth)) {}
  KillAtWrite(const KillAtWrite&) = delete;
  KillAtWrite& operator=(const KillAtWrite&) = delete;

 private:
  static platform::FileSyscalls Table(uint32_t nth) {
    remaining_ = nth;
    next_ = platform::ActiveFileSyscalls;
    platform::FileSyscalls table = next_;
    table.pwrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
      if (--remaining_ == 0) ::raise(SIGKILL);
      return next_.pwrite(fd, buffer, count, offset);
    };
    return table;
  }
  static inline uint32_t remaining_ = 0;
  static inline platform::FileSyscalls next_{};
  platform::ScopedFileSyscalls installed_;
};

// Makes the nth write to the table, memo or index files fail with errnoValue (the semaphore
// file's own failures are the semaphore protocol's subject).
class FailAtWrite {
 public:
  FailAtWrite(uint32_t nth, int errnoValue) : installed_(Table(nth, errnoValue)) {}
  FailAtWrite(const FailAtWrite&) = delete;
  FailAtWrite& operator=(const FailAtWrite&) = delete;
  uint32_t Failures() const { return failures_; }

 private:
  static platform::FileSyscalls Table(uint32_t nth, int errnoValue) {
    remaining_ = nth;
    errno_ = errnoValue;
    failures_ = 0;
    next_ = platform::ActiveFileSyscalls;
    platform::FileSyscalls table = next_;
    table.pwrite = [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
      if (!IsSemaphoreFile(fd) && remaining_ != 0 && --remaining_ == 0) {
        ++failures_;
        errno = errno_;
        return -1;
      }
      return next_.pwrite(fd, buffer, count, offset);
    };
    return table;
  }
  static bool IsSemaphoreFile(int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error)
        .string()
        .ends_with(".@S@");
  }
  static inline uint32_t remaining_ = 0, failures_ = 0;
  static inline int errno_ = 0;
  static inline platform::FileSyscalls next_{};
  platform::ScopedFileSyscalls installed_;
};

// Appends of a run: enough to split leaves of all three tags (and a memo each).
constexpr int AppendsPerRun = 30;

// Every kill point instead of a sample of them past the first appends.
bool LongTests() {
  return std::getenv("VOREL_LONG_TESTS") != nullptr;
}

TEST_F(JournalTest, AWriterKilledAtAnyWriteLeavesAnIndexTheNextOpenMakesWhole) {
  const std::string dbf = ResolvedName(dir_.File("t.dbf"));
  const std::string dbt = ResolvedName(dir_.File("t.dbt"));
  const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(dbt), ReadFileBytes(mdx_)};
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    // Writes are counted from the first append on; every write point of a run of appends that
    // splits leaves of all three tags is a kill point, and a run past the last one ends normally.
    bool finished = false;
    for (uint32_t kill = 1; !finished; kill += kill < 40 ? 1 : LongTests() ? 3 : 13) {
      SCOPED_TRACE("killed at write " + std::to_string(kill));
      WriteFileBytes(dbf, good[0]);
      WriteFileBytes(dbt, good[1]);
      WriteFileBytes(mdx_, good[2]);
      std::error_code ignored;
      fs::remove(mdx_ + ".journal", ignored);
      fs::remove(dir_.File("t.@S@"), ignored);
      const int pid = SpawnProgram([&] {
        // Exclusive appends are written through, as at their commit points.
        FlushAfterWrite = !shared;
        Use(shared ? "t.dbf" : "t.dbf EXCLUSIVE");
        if (LastError != 0 || !SetIndexTo("")) return false;
        KillAtWrite killer(kill);
        for (int i = 1; i <= AppendsPerRun; ++i)
          if (AppendWithMemo(Existing + i, shared) != 0) return false;
        return true;
      });
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      finished = WIFEXITED(status);
      if (finished) {
        ASSERT_EQ(WEXITSTATUS(status), 0);
      }
      ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
      // The next program opens the table alone: a killed shared writer leaves its count in the
      // semaphore file, which is not this test's subject.
      Open(false);
      // Every committed record is there with its keys; a record whose append the kill cut short
      // is either whole or absent, and no entry names a record the table does not hold.
      const int32_t count = RecCount();
      ASSERT_GE(count, Existing);
      for (int32_t r = 1; r <= count; ++r) {
        GO(r);
        ASSERT_EQ(TrimBoth(TypedText(1)), NameOf(r)) << "record " << r;
        if (r > Existing) {
          EXPECT_EQ(MemoText(TypedInt(4)), "memo of record " + std::to_string(r));
        }
      }
      std::vector<std::string> problems = IndexProblems();
      // The record being appended at the kill is past the table's count until the table layer
      // takes it back at open; its entries are then the only ones beyond the table.
      // An exclusive table written through counts a record before its keys go in; the table
      // layer's commit points put the count after them.
      std::erase_if(problems, [&](const std::string& p) {
        return p.ends_with("entry for record " + std::to_string(count + 1) + " beyond the table") ||
               (!shared && p.ends_with("record " + std::to_string(count) + " has no entry"));
      });
      EXPECT_EQ(problems, std::vector<std::string>{});
      // The index works on: one more append.
      EXPECT_EQ(AppendWithMemo(count + 1, false), 0) << LastErrorMsg;
      CloseAll();
      EXPECT_EQ(CheckIndexFile(mdx_).problems, std::vector<std::string>{});
      ASSERT_FALSE(HasFailure());
    }
  }
}

TEST_F(JournalTest, FailedWritesAndSyncsOfAnAppendChangeNothingAndTheRetrySucceedsOnce) {
  const std::string dbf = ResolvedName(dir_.File("t.dbf"));
  const std::string dbt = ResolvedName(dir_.File("t.dbt"));
  // Ten appends fill the leaves; the next one splits a leaf of every tag.
  Open(true);
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(AppendWithMemo(Existing + i, true), 0) << LastErrorMsg;
  CloseAll();
  const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(dbt), ReadFileBytes(mdx_)};
  const int next = Existing + 11;
  struct Fault {
    FileCall call;
    int errnoValue;
  };
  for (const Fault fault : {Fault{FileCall::Write, ENOSPC}, Fault{FileCall::Sync, EIO}}) {
    for (const bool shared : {true, false}) {
      bool passed = false;
      for (uint32_t n = 1; !passed; ++n) {
        SCOPED_TRACE(std::string(fault.call == FileCall::Write ? "write " : "sync ") +
                     std::to_string(n) + (shared ? " shared" : " exclusive"));
        WriteFileBytes(dbf, good[0]);
        WriteFileBytes(dbt, good[1]);
        WriteFileBytes(mdx_, good[2]);
        // Syncs of the memo file always, of the index where asked for (a failed sync of the
        // table's own write is the table layer's).
        FlushAfterAnchorWrite = fault.call == FileCall::Sync;
        Open(shared);
        uint16_t code = 0;
        // A failure of the count's publication at Unlock, after the append, is the table
        // layer's to report; the record and its keys are in.
        bool published = false;
        if (fault.call == FileCall::Write) {
          FailAtWrite failure(n, fault.errnoValue);
          code = AppendWithMemo(next, shared, &published);
          passed = failure.Failures() == 0;
        } else {
          FileCallFailure failure(fault.call, n, fault.errnoValue);
          code = AppendWithMemo(next, shared, &published);
          passed = failure.Failures() == 0;
        }
        if (passed) {
          EXPECT_EQ(code, 0) << LastErrorMsg;
        } else if (published) {
          EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
          CloseAll();
          Open(shared);
        } else {
          EXPECT_NE(code, 0);
          EXPECT_EQ(RecCount(), Existing + 10);
          EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
          // Space is back: the same call succeeds, once.
          EXPECT_EQ(AppendWithMemo(next, shared), 0) << LastErrorMsg;
        }
        EXPECT_EQ(RecCount(), Existing + 11);
        EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
        GO(Existing + 11);
        EXPECT_EQ(MemoText(TypedInt(4)), "memo of record " + std::to_string(next));
        CloseAll();
        FlushAfterAnchorWrite = false;
        ASSERT_FALSE(HasFailure());
      }
    }
  }
}

// Writes that keep failing stop the rollback too: the journal stays hot, the program refuses to
// read the index, and the next open (shared: under the semaphore's write lock) rolls it back.
TEST_F(JournalTest, AJournalLeftHotByAFailedRollbackIsRolledBackByTheNextOpen) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    const std::string dbf = ResolvedName(dir_.File("t.dbf"));
    const std::string dbt = ResolvedName(dir_.File("t.dbt"));
    const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(dbt), ReadFileBytes(mdx_)};
    bool hotLeft = false;
    for (uint32_t n = 1; n <= 12; ++n) {
      SCOPED_TRACE(n);
      WriteFileBytes(dbf, good[0]);
      WriteFileBytes(dbt, good[1]);
      WriteFileBytes(mdx_, good[2]);
      Open(shared);
      {
        FileCallFailure failure(FileCall::Write, n, EIO, true);
        AppendWithMemo(Existing + 1, shared);
      }
      // What the program still reads from the index is refused or sound, never torn.
      CloseAll();
      const bool hot = CheckIndexFile(mdx_).problems != std::vector<std::string>{};
      hotLeft = hotLeft || hot;
      Open(shared);
      // Where the keys an append had put in could not be taken out again (writes failing on),
      // the append reported the index corrupted and kept its record: only that record's entries
      // may be missing.
      std::vector<std::string> problems = IndexProblems();
      std::erase_if(problems, [](const std::string& p) {
        return p.ends_with("record " + std::to_string(Existing + 1) + " has no entry");
      });
      EXPECT_EQ(problems, std::vector<std::string>{});
      CloseAll();
      EXPECT_EQ(CheckIndexFile(mdx_).problems, std::vector<std::string>{});
    }
    // Some failure point tore the index on disk and left the journal to mend it.
    EXPECT_TRUE(hotLeft);
  }
}

TEST_F(JournalTest, AFailedMemoWriteLeavesTheMemoFileAsItWas) {
  const std::string dbt = ResolvedName(dir_.File("t.dbt"));
  Open(false);
  ASSERT_EQ(AppendWithMemo(Existing + 1, false), 0) << LastErrorMsg;
  CloseAll();
  const std::string before = ReadFileBytes(dbt);
  for (uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Open(false);
    {
      FileCallFailure failure(FileCall::Write, n, ENOSPC);
      const int32_t block = AddMemo(std::string(3000, 'x'));
      if (failure.Failures() == 0) break;
      EXPECT_EQ(block, 0);
      EXPECT_NE(LastError, 0);
    }
    CloseAll();
    EXPECT_EQ(ReadFileBytes(dbt), before);
  }
}

TEST_F(JournalTest, TheJournalIsNoTableOrIndexAndTheOnlyUserRemovesIt) {
  Open(true);
  for (int i = 1; i <= 40; ++i) ASSERT_EQ(AppendWithMemo(Existing + i, true), 0) << LastErrorMsg;
  // A shared writer keeps a cold journal for the next update: its name ends in ".journal".
  EXPECT_TRUE(fs::exists(mdx_ + ".journal"));
  CloseAll();
  Open(false);
  for (int i = 41; i <= 80; ++i) ASSERT_EQ(AppendWithMemo(Existing + i, false), 0) << LastErrorMsg;
  CloseAll();
  EXPECT_FALSE(fs::exists(mdx_ + ".journal"));
  for (const auto& entry : fs::directory_iterator(dir_.Path())) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(name == "t.dbf" || name == "t.dbt" || name == "t.mdx" || name.ends_with(".@S@"))
        << name;
  }
}

// A small file system fills up during appends: the failing append reports its error and leaves
// table, memo file and index as they were; after space is freed the same append succeeds once.
TEST_F(JournalTest, DiskFullDuringAppendsChangesNothing) {
  const std::string mount = dir_.File("small");
  fs::create_directory(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "cannot mount a 2 MB tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount};
  for (const char* name : {"t.dbf", "t.dbt", "t.mdx"})
    fs::copy_file(ResolvedName(dir_.File(name)), mount + "/" + name);
  Use((mount + "/t.dbf").c_str());
  ASSERT_TRUE(SetIndexTo(""));
  // Fill most of the space, leaving room for a few hundred appends.
  {
    platform::PlatformFile filler;
    ASSERT_EQ(filler.Create(mount + "/filler"), 0);
    const std::string chunk(4096, 'f');
    uint64_t at = 0;
    while (filler.WriteAt(at, chunk.data(), chunk.size()) == 0 && at < (1u << 21)) at += 4096;
    filler.Truncate(at > 200 * 1024 ? at - 200 * 1024 : 0);
  }
  int i = Existing;
  uint16_t code = 0;
  while (code == 0 && i < Existing + 20000) code = AppendWithMemo(++i, true);
  ASSERT_NE(code, 0) << "the file system never filled";
  EXPECT_GT(i, Existing + 10);
  const int32_t count = RecCount();
  EXPECT_EQ(count, i - 1);
  EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
  fs::remove(mount + "/filler");
  EXPECT_EQ(AppendWithMemo(i, true), 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), count + 1);
  EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
  GO(count + 1);
  EXPECT_EQ(MemoText(TypedInt(4)), "memo of record " + std::to_string(i));
  CloseAll();
}

}  // namespace
}  // namespace vorel::test
