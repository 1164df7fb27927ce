// Real programs sharing one indexed table through the semaphore file: writers under locks keep
// every tag whole, readers see each other's keys once the update counter moves, the file counts
// its users and goes with the last, a reader still inside makes writers time out, and a program
// killed inside (or a file it left) blocks nobody.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>

#include "platform/file_syscalls.h"
#include "runtime/error_codes.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

// Runs forked programs against one indexed table and checks what they leave in the index and in
// the semaphore file. Each test starts from a closed table of one record; children open it
// themselves, some signal or await the parent through pipes, and their exit status tells success.
// Writers take the append or record lock, change a record and unlock. Byte 0 of the semaphore file
// counts users, byte 1 the programs inside the index and byte 2 the updates. Errors show in
// LastError or as EVorelError, depending on the call.
constexpr int Writers = 8;
constexpr int AppendsEach = 60;
constexpr int ReplacesEach = 20;

// A forked program; on failure it tells why on standard error.
pid_t Spawn(const std::function<bool()>& body) {
  // The body and the report both run in the child, so LastError and LastErrorMsg are the child's
  // own values; the parent learns only the exit status.
  return SpawnProgram([&] {
    const bool ok = body();
    if (!ok)
      std::fprintf(stderr, "program %d: %u %s\n", ::getpid(), LastError, LastErrorMsg.c_str());
    return ok;
  });
}

// Blocks until the child ends and also reaps it, so it can be asked once per child. A child ended
// by a signal counts as failed.
bool Exited0(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Retries every 500 microseconds with no limit; a holder that never unlocks would hang the test.
void LockAppend() {
  while (!ALock()) ::usleep(500);
}
// Locks the current record, so GO to it must come first.
void LockRecord() {
  while (!RLock()) ::usleep(500);
}

// A program that appends one record named name once a byte arrives on the pipe it reads.
pid_t SpawnAppender(int go, const std::string& name) {
  return Spawn([&] {
    char byte = 0;
    if (::read(go, &byte, 1) != 1) return false;
    Use("shared.dbf");
    if (!SetIndexTo("")) return false;
    LockAppend();
    SetRecordTexts({"9", "1", name});
    Append();
    Unlock();
    return LastError == 0;
  });
}

class SemaphoreTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    MakeTable("shared.dbf", {{"OWNER", 'N', 2}, {"SEQ", 'N', 5}, {"NAME", 'C', 12}},
              {{"0", "0", "START"}});
    Use("shared.dbf EXCLUSIVE");
    ASSERT_TRUE(MakeIndex(Definitions(), ""));
    CloseAll();
    semaphore_ = dir_.File("shared.@S@");
  }
  static std::vector<TagDefinition> Definitions() {
    return {{"NAME", "NAME", "", false, false},
            {"SEQ", "OWNER * 100000 + SEQ", "", true, false},
            {"ODD", "NAME", "MOD(SEQ, 2) = 1", false, false}};
  }
  // Appends records 1 to count (owner 1, SEQ i, NAME name(i)) to the table in exclusive use.
  template <typename Name>
  void AppendNamed(int count, Name name) {
    Use("shared.dbf EXCLUSIVE");
    ASSERT_TRUE(SetIndexTo(""));
    for (int i = 1; i <= count; ++i) {
      SetRecordTexts({"1", std::to_string(i), name(i)});
      Append();
    }
    CloseAll();
  }
  static std::string NumberedName(const char* format, int n) {
    char text[8];
    std::snprintf(text, sizeof text, format, n);
    return text;
  }
  // The user count of the semaphore file, -1 when it is missing.
  int Users() const {
    const std::string bytes = ReadFileBytes(ResolvedName(semaphore_));
    return bytes.size() >= 4 ? static_cast<uint8_t>(bytes[0]) : -1;
  }
  std::string semaphore_;
};

