#pragma once
// A writer program for crash tests: it appends and replaces records and reports each commit point
// through a pipe once it has returned; the check of a table after the writer was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/byte_coding.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test::crash {

// Run by the writer after opening the table, and by the check after opening it again (for
// instance: open the production index); false when it failed.
using AfterOpen = std::function<bool()>;

// SEQ N 8 (the record's own number), STAMP N 8 (the last record appended before its last
// replace), CHECK N 8, then PadFields fields PAD1.. of C 250 that repeat the stamp: with them a
// record crosses 4 KB pages, where a write cut short by a kill can stop.
constexpr int PadFields = 12;
constexpr uint8_t PadLength = 250;

// The table's shape: padded or not.
struct Layout {
  int pads = 0;
  uint16_t HeaderLength() const { return static_cast<uint16_t>(32 + (3 + pads) * 32 + 1); }
  uint16_t RecordLength() const { return static_cast<uint16_t>(1 + 3 * 8 + pads * PadLength); }
};

// What the writer does and in which modes it runs.
struct WriterPlan {
  bool replaces = true;  // also replaces an earlier record every fifth step
  std::vector<bool> exclusiveModes = {true, false};
  AfterOpen afterOpen;
  Layout layout;
  // FlushAfterWrite on in the writer: every returned Append and Replace is committed.
  bool flushAfterWrite = false;
};

inline int32_t CheckOf(int32_t seq, int32_t stamp) {
  return (seq * 7919 + stamp * 31) % 10000000;
}

// What every padding field of a record with this stamp holds.
inline std::string PadOf(int32_t stamp) {
  const std::string digits = std::to_string(stamp) + "/";
  std::string pad;
  while (pad.size() < PadLength) pad += digits;
  pad.resize(PadLength);
  return pad;
}

// What the program reports after a commit point: every record up to `appended` is committed, and
// record `replaced` (when not 0) holds `stamp`.
struct Report {
  int32_t appended = 0;
  int32_t replaced = 0;
  int32_t stamp = 0;
};

inline void Send(int fd, const Report& report) {
  // One write below PIPE_BUF: whole or not at all, even when the program dies.
  if (::write(fd, &report, sizeof report) != sizeof report) ::_exit(3);
}

inline void PutRecord(const Layout& layout, int32_t seq, int32_t stamp) {
  SetTypedInt(1, seq);
  SetTypedInt(2, stamp);
  SetTypedInt(3, CheckOf(seq, stamp));
  if (layout.pads > 0) {
    const std::string pad = PadOf(stamp);
    for (int n = 1; n <= layout.pads; ++n) SetTypedText(3 + n, pad);
  }
}

// The writer: appends record after record, replacing an earlier one every fifth step; reports
// what is committed after each commit point (exclusive: Commit or Unlock every few steps; shared:
// the Unlock of every step).
inline bool RunWriter(bool exclusive, const WriterPlan& plan, int reportFd) {
  const bool replaces = plan.replaces;
  const AfterOpen& afterOpen = plan.afterOpen;
  FlushAfterWrite = plan.flushAfterWrite;
  Use(exclusive ? "crash EXCLUSIVE" : "crash");
  if (LastError != 0 || (afterOpen && !afterOpen())) return false;
  RetryCount = 255;
  std::vector<Report> unreported;
  for (int32_t step = 1;; ++step) {
    const int32_t seq = RecCount() + 1;
    if (!exclusive)
      while (!ALock()) {
      }
    PutRecord(plan.layout, seq, 0);
    Append();
    if (LastError != 0) return false;
    if (!exclusive) Unlock();
    unreported.push_back({seq, 0, 0});
    if (replaces && step % 5 == 0) {
      const int32_t record = 1 + (step * 7919) % seq;
      GO(record);
      if (!exclusive)
        while (!RLock()) {
        }
      PutRecord(plan.layout, record, seq);  // stamps grow from one program to the next
      Replace();
      if (LastError != 0) return false;
      if (!exclusive) Unlock();
      unreported.push_back({seq, record, seq});
    }
    if (exclusive && step % 7 == 0) {
      if (step % 14 == 0)
        Commit();
      else
        Unlock();
    }
    if (!exclusive || plan.flushAfterWrite || step % 7 == 0) {
      for (const Report& report : unreported) Send(reportFd, report);
      unreported.clear();
    }
  }
}

