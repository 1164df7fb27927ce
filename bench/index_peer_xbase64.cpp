// Xbase64 3.1.2 from Debian beside our indexes: NDX files built with CreateIndex + ReIndex, seeks
// with FindKey, a GetFirstKey/GetNextKey walk and appends with three NDX files open. Each timed
// step runs in a child process, so that a crash of the peer costs only its own figure.
#include "bench/index_peer_xbase64.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xbase64/xbase64.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/movie_table.h"
#include "bench/xbase64_movie.h"

// Xbase64 reads the four-byte numbers of its files (node numbers, key and record counts) into
// eight-byte longs without setting their upper half, so on 64-bit builds node numbers carry garbage
// and the first split of an interior node crashes. The library calls these helpers through its
// PLT, so these sound definitions take the place of its own in this program; its index code runs
// unchanged.
namespace {
uint32_t LittleEndian32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
}  // namespace
xbLong xbXBase::GetLong(const char* p) {
  return static_cast<int32_t>(LittleEndian32(p));
}
xbULong xbXBase::GetULong(const char* p) {
  return LittleEndian32(p);
}
xbULong xbXBase::GetHBFULong(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

namespace vorel::bench {
namespace {

std::map<std::string, std::string>& Failures() {
  static std::map<std::string, std::string> failures;
  return failures;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a timed step of the peer reports: its seconds, and whether its result was right.
struct PeerResult {
  double seconds = 0;
  bool right = false;
};

// Runs a step in a child process; nothing is returned when the child died.
std::optional<PeerResult> RunInChild(const std::function<PeerResult()>& step) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    const PeerResult result = step();
    const bool written = ::write(pipeEnds[1], &result, sizeof result) == sizeof result;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  PeerResult result;
  const bool read = child > 0 && ::read(pipeEnds[0], &result, sizeof result) == sizeof result;
  ::close(pipeEnds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

// Runs the step once per iteration. A crash or a failed step costs the figure; a step that timed
// its work but left a wrong result keeps its time, with the failure noted for the figures.
void RunPeer(benchmark::State& state, const char* name, const std::function<PeerResult()>& step) {
  for (auto _ : state) {
    const std::optional<PeerResult> result = RunInChild(step);
    if (!result || result->seconds <= 0) {
      Failures()[name] = result ? "failed" : "crashed";
      state.SkipWithError(Failures()[name].c_str());
      break;
    }
    if (!result->right) Failures()[name] = "wrong result";
    state.SetIterationTime(result->seconds);
  }
}

// A copy of the scan table, so that the peer's index files stay apart from ours.
std::string PeerTable() {
  EnsureScanTable();
  const std::string path = BenchDir() + "peer1m.dbf";
  if (!std::filesystem::exists(path)) std::filesystem::copy_file(ScanTable(), path);
  return path;
}

struct PeerIndex {
  const char* file;
  const char* expression;
};
constexpr PeerIndex kTitle{"peer_title.ndx", "UPPER(TITLE)"};
constexpr PeerIndex kYear{"peer_year.ndx", "YEAR"};
constexpr PeerIndex kPremiere{"peer_premiere.ndx", "PREMIERE"};

// CreateIndex evaluates the key expression on the record buffer, which must hold a record (or a
// blank one): UPPER() of the zeroed buffer of a table just opened is an invalid key.
bool Build(xbDbf& table, xbNdx& index, const PeerIndex& what) {
  if (table.GetFirstRecord() != XB_NO_ERROR) table.BlankRecord();
  return index.CreateIndex((BenchDir() + what.file).c_str(), what.expression, XB_NOT_UNIQUE,
                           XB_OVERLAY) == XB_NO_ERROR &&
         index.ReIndex() == XB_NO_ERROR;
}

int32_t CountKeys(xbNdx& index) {
  int32_t n = 0;
  for (xbShort rc = index.GetFirstKey(); rc == XB_NO_ERROR; rc = index.GetNextKey()) ++n;
  return n;
}

PeerResult BuildTitleIndex() {
  xbXBase base;
  xbDbf table(&base);
  if (table.OpenDatabase(PeerTable().c_str()) != XB_NO_ERROR) return {};
  table.AutoLockOff();
  xbNdx index(&table);
  const double start = Now();
  if (!Build(table, index, kTitle)) return {};
  const double seconds = Now() - start;
  const bool complete = CountKeys(index) == kScanRecords;
  table.CloseDatabase();
  return {seconds, complete};
}

// Opens the peer table with its title index, built first when it is missing.
bool OpenTitleIndex(xbDbf& table, xbNdx& index) {
  if (table.OpenDatabase(PeerTable().c_str()) != XB_NO_ERROR) return false;
  table.AutoLockOff();
  const std::string file = BenchDir() + kTitle.file;
  if (std::filesystem::exists(file)) return index.OpenIndex(file.c_str()) == XB_NO_ERROR;
  return Build(table, index, kTitle);
}

PeerResult FindKeys() {
  const std::vector<std::string>& keys = SeekKeys();
  xbXBase base;
  xbDbf table(&base);
  xbNdx index(&table);
  if (!OpenTitleIndex(table, index)) return {};
  const double start = Now();
  int found = 0;
  for (const std::string& key : keys) found += index.FindKey(key.c_str()) == XB_FOUND ? 1 : 0;
  const double seconds = Now() - start;
  table.CloseDatabase();
  return {seconds, found == kSeeks};
}

PeerResult WalkKeys() {
  xbXBase base;
  xbDbf table(&base);
  xbNdx index(&table);
  if (!OpenTitleIndex(table, index)) return {};
  const double start = Now();
  const int32_t n = CountKeys(index);
  const double seconds = Now() - start;
  table.CloseDatabase();
  return {seconds, n == kScanRecords};
}

PeerResult AppendWithThreeIndexes() {
  xbXBase base;
  xbDbf table(&base);
  if (CreateXbase64MovieTable(table, BenchDir() + "peer_append.dbf") != XB_NO_ERROR) return {};
  table.AutoLockOff();
  xbNdx title(&table), year(&table), premiere(&table);
  if (!Build(table, title, kTitle) || !Build(table, year, kYear) ||
      !Build(table, premiere, kPremiere))
    return {};
  const double start = Now();
  for (int32_t i = 1; i <= kAppends; ++i) {
    FillXbase64Movie(table, i);
    if (table.AppendRecord() != XB_NO_ERROR) return {};
  }
  const double seconds = Now() - start;
  const bool complete = CountKeys(title) == kAppends && CountKeys(year) == kAppends &&
                        CountKeys(premiere) == kAppends;
  table.CloseDatabase();
  return {seconds, complete};
}

void BM_MakeIndex_Xbase64_OneNdx(benchmark::State& state) {
  RunPeer(state, "BM_MakeIndex_Xbase64_OneNdx", BuildTitleIndex);
}
void BM_FindKey_Xbase64(benchmark::State& state) {
  SeekKeys();  // made once here, so that every child seeks the same keys
  RunPeer(state, "BM_FindKey_Xbase64", FindKeys);
}
void BM_Walk_Xbase64_KeyOrder(benchmark::State& state) {
  RunPeer(state, "BM_Walk_Xbase64_KeyOrder", WalkKeys);
}
void BM_Append_Xbase64_ThreeNdx(benchmark::State& state) {
  RunPeer(state, "BM_Append_Xbase64_ThreeNdx", AppendWithThreeIndexes);
}

BENCHMARK(BM_MakeIndex_Xbase64_OneNdx)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_FindKey_Xbase64)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_Walk_Xbase64_KeyOrder)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_Append_Xbase64_ThreeNdx)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

std::string PeerFailure(const std::string& benchmark) {
  const auto failure = Failures().find(benchmark);
  return failure == Failures().end() ? "" : failure->second;
}

}  // namespace vorel::bench
