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
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "indexes/index_internal.h"
#include "indexes/vrndx.h"
#include "memos/memo.h"
#include "platform/file.h"
#include "platform/file_syscalls.h"
#include "runtime/byte_coding.h"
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
      // The typed record packs its fields: no alignment to rely on.
      std::memcpy(FieldAddress(3), &i, sizeof i);
      std::memcpy(FieldAddress(4), &memo, sizeof memo);
      Append();
      code = LastError;
    }
    if (shared) Unlock();
    if (unlockFailed) *unlockFailed = code == 0 && LastError != 0;
    return code ? code : LastError;
  }

  static void BlankRecord() { ClearRecord(); }

  static uint16_t CommitNow() {
    Commit();
    return LastError;
  }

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

// The writer's work: appends with a memo, and every third step a replace of an older record's
// name (a key of one tag moves).
constexpr int Steps = 30;
bool IsReplace(int step) {
  return step % 3 == 0;
}
int32_t ReplacedRecord(int step) {
  return step * 37 % Existing + 1;
}
std::string ReplacedName(int step) {
  return "R" + std::to_string(step);
}

class CrashTest : public JournalTest {
 protected:
  // Runs the writer's steps in a program of its own, which kill ends (before its nth write, or
  // from outside), then checks what the next program finds.
  // commitEvery: an exclusive writer's steps between commit points (Commit or Unlock), so that
  // kills land inside a batch of index changes kept in memory and inside its commit.
  void RunKilled(bool shared, const std::function<void()>& inChild,
                 const std::function<void(int pid)>& inParent, bool& finished,
                 int commitEvery = 1) {
    WriteFileBytes(dbf_, good_[0]);
    WriteFileBytes(dbt_, good_[1]);
    WriteFileBytes(mdx_, good_[2]);
    std::error_code ignored;
    fs::remove(mdx_ + ".journal", ignored);
    fs::remove(dir_.File("t.@S@"), ignored);
    int steps[2];
    ASSERT_EQ(::pipe(steps), 0);
    const int pid = SpawnProgram([&] {
      ::close(steps[0]);
      Use(shared ? "t.dbf" : "t.dbf EXCLUSIVE");
      if (LastError != 0 || !SetIndexTo("")) return false;
      inChild();
      int appended = Existing;
      for (int step = 1; step <= Steps; ++step) {
        // The parent learns which step was under way (a pipe write is none of the file writes).
        if (::write(steps[1], &step, sizeof step) != sizeof step) return false;
        if (!IsReplace(step)) {
          if (AppendWithMemo(++appended, shared) != 0) return false;
        } else {
          GO(ReplacedRecord(step));
          if (shared && !RLock()) return false;
          SetTypedText(1, ReplacedName(step));
          Replace();
          if (shared) Unlock();
          if (LastError != 0) return false;
        }
        // An exclusive writer's steps end at commit points: Commit or Unlock, in turn.
        if (!shared && step % commitEvery == 0) {
          if (step / commitEvery % 2 == 0)
            Commit();
          else
            Unlock();
        }
      }
      return true;
    });
    ::close(steps[1]);
    inParent(pid);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    finished = WIFEXITED(status);
    if (finished) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    int started = 0;
    for (int step = 0; ::read(steps[0], &step, sizeof step) == sizeof step;) started = step;
    ::close(steps[0]);
    Verify(shared, finished ? Steps + 1 : started);
  }

