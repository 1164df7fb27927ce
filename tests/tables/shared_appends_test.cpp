// Many real programs on one shared table: appenders under the append lock, replacers under record
// locks and a scanner, closing at different moments. Afterwards every appended record is there
// exactly once and whole, the prolog counts every record of the file, the end-of-file marker is
// the last byte, and another program's reader (dbfread) agrees.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "runtime/byte_coding.h"
#include "runtime/error_codes.h"
#include "tests/support/run_command.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

constexpr int Appenders = 8;
constexpr int AppendsEach = 2000;
constexpr int Replacers = 2;
constexpr int ReplacesEach = 1500;

// OWNER N 2, SEQ N 5, STAMP N 6, CHECK N 6: CHECK ties the other three together, so a record
// mixed from two writes (torn) is seen.
int CheckOf(int owner, int seq, int stamp) {
  return (owner * 7919 + seq * 31 + stamp * 17) % 1000000;
}

int NumberAt(const char* record, int offset, int width) {
  return std::atoi(std::string(record + offset, width).c_str());
}

// Field offsets in the record (deletion flag at 0).
constexpr int OwnerAt = 1, SeqAt = 3, StampAt = 8, CheckAt = 14, RecordLength = 20;

void SetTypedRecord(int owner, int seq, int stamp) {
  SetTypedInt(1, owner);
  SetTypedInt(2, seq);
  SetTypedInt(3, stamp);
  SetTypedInt(4, CheckOf(owner, seq, stamp));
}

bool RecordIsWhole(const char* record) {
  return NumberAt(record, CheckAt, 6) == CheckOf(NumberAt(record, OwnerAt, 2),
                                                 NumberAt(record, SeqAt, 5),
                                                 NumberAt(record, StampAt, 6));
}

pid_t Spawn(const std::function<bool()>& body) {
  return SpawnProgram(body);
}

// A program's verdict with the reason on standard error (the line of the failed step).
bool Failed(int line) {
  std::fprintf(stderr, "program %d failed at line %d: %u %s\n", static_cast<int>(::getpid()), line,
               LastError, LastErrorMsg.c_str());
  return false;
}

bool OpenShared() {
  Use("load.dbf");
  return LastError == 0;
}

bool AppendAll(int owner) {
  if (!OpenShared()) return Failed(__LINE__);
  for (int seq = 1; seq <= AppendsEach; ++seq) {
    RetryCount = 255;
    while (!ALock()) {
    }
    SetTypedRecord(owner, seq, 0);
    Append();
    if (LastError != 0) return Failed(__LINE__);
    Unlock();
    if (LastError != 0) return Failed(__LINE__);
  }
  // Appenders close at different moments: some stay a while after their last append.
  ::usleep(static_cast<useconds_t>(owner % 3) * 20000);
  return true;
}

bool ReplaceSome(int seed) {
  if (!OpenShared()) return Failed(__LINE__);
  WorkArea& wa = *CurrentWorkArea();
  unsigned state = static_cast<unsigned>(seed);
  for (int i = 0; i < ReplacesEach; ++i) {
    RefreshRecCount();
    const int32_t count = RecCount();
    if (count < 1) continue;
    state = state * 1103515245 + 12345;
    const int32_t n = 1 + static_cast<int32_t>((state >> 8) % static_cast<unsigned>(count));
    GO(n);
    if (LastError != 0) return Failed(__LINE__);
    if (!RLock()) continue;
    GO(n);  // read again under the lock
    if (LastError != 0 || !RecordIsWhole(wa.file.recordBuffer)) return Failed(__LINE__);
    SetTypedRecord(TypedInt(1), TypedInt(2), TypedInt(3) + 1);
    Replace();
    if (LastError != 0) return Failed(__LINE__);
    Unlock();
  }
  return true;
}

bool ScanWhileOthersWrite() {
  if (!OpenShared()) return Failed(__LINE__);
  WorkArea& wa = *CurrentWorkArea();
  for (int pass = 0; pass < 20; ++pass) {
    RefreshRecCount();
    for (int32_t n = 1; n <= RecCount(); ++n) {
      GO(n);
      if (LastError != 0) return Failed(__LINE__);
      if (RecordIsWhole(wa.file.recordBuffer)) continue;
      // Read without a lock while a replacer wrote it: the system may show a half-copied
      // record. Under the record lock it must be whole.
      // The replacer holding the lock may be off the processor for a while on a loaded machine:
      // wait for it (up to 10 s) rather than give up after a burst of immediate retries.
      bool locked = false;
      for (int attempt = 0; attempt < 10000 && !locked; ++attempt) {
        locked = RLock();
        if (!locked) ::usleep(1000);
      }
      if (!locked) return Failed(__LINE__);
      GO(n);
      const bool whole = RecordIsWhole(wa.file.recordBuffer);
      Unlock();
      if (!whole) return Failed(__LINE__);
    }
  }
  return true;
}

