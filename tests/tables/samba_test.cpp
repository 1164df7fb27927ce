// Tables shared with Windows programs through a Samba server: a server of the test's own serves
// the test's folder, and an SMB2 client stands in for a Windows xBase program. Samba places its
// clients' byte-range locks in the kernel, so they meet the engine's at the same offsets; with
// kernel oplocks a local open breaks a client's oplock, and the open waits for the break.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/byte_coding.h"
#include "tests/tables/samba_server.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// OWNER N 2, SEQ N 5, STAMP N 6, CHECK N 6: CHECK ties the others together, so that a record
// mixed from two writes is seen. The client's appends use the same form (smb_client.py).
const std::vector<FieldSpec> LoadFields = {
    {"OWNER", 'N', 2}, {"SEQ", 'N', 5}, {"STAMP", 'N', 6}, {"CHECK", 'N', 6}};
constexpr uint32_t HeaderLength = 32 + 4 * 32 + 1;
constexpr uint32_t RecordLength = 20;
constexpr int FirstRecords = 10;
constexpr int ClientOwner = 3;

int CheckOf(int owner, int seq, int stamp) {
  return (owner * 7919 + seq * 31 + stamp * 17) % 1000000;
}

std::string RightAligned(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string RecordBytes(int owner, int seq, int stamp) {
  return " " + RightAligned(owner, 2) + RightAligned(seq, 5) + RightAligned(stamp, 6) +
         RightAligned(CheckOf(owner, seq, stamp), 6);
}

int NumberAt(const std::string& record, size_t offset, size_t width) {
  return std::atoi(record.substr(offset, width).c_str());
}

// Whether CHECK matches the other fields, however the numbers are aligned in their fields.
bool RecordIsWhole(const std::string& record) {
  return NumberAt(record, 14, 6) ==
         CheckOf(NumberAt(record, 1, 2), NumberAt(record, 3, 5), NumberAt(record, 8, 6));
}

// Record n as the file holds it.
std::string StoredRecord(int32_t n) {
  return ReadResolved("share/load.dbf")
      .substr(HeaderLength + size_t(n - 1) * RecordLength, RecordLength);
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char pair[3];
  for (const unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    text += pair;
  }
  return text;
}

uint64_t RecordOffset(int32_t n) {
  return HeaderLength + uint64_t(n - 1) * RecordLength;
}

// The lock regions of the shared layout, as the client names them.
struct Region {
  const char* name;
  uint64_t offset;
  uint64_t length;
};
const Region Record5{"record 5", LockBase + RecordOffset(5), RecordLength};
const Region Record4{"record 4", LockBase + RecordOffset(4), RecordLength};
const Region AppendByte{"append byte", LockBase + 1, 1};
const Region SemaphoreByte{"semaphore byte", LockBase, 1};
const Region WholeFile{"whole file", LockBase + 1, 0x3FFFFFFF};

bool Overlap(const Region& a, const Region& b) {
  return a.offset < b.offset + b.length && b.offset < a.offset + a.length;
}

std::string Range(const Region& region) {
  return std::to_string(region.offset) + " " + std::to_string(region.length);
}

// The engine's way to take each region it locks, and to give it back.
bool Take(const Region& region) {
  if (&region == &AppendByte) return ALock();
  if (&region == &SemaphoreByte) return LockSemaphoreByte();
  GO(&region == &Record5 ? 5 : 4);
  return RLock();
}
void Release(const Region& region) {
  if (&region == &SemaphoreByte)
    UnlockSemaphoreByte();
  else
    Unlock();
}

class SambaTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    std::filesystem::create_directory("share");
    CreateTable("share/load.dbf", LoadFields);
    std::vector<std::vector<std::string>> rows;
    for (int seq = 1; seq <= FirstRecords; ++seq)
      rows.push_back({"99", std::to_string(seq), "0", std::to_string(CheckOf(99, seq, 0))});
    AppendRaw("share/load.dbf", rows);
    const std::string bytes = ReadResolved("share/load.dbf");
    ASSERT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + 8), HeaderLength);

    server_ = std::make_unique<SambaServer>("share", "smbd");
    if (!server_->Unavailable().empty())
      GTEST_SKIP() << "no Samba server of the test's own: " << server_->Unavailable();
    client_ = std::make_unique<SmbClient>(server_->Port(), "smbd");
    ASSERT_EQ(client_->Failure(), "");
  }
  void TearDown() override {
    TableTest::TearDown();
    client_.reset();
    server_.reset();
  }

  std::unique_ptr<SambaServer> server_;
  std::unique_ptr<SmbClient> client_;
};