TEST_F(SemaphoreTest, EightWritersKeepEveryTagWholeAndTheLastUserRemovesTheFile) {
  std::vector<pid_t> pids;
  for (int owner = 1; owner <= Writers; ++owner) {
    pids.push_back(Spawn([owner] {
      Use("shared.dbf");
      if (LastError != 0 || !SetIndexTo("")) return false;
      std::vector<int32_t> mine;
      for (int seq = 1; seq <= AppendsEach; ++seq) {
        LockAppend();
        SetRecordTexts(
            {std::to_string(owner), std::to_string(seq), "W" + std::to_string(owner * 1000 + seq)});
        Append();
        // The comma prints where it failed and then yields false; Spawn completes the line with
        // the engine's error.
        if (LastError != 0) return std::fprintf(stderr, "append %d: ", RecNo()), false;
        mine.push_back(RecNo());
        Unlock();
        // At 3, 6, 9 and so on the middle record so far is replaced, 20 times per program and a
        // different one each time. At seq 3 that is the record of seq 2, which gets 50003 and so
        // enters ODD; at seq 12 the record of seq 7 gets 50012 and leaves it.
        if (seq % 3 == 0) {
          // Replace one of this program's records with a new key.
          const int32_t record = mine[mine.size() / 2];
          GO(record);
          if (LastError != 0) return std::fprintf(stderr, "go %d: ", record), false;
          LockRecord();
          SetRecordTexts({std::to_string(owner), std::to_string(seq + 50000),
                          "R" + std::to_string(owner * 1000 + seq)});
          Replace();
          if (LastError != 0) return std::fprintf(stderr, "replace %d: ", record), false;
          Unlock();
        }
      }
      return true;
    }));
  }
  // While they run the file counts them.
  int most = 0;
  // Looks for at most about 400 ms and stops once two users are seen together. Scheduling may keep
  // them apart, so the check below asks for only one.
  for (int i = 0; i < 200 && most < 2; ++i) {
    most = std::max(most, Users());
    ::usleep(2000);
  }
  for (pid_t pid : pids) EXPECT_TRUE(Exited0(pid));
  EXPECT_GE(most, 1);
  EXPECT_EQ(Users(), -1) << "the last program to leave deletes the semaphore file";

  // Checks the index file by itself first; CheckIndex further down compares it with the open
  // table.
  const IndexCheck maintained = CheckIndexFile(ResolvedName(dir_.File("shared.mdx")));
  ASSERT_TRUE(maintained.ok) << maintained.problems.front();
  Use("shared.dbf EXCLUSIVE");
  EXPECT_EQ(RecCount(), 1 + Writers * AppendsEach);
  ASSERT_TRUE(SetIndexTo(""));
  const IndexCheck against = CheckIndex();
  EXPECT_TRUE(against.ok) << "one key per qualifying record: "
                          << (against.problems.empty() ? "" : against.problems.front());
  CloseIndex();
  // Builds the same tags afresh from the final records, under another name so the maintained index
  // stays for comparison.
  ASSERT_TRUE(MakeIndex(Definitions(), "rebuilt"));
  CloseAll();
  const IndexCheck rebuilt = CheckIndexFile(ResolvedName(dir_.File("rebuilt.mdx")));
  ASSERT_EQ(maintained.tags.size(), 3u);
  // Names and SEQ keys are all distinct, so the order of entries cannot depend on which program
  // wrote first, and both indexes must agree entry by entry.
  for (size_t t = 0; t < 3; ++t) {
    ASSERT_EQ(maintained.tags[t].entries.size(), rebuilt.tags[t].entries.size()) << t;
    for (size_t i = 0; i < rebuilt.tags[t].entries.size(); ++i) {
      ASSERT_EQ(maintained.tags[t].entries[i].key, rebuilt.tags[t].entries[i].key) << t << " " << i;
      ASSERT_EQ(maintained.tags[t].entries[i].record, rebuilt.tags[t].entries[i].record);
    }
  }
}

TEST_F(SemaphoreTest, AnotherProgramsKeyIsFoundOnceTheCounterMoved) {
  // The child is started before this program opens anything, and waits for its turn.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = SpawnAppender(go[0], "FROMCHILD");
  Use("shared.dbf");
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_EQ(Users(), 1);
  Find("FROMCHILD");
  EXPECT_FALSE(IndexFound);
  const char byte = 1;
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  ASSERT_TRUE(Exited0(child));
  EXPECT_EQ(Users(), 1) << "the child logged out again";
  Find("FROMCHILD");
  EXPECT_TRUE(IndexFound);
  EXPECT_EQ(RecNo(), 2);
  CloseAll();
  EXPECT_EQ(Users(), -1);
}