// The record count and the records iterated, as dbfread (another program) reads the file.
std::string DbfreadCounts(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import dbfread,sys; "
      "t=dbfread.DBF(sys.argv[1]); print(len(t), len(list(t)))\" " +
      path;
  std::string text = RunCommand(command);
  text = text.substr(0, text.find('\n'));
  return text.empty() ? "no answer" : text;
}

class SharedAppendTest : public TableTest {};

TEST_F(SharedAppendTest, ConcurrentProgramsLoseNoRecordAndLeaveAConsistentFile) {
  CreateTable("load.dbf",
              {{"OWNER", 'N', 2}, {"SEQ", 'N', 5}, {"STAMP", 'N', 6}, {"CHECK", 'N', 6}});
  // A few records to replace from the start.
  AppendRaw("load.dbf", {{"99", "1", "0", std::to_string(CheckOf(99, 1, 0))},
                         {"99", "2", "0", std::to_string(CheckOf(99, 2, 0))}});

  std::vector<pid_t> programs;
  for (int owner = 1; owner <= Appenders; ++owner)
    programs.push_back(Spawn([owner] { return AppendAll(owner); }));
  for (int r = 0; r < Replacers; ++r) programs.push_back(Spawn([r] { return ReplaceSome(r + 1); }));
  programs.push_back(Spawn(ScanWhileOthersWrite));
  for (const pid_t pid : programs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "program " << pid;
  }

  const std::string bytes = ReadResolved("load.dbf");
  const uint32_t headerLength = GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 8);
  const uint32_t prologCount = GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4);
  const size_t records = (bytes.size() - headerLength) / RecordLength;
  const uint32_t expected = Appenders * AppendsEach + 2;
  EXPECT_EQ(prologCount, expected);
  EXPECT_EQ(records, expected);
  EXPECT_EQ(bytes.size(), headerLength + records * RecordLength + 1);
  EXPECT_EQ(bytes.back(), '\x1A');

  std::set<std::pair<int, int>> seen;
  for (size_t i = 0; i < records; ++i) {
    const char* r = bytes.data() + headerLength + i * RecordLength;
    ASSERT_EQ(r[0], ' ') << "record " << i + 1;
    ASSERT_TRUE(RecordIsWhole(r)) << "record " << i + 1 << ": " << std::string(r, RecordLength);
    EXPECT_TRUE(seen.emplace(NumberAt(r, OwnerAt, 2), NumberAt(r, SeqAt, 5)).second)
        << "record " << i + 1 << " twice";
  }
  EXPECT_EQ(seen.size(), expected);

  EXPECT_EQ(DbfreadCounts(dir_.File("load.dbf")),
            std::to_string(expected) + " " + std::to_string(expected));
}

TEST_F(SharedAppendTest, AnotherProgramSeesEachAppendOnceUnlocked) {
  CreateMovieTable();
  Use("movie.dbf");
  ASSERT_EQ(LastError, 0);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(ALock());
    SetTypedText(1, "take " + std::to_string(i));
    Append();
    Unlock();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(DbfreadCounts(dir_.File("movie.dbf")), std::to_string(i) + " " + std::to_string(i));
  }
}

TEST_F(SharedAppendTest, HaltingThroughTheDefaultErrorModeKeepsTheHeader) {
  CreateMovieTable();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A fresh engine in the default error mode: a message, then the end of the process.
    StopUnits();
    StartUnits();
    Use("movie.dbf EXCLUSIVE");
    for (int i = 0; i < 3; ++i) Append();
    SetError(ErrorCode::InvalidParameter, "halt on purpose");
    ::_exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), ErrorCode::InvalidParameter);
  const std::string bytes = ReadResolved("movie.dbf");
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), 3u);
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST_F(SharedAppendTest, AppendToAReadOnlyTableIsRefusedAtOnce) {
  CreateMovieTable();
  const std::string before = ReadResolved("movie.dbf");
  ForcedOpenMode = 0x40;  // read only, deny none
  Use("movie.dbf EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  Append();
  EXPECT_EQ(LastError, platform::DosError::AccessDenied);
  EXPECT_EQ(RecCount(), 0);
  CloseArea();
  ForcedOpenMode = 0xFFFF;
  EXPECT_EQ(ReadResolved("movie.dbf"), before);
}

TEST_F(SharedAppendTest, APrologClaimingMoreRecordsThanTheFileHoldsAppendsAtTheRealEnd) {
  const std::vector<FieldSpec> fields = {{"NAME", 'C', 4}};
  DbfBytes table{.fields = fields,
                 .records = {RawRecord(fields, {"one"}), RawRecord(fields, {"two"})}};
  table.countOverride = 1000;
  WriteFileBytes("claims.dbf", table.Build());
  Use("claims.dbf EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), 2);
  Append();
  CloseArea();
  const std::string bytes = ReadResolved("claims.dbf");
  const uint16_t headerLength = GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 8);
  EXPECT_EQ(bytes.size(), headerLength + 3u * 5 + 1);
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), 3u);
}

}  // namespace
}  // namespace vorel::test