  // Every step before the one under way (all when finished) is in the table and the index; the
  // step under way is whole or absent.
  void Verify(bool shared, int underWay) {
    std::vector<std::string> names;
    for (int r = 1; r <= Existing; ++r) names.push_back(NameOf(r));
    int32_t inFlight = 0;
    std::string inFlightName;
    for (int step = 1; step <= std::min(underWay, Steps); ++step) {
      const int32_t record =
          IsReplace(step) ? ReplacedRecord(step) : static_cast<int32_t>(names.size()) + 1;
      const std::string name = IsReplace(step) ? ReplacedName(step) : NameOf(record);
      if (step == underWay) {
        inFlight = record;
        inFlightName = name;
      } else if (IsReplace(step)) {
        names[static_cast<size_t>(record - 1)] = name;
      } else {
        names.push_back(name);
      }
    }
    // The next program opens the table as the killed one did (a killed shared writer's place in
    // the semaphore file is not held, so it blocks nobody). The open rolls a hot journal back.
    Open(shared);
    const int32_t count = RecCount();
    ASSERT_TRUE(count == static_cast<int32_t>(names.size()) ||
                (count == inFlight && count == static_cast<int32_t>(names.size()) + 1))
        << count;
    for (int32_t r = 1; r <= count; ++r) {
      GO(r);
      const std::string name = TrimBoth(TypedText(1));
      if (r == inFlight) {
        ASSERT_TRUE(name == inFlightName ||
                    (r <= static_cast<int32_t>(names.size()) && name == names[r - 1]))
            << "record " << r << " " << name;
      } else {
        ASSERT_EQ(name, names[static_cast<size_t>(r - 1)]) << "record " << r;
      }
      if (r > Existing) {
        EXPECT_EQ(MemoText(TypedInt(4)), "memo of record " + std::to_string(r));
      }
    }
    // The record of the step under way too: an appended record is whole in the file before its
    // keys go in (the open takes it back with its keys), and a replace rewrites the record and
    // moves its keys as one update.
    EXPECT_EQ(IndexProblems(), std::vector<std::string>{}) << (shared ? "shared" : "exclusive");
    // The index works on.
    EXPECT_EQ(AppendWithMemo(count + 1, shared), 0) << LastErrorMsg;
    CloseAll();
    EXPECT_EQ(CheckIndexFile(mdx_).problems, std::vector<std::string>{});
  }

  void SetUp() override {
    JournalTest::SetUp();
    dbf_ = ResolvedName(dir_.File("t.dbf"));
    dbt_ = ResolvedName(dir_.File("t.dbt"));
    good_ = {ReadFileBytes(dbf_), ReadFileBytes(dbt_), ReadFileBytes(mdx_)};
  }
  std::string dbf_, dbt_;
  std::vector<std::string> good_;
};

// Every write point of the steps (appends that split leaves of all three tags, memo writes,
// replaces) is a kill point; a run past the last one ends normally.
struct WriterMode {
  bool shared;
  int commitEvery;
  const char* name;
};
constexpr WriterMode WriterModes[] = {
    {true, 1, "shared"}, {false, 1, "exclusive"}, {false, 10, "exclusive, batches of 10 steps"}};

TEST_F(CrashTest, AWriterKilledAtAnyWriteLeavesWhatTheNextOpenMakesWhole) {
  for (const WriterMode& mode : WriterModes) {
    bool finished = false;
    for (uint32_t kill = 1; !finished; kill += kill < 40 ? 1 : LongTests() ? 3 : 13) {
      SCOPED_TRACE(std::string(mode.name) + ", killed at write " + std::to_string(kill));
      std::unique_ptr<KillAtWrite> killer;
      RunKilled(
          mode.shared, [&] { killer = std::make_unique<KillAtWrite>(kill); }, [](int) {}, finished,
          mode.commitEvery);
      ASSERT_FALSE(HasFailure());
    }
  }
}