TEST_F(SemaphoreTest, AFindJoinsTheReadersOnlyWhileAnotherProgramIsInside) {
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  Use("shared.dbf");
  ASSERT_TRUE(SetIndexTo(""));
  Find("START");  // catches up with the file once
  ASSERT_TRUE(IndexFound);
  {
    const platform::FileCallFailure counting(platform::FileCall::Lock, UINT32_MAX, EIO);
    Find("START");
    EXPECT_TRUE(IndexFound);
    EXPECT_EQ(RecNo(), 1);
    EXPECT_EQ(counting.Calls(), 0u) << "nobody inside: no reader count taken";
  }
  const pid_t reader = Spawn([&] {
    Use("shared.dbf");
    if (!SetIndexTo("")) return false;
    SetReadSemaphoreProc(true);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) != 1) return false;
    SetReadSemaphoreProc(false);
    return true;
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  for (int round = 0; round < 2; ++round) {
    const platform::FileCallFailure counting(platform::FileCall::Lock, UINT32_MAX, EIO);
    Find("START");
    EXPECT_TRUE(IndexFound);
    // The first round learns that somebody is inside; from then on the bracket is taken at once.
    // INCREAD: the writer-waiting probe, the presence lock, the semaphore lock, the probe behind
    // the other reader's count, the unlock; DECREAD: lock, unlock, the presence unlock.
    EXPECT_EQ(counting.Calls(), 8u) << "round " << round;
  }
  ASSERT_EQ(::write(done[1], &byte, 1), 1);
  ASSERT_TRUE(Exited0(reader));
}

TEST_F(SemaphoreTest, FoundRecordsCarryTheirKeysWhileAnotherProgramRewritesThem) {
  constexpr int Records = 200, Names = 20, Rewrites = 2000;
  const auto name = [](int n) { return NumberedName("N%02d", n % Names); };
  AppendNamed(Records, name);
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t writer = Spawn([&] {
    Use("shared.dbf");
    if (!SetIndexTo("")) return false;
    const char byte = 1;
    if (::write(started[1], &byte, 1) != 1) return false;
    for (int i = 0; i < Rewrites; ++i) {
      GO(2 + (i * 37) % Records);
      LockRecord();
      SetRecordTexts({"2", std::to_string(i), name(i * 7 + 3)});
      Replace();
      if (LastError != 0) return false;
      Unlock();
    }
    return true;
  });
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 1);
  Use("shared.dbf");
  ASSERT_TRUE(SetIndexTo(""));
  ExactMatch = true;
  int found = 0, finds = 0, status = 0;
  while (::waitpid(writer, &status, WNOHANG) == 0 || finds < 1000) {
    const std::string key = name(finds++);
    Find(key);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    if (!IndexFound) continue;
    ++found;
    // The record as the seek read it (the file may have moved on since).
    ASSERT_EQ(TypedText(3).substr(0, 3), key) << "record " << RecNo();
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(found, finds / 2);
  CloseAll();
  EXPECT_TRUE(CheckIndexFile(ResolvedName(dir_.File("shared.mdx"))).ok);
}

// A shared walk joins the reader count nowhere while nobody is inside: a step within the leaf in
// hand reads no node, one into the next leaf is validated by the semaphore record, a step in
// natural order reads no index at all. Another program's append in the middle of the walk is
// met once, in its place (key order) or at the end (natural order).
TEST_F(SemaphoreTest, ASharedWalkTakesNoReaderCountAndMeetsAnotherProgramsAppendOnce) {
  constexpr int Records = 300;
  AppendNamed(Records, [](int n) { return NumberedName("N%03d", n); });
  for (const bool keyOrder : {true, false}) {
    SCOPED_TRACE(keyOrder ? "key order" : "natural order");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const std::string appended = keyOrder ? "N2505" : "N9" + std::to_string(Records);
    const pid_t child = SpawnAppender(go[0], appended);
    Use("shared.dbf");
    ASSERT_TRUE(SetIndexTo(""));
    if (!keyOrder) Set_Order_To(0);
    const int before = RecCount();
    std::vector<std::string> names;
    {
      const platform::FileCallFailure counting(platform::FileCall::Lock, UINT32_MAX, EIO);
      for (GoTop(); !dEOF() && names.size() < 100; SKIP()) names.push_back(TypedText(3));
      // GoTop's bracket only.
      EXPECT_LE(counting.Calls(), 8u);
    }
    const char byte = 1;
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    ASSERT_TRUE(Exited0(child));
    for (; !dEOF(); SKIP()) {
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
      names.push_back(TypedText(3));
    }
    EXPECT_EQ(static_cast<int>(names.size()), before + 1);
    EXPECT_EQ(
        std::count(names.begin(), names.end(), appended + std::string(12 - appended.size(), ' ')),
        1);
    if (keyOrder) {
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    } else {
      EXPECT_EQ(names.back().substr(0, appended.size()), appended);
    }
    CloseAll();
  }
}