TEST_F(SambaTest, LocksOfTheClientAndOfTheEngineMeetAtEveryOffset) {
  ASSERT_EQ(client_->Ask("open load.dbf"), "ok 0");
  Use("share/load.dbf");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  const Region* engineRegions[] = {&Record5, &Record4, &AppendByte, &SemaphoreByte};
  const Region* clientRegions[] = {&Record5, &Record4, &AppendByte, &SemaphoreByte, &WholeFile};

  for (const Region* held : clientRegions) {
    ASSERT_EQ(client_->Ask("lock load.dbf " + Range(*held)), "granted") << held->name;
    for (const Region* wanted : engineRegions) {
      const bool taken = Take(*wanted);
      EXPECT_EQ(taken, !Overlap(*held, *wanted))
          << "the engine's " << wanted->name << " while the client holds " << held->name;
      if (taken) Release(*wanted);
    }
    ASSERT_EQ(client_->Ask("unlock load.dbf " + Range(*held)), "ok");
  }

  for (const Region* held : engineRegions) {
    ASSERT_TRUE(Take(*held)) << held->name;
    for (const Region* wanted : clientRegions) {
      const std::string answer = client_->Ask("lock load.dbf " + Range(*wanted));
      EXPECT_EQ(answer, Overlap(*held, *wanted) ? "refused" : "granted")
          << "the client's " << wanted->name << " while the engine holds " << held->name;
      if (answer == "granted") client_->Ask("unlock load.dbf " + Range(*wanted));
    }
    Release(*held);
  }
  EXPECT_EQ(client_->Ask("lock load.dbf " + Range(WholeFile)), "granted");
}

TEST_F(SambaTest, RecordsWrittenOnEachSideAreReadOnTheOther) {
  ASSERT_EQ(client_->Ask("open load.dbf"), "ok 0");
  Use("share/load.dbf");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;

  GO(3);
  ASSERT_TRUE(RLock());
  SetTypedInt(3, 4242);
  SetTypedInt(4, CheckOf(99, 3, 4242));
  Replace();
  Unlock();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(NumberAt(StoredRecord(3), 8, 6), 4242);
  EXPECT_EQ(client_->Ask("read load.dbf " + std::to_string(RecordOffset(3)) + " 20"),
            "data " + Hex(StoredRecord(3)));

  const Region record7{"record 7", LockBase + RecordOffset(7), RecordLength};
  ASSERT_EQ(client_->Ask("lock load.dbf " + Range(record7)), "granted");
  ASSERT_EQ(client_->Ask("write load.dbf " + std::to_string(RecordOffset(7)) + " " +
                         Hex(RecordBytes(55, 7, 1))),
            "ok");
  GO(7);
  EXPECT_FALSE(RLock());  // the client still holds it
  ASSERT_EQ(client_->Ask("unlock load.dbf " + Range(record7)), "ok");
  ASSERT_TRUE(RLock());
  GO(7);
  EXPECT_EQ(TypedInt(1), 55);
  EXPECT_EQ(TypedInt(3), 1);
  Unlock();

  ASSERT_TRUE(ALock());
  SetTypedInt(1, 1);
  SetTypedInt(2, 11);
  SetTypedInt(3, 0);
  SetTypedInt(4, CheckOf(1, 11, 0));
  Append();
  Unlock();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(client_->Ask("read load.dbf 4 4"), "data 0b000000");  // 11 records in the prolog
  EXPECT_EQ(NumberAt(StoredRecord(11), 3, 5), 11);
  EXPECT_EQ(client_->Ask("read load.dbf " + std::to_string(RecordOffset(11)) + " 21"),
            "data " + Hex(StoredRecord(11) + "\x1A"));

  ASSERT_EQ(client_->Ask("append load.dbf 3 1"), "ok");
  RefreshRecCount();
  EXPECT_EQ(RecCount(), 12);
  GO(12);
  EXPECT_EQ(TypedInt(1), ClientOwner);
  EXPECT_EQ(TypedInt(4), CheckOf(ClientOwner, 1, 0));
}