// SIGKILL from outside at a random moment; a few runs here, hundreds with VOREL_LONG_TESTS.
TEST_F(CrashTest, AWriterKilledAtARandomMomentLosesNothingCommitted) {
  std::mt19937 random(2027);
  const int runs = LongTests() ? 200 : 4;
  for (const WriterMode& mode : WriterModes) {
    for (int run = 0; run < runs; ++run) {
      const int delay = std::uniform_int_distribution<int>(0, 6000)(random);
      SCOPED_TRACE(std::string(mode.name) + ", killed after " + std::to_string(delay) + " us");
      bool finished = false;
      RunKilled(
          mode.shared, [] {},
          [&](int pid) {
            ::usleep(static_cast<useconds_t>(delay));
            ::kill(pid, SIGKILL);
          },
          finished, mode.commitEvery);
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
        // Syncs of the index where asked for (a failed sync of the table's own write is the
        // table layer's, of the memo file the memo layer's).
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

// A shared writer killed at any write of a replace leaves a journal that the next writer of a
// program that had the table open all along rolls back before it reads the record: its own
// replace of that record then succeeds, under the new key.
TEST_F(JournalTest, TheNextSharedWriterRollsBackAKilledReplaceBeforeReadingTheRecord) {
  const std::string dbf = ResolvedName(dir_.File("t.dbf"));
  const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(mdx_)};
  const auto replace = [](const char* name) {
    GO(5);
    if (!RLock()) return LastError;
    SetTypedText(1, name);
    Replace();
    const uint16_t code = LastError;
    Unlock();
    return code;
  };
  bool finished = false;
  for (uint32_t kill = 1; !finished; ++kill) {
    SCOPED_TRACE("killed at write " + std::to_string(kill));
    WriteFileBytes(dbf, good[0]);
    WriteFileBytes(mdx_, good[1]);
    Open(true);
    const int pid = SpawnProgram([&] {
      Open(true);
      const KillAtWrite killer(kill);
      return replace("K1") == 0;
    });
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    finished = WIFEXITED(status);
    if (finished) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(replace("P1"), 0) << LastErrorMsg;
    GO(5);
    EXPECT_EQ(TrimBoth(TypedText(1)), "P1");
    EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
    CloseAll();
    EXPECT_EQ(CheckIndexFile(mdx_).problems, std::vector<std::string>{});
    ASSERT_FALSE(HasFailure());
  }
}

// A damaged hot journal is reported with the engine's code when the index opens, and changes
// neither the index nor the table: a length no record can have, an unknown file, a table record
// without the table's name.
TEST_F(JournalTest, ADamagedHotJournalIsReportedAndChangesNothing) {
  const std::string dbf = ResolvedName(dir_.File("t.dbf"));
  const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(mdx_)};
  struct Case {
    uint32_t length, file;
  };
  for (const Case c : {Case{0xFFFFFFFFu, 0}, Case{0xFFFFFFFFu, 1}, Case{4, 7}, Case{4, 1}}) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes of file " + std::to_string(c.file));
    std::string journal(512 + 16 + 4, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(journal.data());
    std::memcpy(bytes, "VRMDXJNL", 8);
    PutLE32(bytes + 8, 1);
    PutLE64(bytes + 16, good[1].size());
    PutLE64(bytes + 512, 600);
    PutLE32(bytes + 520, c.length);
    PutLE32(bytes + 524, c.file);
    WriteFileBytes(mdx_ + ".journal", journal);
    Use("t.dbf EXCLUSIVE");
    EXPECT_FALSE(SetIndexTo(""));
    EXPECT_EQ(LastError, ErrorCode::CorruptedIndexFile) << LastErrorMsg;
    CloseAll();
    EXPECT_EQ(ReadFileBytes(dbf), good[0]);
    EXPECT_EQ(ReadFileBytes(mdx_), good[1]);
  }
}

// A replace that moves a key is one update with its record: a failed write or sync at any point
// of it leaves the record under its old key, and the same replace then succeeds.
TEST_F(JournalTest, AFailedWriteOrSyncOfAReplaceLeavesTheRecordUnderItsOldKey) {
  const std::string dbf = ResolvedName(dir_.File("t.dbf"));
  const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(mdx_)};
  const auto replace = [](bool shared) {
    GO(5);
    if (shared && !RLock()) return LastError;
    SetTypedText(1, "Q1");
    Replace();
    const uint16_t code = LastError;
    if (shared) Unlock();
    return code;
  };
  for (const FileCall call : {FileCall::Write, FileCall::Sync}) {
    for (const bool shared : {true, false}) {
      bool passed = false;
      for (uint32_t n = 1; !passed; ++n) {
        SCOPED_TRACE(std::string(call == FileCall::Write ? "write " : "sync ") + std::to_string(n) +
                     (shared ? " shared" : " exclusive"));
        WriteFileBytes(dbf, good[0]);
        WriteFileBytes(mdx_, good[1]);
        FlushAfterAnchorWrite = call == FileCall::Sync;
        Open(shared);
        uint16_t code = 0;
        if (call == FileCall::Write) {
          FailAtWrite failure(n, ENOSPC);
          code = replace(shared);
          passed = failure.Failures() == 0;
        } else {
          FileCallFailure failure(call, n, EIO);
          code = replace(shared);
          passed = failure.Failures() == 0;
        }
        if (code != 0) {
          GO(5);
          EXPECT_EQ(TrimBoth(TypedText(1)), NameOf(5));
          EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
          EXPECT_EQ(replace(shared), 0) << LastErrorMsg;
        }
        GO(5);
        EXPECT_EQ(TrimBoth(TypedText(1)), "Q1");
        EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
        CloseAll();
        FlushAfterAnchorWrite = false;
        EXPECT_EQ(CheckIndexFile(mdx_).problems, std::vector<std::string>{});
        ASSERT_FALSE(HasFailure());
      }
    }
  }
}