struct Committed {
  int32_t appended = 0;
  std::map<int32_t, int32_t> stamps;  // record -> committed stamp
};

inline void ReadReports(int fd, Committed& committed) {
  Report report;
  while (::read(fd, &report, sizeof report) == sizeof report) {
    committed.appended = std::max(committed.appended, report.appended);
    if (report.replaced != 0) committed.stamps[report.replaced] = report.stamp;
  }
}

// The table after a kill, opened as a program would open it next.
inline void VerifyAfterKill(bool exclusive, const Committed& committed, const WriterPlan& plan) {
  const AfterOpen& afterOpen = plan.afterOpen;
  const Layout& layout = plan.layout;
  Use(exclusive ? "crash EXCLUSIVE" : "crash");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  if (afterOpen) {
    ASSERT_TRUE(afterOpen()) << LastErrorMsg;
  }
  const int32_t count = RecCount();
  ASSERT_GE(count, committed.appended);
  for (int32_t n = 1; n <= count; ++n) {
    GO(n);
    const int32_t seq = TypedInt(1), stamp = TypedInt(2);
    ASSERT_EQ(seq, n) << "record " << n;
    ASSERT_EQ(TypedInt(3), CheckOf(seq, stamp)) << "record " << n << " is not whole";
    for (int pad = 1; pad <= layout.pads; ++pad) {
      ASSERT_EQ(TypedText(3 + pad), PadOf(stamp)) << "record " << n << " is not whole";
    }
    const auto it = committed.stamps.find(n);
    // A later replace may have reached the file without being committed; an earlier one never.
    if (it != committed.stamps.end()) {
      ASSERT_GE(stamp, it->second) << "record " << n;
    }
  }
  CloseArea();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  // Closed, the prolog counts exactly the records, and the marker ends the file.
  const std::string bytes = ReadFileBytes("crash.dbf");
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(GetLE32(data + 4), static_cast<uint32_t>(count));
  EXPECT_EQ(bytes.size(),
            layout.HeaderLength() + static_cast<size_t>(count) * layout.RecordLength() + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
}

constexpr int KillsPerPaddedTable = 25;

inline int KillsPerMode() {
  return std::getenv("VOREL_LONG_TESTS") ? 300 : 6;
}

// Kills the writer at random moments in both modes, checking the table after each kill. The
// caller makes the table "crash.dbf" (CreateCrashTable) and, in setUp, what afterOpen needs.
inline void KillWriterRepeatedly(const std::function<void()>& setUp, const WriterPlan& plan) {
  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (const bool exclusive : plan.exclusiveModes) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    setUp();
    Committed committed;
    for (int kill = 0; kill < KillsPerMode(); ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      // Records of a few KB would grow the table to gigabytes over hundreds of kills: a fresh
      // one every so often keeps each check short.
      if (plan.layout.pads > 0 && kill > 0 && kill % KillsPerPaddedTable == 0) {
        CloseAll();
        setUp();
        committed = {};
      }
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      const int writeFd = fds[1];
      const pid_t pid =
          SpawnProgram([&, exclusive, writeFd] { return RunWriter(exclusive, plan, writeFd); });
      ::close(fds[1]);
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
      ReadReports(fds[0], committed);
      ::close(fds[0]);
      VerifyAfterKill(exclusive, committed, plan);
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(committed.appended, 0);
  }
}

// The writer's table: SEQ, STAMP and CHECK, each N 8, and the layout's padding fields.
inline void CreateCrashTable(const Layout& layout = {}) {
  std::vector<FieldSpec> fields = {{"SEQ", 'N', 8}, {"STAMP", 'N', 8}, {"CHECK", 'N', 8}};
  for (int n = 1; n <= layout.pads; ++n)
    fields.push_back({"PAD" + std::to_string(n), 'C', PadLength});
  CreateTable("crash.dbf", fields);
}

}  // namespace vorel::test::crash