// How long an append that writes the index takes, in seconds; false in ok when it failed.
double TimedAppend(const std::string& name, bool& ok) {
  LockAppend();
  SetRecordTexts({"1", "1", name});
  const auto start = std::chrono::steady_clock::now();
  Append();
  ok = LastError == 0;
  Unlock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(SemaphoreTest, AReaderOrWriterKilledInsideBlocksNobody) {
  for (const bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "writer killed holding the index" : "reader killed inside");
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t victim = Spawn([&] {
      char byte = 0;
      if (::read(go[0], &byte, 1) != 1) return false;
      Use("shared.dbf");
      if (!SetIndexTo("")) return false;
      if (writer)
        SetLockSemaphoreProc(true);
      else
        SetReadSemaphoreProc(true);
      if (::write(ready[1], &byte, 1) != 1) return false;
      ::pause();
      return true;
    });
    // This program has the file open all along: nothing is reset at a login, the count itself
    // must be seen through.
    Use("shared.dbf");
    ASSERT_TRUE(SetIndexTo(""));
    char byte = 1;
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(victim, SIGKILL);
    int status = 0;
    ::waitpid(victim, &status, 0);
    for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
    const std::string left = ReadFileBytes(ResolvedName(semaphore_));
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0], 2) << "the killed program is still counted as a user";
    EXPECT_EQ(left[1], 1) << "and as the one inside";

    // The default wait for readers is 100 seconds; the writer gets in at once.
    bool ok = false;
    EXPECT_LT(TimedAppend(writer ? "AFTERWRITER" : "AFTERREADER", ok), 5.0);
    EXPECT_TRUE(ok) << LastErrorMsg;
    EXPECT_EQ(ReadFileBytes(ResolvedName(semaphore_))[1], 0);
    Find(writer ? "AFTERWRITER" : "AFTERREADER");
    EXPECT_TRUE(IndexFound);
    CloseAll();
    EXPECT_EQ(Users(), -1) << "the last program to leave deletes the file, the dead one counted";
  }
  EXPECT_TRUE(CheckIndexFile(ResolvedName(dir_.File("shared.mdx"))).ok);
}