// Writes that keep failing stop the rollback too: the journal stays hot, the program refuses to
// read the index, and the next open (shared: under the semaphore's write lock) rolls it back.
TEST_F(JournalTest, AJournalLeftHotByAFailedRollbackIsRolledBackByTheNextOpen) {
  // Both modes start from the same files: the shared round's last append may have gone through.
  const std::string dbf = ResolvedName(dir_.File("t.dbf"));
  const std::string dbt = ResolvedName(dir_.File("t.dbt"));
  const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(dbt), ReadFileBytes(mdx_)};
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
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
        // An exclusive table's index takes its changes at the commit point.
        if (!shared) Commit();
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
// An exclusive table's index writes the changes of many appends at the commit point, through one
// journal. A write failing anywhere in that commit rolls the whole batch back: the records whose
// keys it held leave the table, those committed before keep theirs, and the engine goes on.
TEST_F(JournalTest, AFailedBatchCommitTakesItsRecordsBackAndTheEngineGoesOn) {
  const std::string dbf = ResolvedName(dir_.File("t.dbf"));
  const std::string dbt = ResolvedName(dir_.File("t.dbt"));
  const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(dbt), ReadFileBytes(mdx_)};
  constexpr int Committed = 5, Batch = 25;
  bool passed = false;
  for (uint32_t n = 1; !passed; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of the commit");
    WriteFileBytes(dbf, good[0]);
    WriteFileBytes(dbt, good[1]);
    WriteFileBytes(mdx_, good[2]);
    Open(false);
    for (int i = 1; i <= Committed; ++i) ASSERT_EQ(AppendWithMemo(Existing + i, false), 0);
    ASSERT_EQ(CommitNow(), 0) << LastErrorMsg;
    for (int i = Committed + 1; i <= Committed + Batch; ++i)
      ASSERT_EQ(AppendWithMemo(Existing + i, false), 0) << LastErrorMsg;
    uint16_t code = 0;
    {
      FailAtWrite failure(n, ENOSPC);
      code = CommitNow();
      passed = failure.Failures() == 0;
    }
    if (!passed) {
      EXPECT_NE(code, 0);
      // Either the index's commit failed and took the batch's records back, or the index was
      // written and only the table's count failed (its records stay, counted at the next commit).
      const int32_t count = RecCount();
      ASSERT_TRUE(count == Existing + Committed || count == Existing + Committed + Batch) << count;
      EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
      // The same appends again, and a commit that succeeds.
      for (int i = Committed + 1; count == Existing + Committed && i <= Committed + Batch; ++i)
        ASSERT_EQ(AppendWithMemo(Existing + i, false), 0) << LastErrorMsg;
      EXPECT_EQ(CommitNow(), 0) << LastErrorMsg;
    } else {
      EXPECT_EQ(code, 0) << LastErrorMsg;
    }
    CloseAll();
    EXPECT_FALSE(fs::exists(mdx_ + ".journal"));
    Open(false);
    EXPECT_EQ(RecCount(), Existing + Committed + Batch);
    EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
    GO(Existing + Committed + Batch);
    EXPECT_EQ(TrimBoth(TypedText(1)), NameOf(Existing + Committed + Batch));
    CloseAll();
    EXPECT_EQ(CheckIndexFile(mdx_).problems, std::vector<std::string>{});
    ASSERT_FALSE(HasFailure());
  }
}

