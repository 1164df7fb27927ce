// The index at scale and in durable use: MakeIndex of three tags, Find and a key-order walk on the
// 1,000,000-record movie table and (with VOREL_BENCH_LARGE=1) on a 10,000,000-record one, and
// single-row appends with three tags and FlushAfterWrite on, each one durable, against SQLite in
// WAL mode with synchronous=FULL, one transaction per row, on the benchmark folder's disk.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/movie_indexes.h"
#include "bench/movie_table.h"
#include "bench/ratio_reporter.h"
#include "indexes/vrndx.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tables/dbf4.h"

namespace {

using namespace vorel;
using namespace vorel::bench;

constexpr int32_t kLargeRecords = 10'000'000;
constexpr int kSeeks = 100'000;
constexpr int kDurableAppends = 2'000;

bool LargeRuns() {
  const char* large = std::getenv("VOREL_BENCH_LARGE");
  return large && std::string(large) == "1";
}

// The 1M table's copy for these benchmarks, or the 10M table, generated once.
std::string ScaleTable(int32_t records) {
  if (records == kScanRecords) {
    EnsureScanTable();
    const std::string path = BenchDir() + "scale1m.dbf";
    if (!std::filesystem::exists(path)) std::filesystem::copy_file(ScanTable(), path);
    return path;
  }
  const std::string path = BenchDir() + "movie10m.dbf";
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == kHeaderLength + uint64_t(records) * kRecordLength + 1)
    return path;
  std::filesystem::remove(ForceExtension(path, "MDX"));
  CreateMovieTable(path);
  Use(path + " EXCLUSIVE");
  for (int32_t i = 1; i <= records; ++i) {
    FillMovie(i);
    Append();
  }
  CloseArea();
  return path;
}

// The process's resident memory in MB: its own (heap, caches) and the file pages it has mapped
// (the page cache's, shared with every program reading the files).
void CountMemory(benchmark::State& state) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    for (const char* field : {"RssAnon:", "RssFile:"})
      if (line.rfind(field, 0) == 0)
        state.counters[std::string(field, std::strlen(field) - 1) + "_MB"] =
            std::stod(line.substr(std::strlen(field))) / 1024;
}

void EnsureIndex(const std::string& table) {
  if (std::filesystem::exists(ForceExtension(table, "MDX"))) return;
  Use(table + " EXCLUSIVE");
  MakeIndex(ThreeTags(), "");
  CloseArea();
}

void BM_MakeIndex_ThreeTags(benchmark::State& state) {
  const std::string table = ScaleTable(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    Use(table + " EXCLUSIVE");
    if (!MakeIndex(ThreeTags(), "")) state.SkipWithError(LastErrorMsg.c_str());
    CloseArea();
  }
}

void BM_Find_Exclusive(benchmark::State& state) {
  const auto records = static_cast<int32_t>(state.range(0));
  const std::string table = ScaleTable(records);
  EnsureIndex(table);
  const std::vector<std::string> keys = RandomTitleKeys(table, records, kSeeks);
  Use(table + " EXCLUSIVE");
  SetIndexTo("");
  for (auto _ : state) {
    int found = 0;
    for (const std::string& key : keys) {
      Find(key);
      found += IndexFound ? 1 : 0;
    }
    if (found != kSeeks) state.SkipWithError("a key was not found");
  }
  CountMemory(state);
  CloseArea();
}

void BM_Walk_KeyOrder_Exclusive(benchmark::State& state) {
  const auto records = static_cast<int32_t>(state.range(0));
  const std::string table = ScaleTable(records);
  EnsureIndex(table);
  Use(table + " EXCLUSIVE");
  SetIndexTo("");
  for (auto _ : state) {
    int32_t n = 0;
    for (GoTop(); !dEOF(); SKIP(1)) ++n;
    if (n != records) state.SkipWithError("wrong count");
  }
  CountMemory(state);
  CloseArea();
}

// Appends one record at a time to a new table with three tags, FlushAfterWrite on: each append
// reaches the disk (table, index) before the next one starts.
void BM_DurableAppend_Vorel(benchmark::State& state) {
  const std::string path = BenchDir() + "durable_append.dbf";
  for (auto _ : state) {
    state.PauseTiming();
    OpenNewIndexedTable(path, ThreeTags(), true);
    FlushAfterWrite = true;
    state.ResumeTiming();
    for (int32_t i = 1; i <= kDurableAppends; ++i) {
      FillMovie(i);
      Append();
    }
    FlushAfterWrite = false;
    if (LastError != 0) state.SkipWithError(LastErrorMsg.c_str());
    CloseArea();
  }
}

void Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message ? message : "failed");
    sqlite3_free(message);
  }
}

// The same rows inserted one transaction each into a table with the same three indexes.
void BM_DurableAppend_SQLite(benchmark::State& state) {
  const std::string path = BenchDir() + "durable_append.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Execute(db, "PRAGMA journal_mode=WAL");
    Execute(db, "PRAGMA synchronous=FULL");
    Execute(db, "CREATE TABLE movies(title TEXT, year INTEGER, premiere TEXT)");
    Execute(db, "CREATE INDEX movies_title ON movies(UPPER(title))");
    Execute(db, "CREATE INDEX movies_year ON movies(year)");
    Execute(db, "CREATE INDEX movies_premiere ON movies(premiere)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO movies VALUES(?, ?, ?)", -1, &insert, nullptr);
    state.ResumeTiming();
    char title[24], premiere[24];
    for (int32_t i = 1; i <= kDurableAppends; ++i) {
      const int n = std::snprintf(title, sizeof title, "Movie %07d", i);
      std::snprintf(premiere, sizeof premiere, "%04d%02d%02d", 1900 + i % 120, 1 + i % 12,
                    1 + i % 28);
      sqlite3_bind_text(insert, 1, title, n, SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, 1900 + i % 120);
      sqlite3_bind_text(insert, 3, premiere, 8, SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
    state.PauseTiming();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(kScanRecords);
  if (LargeRuns()) b->Arg(kLargeRecords);
}

BENCHMARK(BM_MakeIndex_ThreeTags)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Find_Exclusive)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Walk_KeyOrder_Exclusive)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DurableAppend_Vorel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DurableAppend_SQLite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  UseMovieSettings(true);
  RatioReporter reporter;
  RunBenchmarks(argc, argv, reporter);
  std::printf("\nFigures:\n");
  struct Size {
    int32_t records;
    const char* label;
    double build, find, walk;  // goals: s, us, s
  };
  for (const Size& size :
       {Size{kScanRecords, "1M", 1.0, 2.0, 0.5}, Size{kLargeRecords, "10M", 10.0, 2.5, 2.5}}) {
    const std::string n = std::to_string(size.records);
    const std::string at = std::string(" at ") + size.label;
    PrintFigure(reporter, "MakeIndex of 3 tags" + at,
                "BM_MakeIndex_ThreeTags/" + n + "/iterations:1", 1, size.build, "s", 1);
    PrintFigure(reporter, "Find, exclusive" + at, "BM_Find_Exclusive/" + n + "/iterations:2",
                kSeeks, size.find, "us", 1e6);
    PrintFigure(reporter, "key-order walk, exclusive" + at,
                "BM_Walk_KeyOrder_Exclusive/" + n + "/iterations:2", 1, size.walk, "s", 1);
  }
  PrintRatio(reporter, "durable appends, 3 tags / SQLite WAL FULL",
             "BM_DurableAppend_Vorel/iterations:1", "BM_DurableAppend_SQLite/iterations:1", 1.5);
  benchmark::Shutdown();
  return 0;
}