TEST_F(SemaphoreTest, AReaderStillInsideMakesAWriterTimeOutWithoutSpinning) {
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t reader = Spawn([&] {
    Use("shared.dbf");
    if (!SetIndexTo("")) return false;
    SetReadSemaphoreProc(true);  // inside the index until told to leave
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) != 1) return false;
    SetReadSemaphoreProc(false);
    return true;
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  SemaphoreReadWait = 1;
  Use("shared.dbf");
  ASSERT_TRUE(SetIndexTo(""));
  LockAppend();
  SetRecordTexts({"1", "1", "LATE"});
  const auto wallStart = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  bool raised = false;
  try {
    SetLockSemaphoreProc(true);
  } catch (const EVorelError&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  EXPECT_EQ(LastError, ErrorCode::SemaphoreFileError);
  EXPECT_NE(LastErrorMsg.find("1 second timeout, cannot read: "), std::string::npos)
      << LastErrorMsg;
  EXPECT_NE(LastErrorMsg.find("Possible cause: Other user's program has terminated abnormally."),
            std::string::npos);
  EXPECT_GE(seconds, 1.0);
  EXPECT_LT(seconds, 5.0);
  EXPECT_LT(cpu, 0.5 * seconds) << "waiting pauses instead of spinning";
  // The refused request holds nothing: there is nothing to release.
  // An append now writes the record but refuses to touch the index without the lock.
  LastError = 0;
  Append();
  EXPECT_EQ(LastError, ErrorCode::SemaphoreFileError);
  Unlock();
  ASSERT_EQ(::write(done[1], &byte, 1), 1);
  EXPECT_TRUE(Exited0(reader));
  // Once the reader has left, the writer gets in.
  bool ok = false;
  TimedAppend("INTIME", ok);
  EXPECT_TRUE(ok) << LastErrorMsg;
  CloseAll();
  EXPECT_TRUE(CheckIndexFile(ResolvedName(dir_.File("shared.mdx"))).ok);
}

TEST_F(SemaphoreTest, ALeftoverFileThatNobodyHasOpenIsResetAtLogin) {
  struct Case {
    const char* what;
    std::string bytes;
    bool earlierDay;
  } const cases[] = {
      {"a crash a moment ago: one user, one reader", std::string("\1\1\7\0", 4), false},
      {"a crash on an earlier day", std::string("\3\2\7\0", 4), true},
      {"a file shorter than its record", std::string(2, '\1'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(semaphore_, c.bytes);
    if (c.earlierDay) {
      const std::time_t then = std::time(nullptr) - 3 * 86400;
      const timespec times[2] = {{then, 0}, {then, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, ResolvedName(semaphore_).c_str(), times, 0), 0);
    }
    Use("shared.dbf");
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
    EXPECT_EQ(ReadFileBytes(ResolvedName(semaphore_)), std::string("\1\0\0\0", 4));
    bool ok = false;
    EXPECT_LT(TimedAppend("LEFTOVER", ok), 5.0);
    EXPECT_TRUE(ok) << LastErrorMsg;
    CloseAll();
    EXPECT_EQ(Users(), -1);
  }
}

}  // namespace
}  // namespace vorel::test

namespace vorel::test {
namespace {

TEST_F(SemaphoreTest, NestingShortFilesAndExclusiveUse) {
  // A table opened exclusively never touches the semaphore file.
  Use("shared.dbf EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_EQ(Users(), -1);
  CloseAll();

  Use("shared.dbf");
  ASSERT_TRUE(SetIndexTo(""));
  SetLockSemaphoreProc(true);
  SetLockSemaphoreProc(true);
  EXPECT_EQ(static_cast<uint8_t>(ReadFileBytes(ResolvedName(semaphore_))[1]), 1)
      << "the writer counts as the one inside";
  SetLockSemaphoreProc(false);
  SetLockSemaphoreProc(false);
  const std::string after = ReadFileBytes(ResolvedName(semaphore_));
  EXPECT_EQ(after[1], 0);
  EXPECT_EQ(static_cast<uint8_t>(after[2]), 1) << "one write advanced the counter once";
  SetLockSemaphoreProc(false);
  EXPECT_EQ(LastError, ErrorCode::InternalError);
  EXPECT_EQ(LastErrorMsg, "Non-symmetrical Lock-Unlock [SetLockSemaphoreProc]");
  CloseAll();
  EXPECT_EQ(Users(), -1);

  // A semaphore file shorter than its record is reported, not read forever: by a writer...
  Use("shared.dbf");
  ASSERT_TRUE(SetIndexTo(""));
  WriteFileBytes(ResolvedName(semaphore_), std::string(2, '\1'));
  SemaphoreReadWait = 0;
  bool refused = false;
  try {
    SetLockSemaphoreProc(true);
  } catch (const EVorelError&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_NE(LastErrorMsg.find("Cannot read: "), std::string::npos) << LastErrorMsg;
  EXPECT_NE(LastErrorMsg.find(" LOCKSEMAPHORE"), std::string::npos) << LastErrorMsg;
  // ... and by a program logging in to it while another program has it open.
  Select(2);
  Use("shared.dbf ALIAS second");
  bool raised = false;
  try {
    SetIndexTo("");
  } catch (const EVorelError&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  EXPECT_NE(LastErrorMsg.find("Cannot read: "), std::string::npos) << LastErrorMsg;
}

}  // namespace
}  // namespace vorel::test