// An append that fails inside an exclusive batch (a memo or node read failing) leaves the batch
// whole: its keys leave the tags that had received them in memory, and the appends before and
// after it commit with their keys.
TEST_F(JournalTest, AnAppendFailingInsideABatchLeavesTheBatchWhole) {
  const std::string dbf = ResolvedName(dir_.File("t.dbf"));
  const std::string dbt = ResolvedName(dir_.File("t.dbt"));
  const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(dbt), ReadFileBytes(mdx_)};
  bool passed = false;
  for (uint32_t n = 1; !passed; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    WriteFileBytes(dbf, good[0]);
    WriteFileBytes(dbt, good[1]);
    WriteFileBytes(mdx_, good[2]);
    Open(false);
    ASSERT_EQ(AppendWithMemo(Existing + 1, false), 0) << LastErrorMsg;
    uint16_t code = 0;
    {
      // The second record's keys go to leaves that the first one's did not read.
      FileCallFailure failure(FileCall::Read, n, EIO);
      code = AppendWithMemo(Existing + 60, false);
      passed = failure.Failures() == 0;
    }
    const int32_t count = RecCount();
    EXPECT_EQ(count, code == 0 ? Existing + 2 : Existing + 1) << LastErrorMsg;
    EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
    ASSERT_EQ(AppendWithMemo(Existing + 90, false), 0) << LastErrorMsg;
    EXPECT_EQ(CommitNow(), 0) << LastErrorMsg;
    CloseAll();
    Open(false);
    EXPECT_EQ(RecCount(), count + 1);
    EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
    CloseAll();
    EXPECT_EQ(CheckIndexFile(mdx_).problems, std::vector<std::string>{});
    ASSERT_FALSE(HasFailure());
  }
}

// An update that ends without its commit inside a batch (as when it raises) goes back in memory
// to where it began: the leaves it changed that the batch had changed before, the nodes its splits
// appended and the header's next free block. The batch then commits without it.
TEST_F(JournalTest, AnUpdateRolledBackInsideABatchLeavesTheBatchAsItWas) {
  Open(false);
  ASSERT_EQ(AppendWithMemo(Existing + 1, false), 0) << LastErrorMsg;
  IndexState& index = *CurrentIndex();
  ASSERT_TRUE(index.journal.batch);
  for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
    TagDescriptor* tag = index.Slot(slot);
    if (!tag || !SatisfiesFor(index, *tag)) continue;
    KeyBuffer key{};
    MakeKey(index, *tag, key.data());
    IndexUpdate update(index);
    // Beside the appended record's own entry, enough to split its leaf.
    for (int32_t r = 1; r <= 40; ++r) InsertKey(index, *tag, key.data(), 5000 + r);
  }
  EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
  EXPECT_EQ(CommitNow(), 0) << LastErrorMsg;
  CloseAll();
  Open(false);
  EXPECT_EQ(RecCount(), Existing + 1);
  EXPECT_EQ(IndexProblems(), std::vector<std::string>{});
  CloseAll();
  EXPECT_EQ(CheckIndexFile(mdx_).problems, std::vector<std::string>{});
}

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