TEST_F(SambaTest, AnOpenWaitsUntilTheClientAcknowledgesTheBreakOfItsBatchOplock) {
  const std::string granted = client_->Ask("open load.dbf batch");
  ASSERT_EQ(granted.substr(0, 3), "ok ");
  if (granted != "ok 9") GTEST_SKIP() << "the server granted no batch oplock: " << granted;
  constexpr int AcknowledgeAfterMs = 300;
  client_->Send("break " + std::to_string(AcknowledgeAfterMs));

  const auto start = Clock::now();
  Use("share/load.dbf");
  const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(client_->Answer(), "acked 0");
  EXPECT_GE(waited.count(), AcknowledgeAfterMs - 50);
  GO(2);
  EXPECT_EQ(TypedInt(2), 2);
  EXPECT_EQ(client_->Ask("read load.dbf " + std::to_string(RecordOffset(2)) + " 20"),
            "data " + Hex(StoredRecord(2)));
}

// An engine program appending under the append lock, pausing between records as a user would.
bool AppendUnderTheAppendLock(int owner, int count) {
  Use("share/load.dbf");
  if (LastError != 0) return false;
  for (int seq = 1; seq <= count; ++seq) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!ALock()) {
      if (Clock::now() > deadline) return false;
      ::usleep(200);
    }
    SetTypedInt(1, owner);
    SetTypedInt(2, seq);
    SetTypedInt(3, 0);
    SetTypedInt(4, CheckOf(owner, seq, 0));
    Append();
    Unlock();
    if (LastError != 0) return false;
    ::usleep(300);
  }
  return true;
}

TEST_F(SambaTest, TwoProgramsAndTheClientAppendUnderLocksAndEveryRecordLandsOnceAndWhole) {
  constexpr int Each = 150;
  ASSERT_EQ(client_->Ask("open load.dbf"), "ok 0");
  client_->Send("append load.dbf " + std::to_string(ClientOwner) + " " + std::to_string(Each));
  const pid_t programs[] = {SpawnProgram([] { return AppendUnderTheAppendLock(1, Each); }),
                            SpawnProgram([] { return AppendUnderTheAppendLock(2, Each); })};
  EXPECT_EQ(client_->Answer(), "ok");
  for (const pid_t pid : programs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "program " << pid;
  }

  const std::string bytes = ReadResolved("share/load.dbf");
  const uint32_t expected = FirstRecords + 3 * Each;
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), expected);
  ASSERT_EQ(bytes.size(), HeaderLength + expected * RecordLength + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  std::set<std::pair<int, int>> seen;
  for (uint32_t i = 0; i < expected; ++i) {
    const std::string record = bytes.substr(HeaderLength + i * RecordLength, RecordLength);
    EXPECT_TRUE(record[0] == ' ' && RecordIsWhole(record)) << "record " << i + 1 << ": " << record;
    EXPECT_TRUE(seen.emplace(NumberAt(record, 1, 2), NumberAt(record, 3, 5)).second)
        << "record " << i + 1 << " twice: " << record;
  }
  EXPECT_EQ(seen.size(), expected);
}

}  // namespace
}  // namespace vorel::test
