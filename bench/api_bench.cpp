// The table API beside the command set on the same files: a scan reading three fields, find by
// a tag and appends, with the ratios printed against their goals.
#include <benchmark/benchmark.h>
#include <vorel/vorel.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/movie_table.h"
#include "bench/ratio_reporter.h"
#include "indexes/vrndx.h"
#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tables/dbf4.h"

namespace {

using namespace vorel;
using namespace vorel::bench;

constexpr int kFinds = 20'000;
constexpr int32_t kAppends = 100'000;

// ---- Scan: TITLE, YEAR and PREMIERE of every record ----------------------------------------

void BM_Scan_CommandSet(benchmark::State& state) {
  EnsureScanTable();
  Use(ScanTable());
  const auto* title = static_cast<const uint8_t*>(FieldAddress(1));
  const auto* yearField = static_cast<const uint8_t*>(FieldAddress(2));
  const auto* premiere = static_cast<const uint8_t*>(FieldAddress(3));
  for (auto _ : state) {
    uint64_t sum = 0;
    int32_t records = 0;
    for (GoTop(); !dEOF(); SKIP(1)) {
      const std::string text(reinterpret_cast<const char*>(title + 1), title[0]);
      int32_t year;
      std::memcpy(&year, yearField, 4);
      const std::string date(reinterpret_cast<const char*>(premiere + 1), premiere[0]);
      sum += text.size() + static_cast<uint32_t>(year) + static_cast<uint8_t>(date[1]);
      ++records;
    }
    if (records != kScanRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(sum);
  }
  CloseArea();
}

void BM_Scan_Api(benchmark::State& state) {
  EnsureScanTable();
  Table table = Table::open(ScanTable()).value();
  for (auto _ : state) {
    uint64_t sum = 0;
    int32_t records = 0;
    for (const Record& r : table.scan()) {
      const std::string text = r.get<std::string>("TITLE").value();
      const int64_t year = r.get<int64_t>("YEAR").value();
      const auto date = r.get<std::chrono::year_month_day>("PREMIERE").value();
      sum += text.size() + static_cast<uint64_t>(year) + static_cast<unsigned>(date->day());
      ++records;
    }
    if (records != kScanRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(sum);
  }
}

// ---- Find: the records of a key, by the TITLE tag -------------------------------------------

std::string IndexedTable() {
  EnsureScanTable();
  const std::string path = BenchDir() + "api1m.dbf";
  if (!std::filesystem::exists(path)) {
    std::filesystem::copy_file(ScanTable(), path);
    Use(path + " EXCLUSIVE");
    MakeIndex({{"TITLE", "UPPER(TITLE)", "", false, false}}, "");
    CloseArea();
  }
  return path;
}

const std::vector<std::string>& FindKeys() {
  static std::vector<std::string> keys;
  if (!keys.empty()) return keys;
  std::mt19937 random(42);
  std::uniform_int_distribution<int32_t> pick(1, kScanRecords);
  char key[24];
  for (int i = 0; i < kFinds; ++i) {
    std::snprintf(key, sizeof key, "MOVIE %07d", pick(random));
    keys.push_back(key);
  }
  return keys;
}

// The command set's form of the same range: Find, then the records while their key matches.
void BM_Find_CommandSet(benchmark::State& state) {
  const std::vector<std::string>& keys = FindKeys();
  Use(IndexedTable());
  SetIndexTo("");
  SetOrderToTag("TITLE");
  const auto* title = static_cast<const uint8_t*>(FieldAddress(1));
  for (auto _ : state) {
    int found = 0;
    for (const std::string& key : keys) {
      for (Find(key); IndexFound && !dEOF(); SKIP(1)) {
        const std::string text =
            AnsiUpper(std::string(reinterpret_cast<const char*>(title + 1), title[0]));
        if (text.compare(0, key.size(), key) != 0) break;
        ++found;
      }
    }
    if (found != kFinds) state.SkipWithError("a key was not found");
  }
  CloseArea();
}

void BM_Find_Api(benchmark::State& state) {
  const std::vector<std::string>& keys = FindKeys();
  Table table = Table::open(IndexedTable()).value();
  for (auto _ : state) {
    int found = 0;
    for (const std::string& key : keys)
      for (const Record& r : table.find("TITLE", key)) found += r.number() > 0;
    if (found != kFinds) state.SkipWithError("a key was not found");
  }
}

// ---- Appends: 100,000 records under one append lock -----------------------------------------

std::string FreshTable() {
  const std::string path = BenchDir() + "api_appends.dbf";
  CreateMovieTable(path);
  return path;
}

void BM_Append_CommandSet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Use(FreshTable());
    state.ResumeTiming();
    ALock();
    for (int32_t i = 1; i <= kAppends; ++i) {
      FillMovie(i);
      Append();
    }
    Unlock();
    if (LastError != 0) state.SkipWithError(LastErrorMsg.c_str());
    CloseArea();
  }
}

void BM_Append_Api(benchmark::State& state) {
  char title[24];
  for (auto _ : state) {
    state.PauseTiming();
    Table table = Table::open(FreshTable()).value();
    state.ResumeTiming();
    {
      AppendLockGuard lock = table.lockAppend().value();
      for (int32_t i = 1; i <= kAppends; ++i) {
        const int n = std::snprintf(title, sizeof title, "Movie %07d", i);
        const std::chrono::year_month_day premiere{
            std::chrono::year(1900 + i % 120),
            std::chrono::month(static_cast<unsigned>(1 + i % 12)),
            std::chrono::day(static_cast<unsigned>(1 + i % 28))};
        if (!table.append({{"TITLE", std::string_view(title, static_cast<size_t>(n))},
                           {"YEAR", 1900 + i % 120},
                           {"PREMIERE", premiere}}))
          state.SkipWithError("append failed");
      }
    }
    (void)table.close();
  }
}

BENCHMARK(BM_Scan_CommandSet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan_Api)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Find_CommandSet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Find_Api)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_CommandSet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Api)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  UseMovieSettings(true);
  RatioReporter reporter;
  RunBenchmarks(argc, argv, reporter);
  std::printf("\nRatios (table API / command set):\n");
  PrintRatio(reporter, "scan of 1M records, three fields", "BM_Scan_Api/iterations:3",
             "BM_Scan_CommandSet/iterations:3", 1.2);
  PrintRatio(reporter, "20,000 finds by the TITLE tag", "BM_Find_Api/iterations:3",
             "BM_Find_CommandSet/iterations:3", 1.1);
  PrintRatio(reporter, "100,000 appends under one lock", "BM_Append_Api/iterations:3",
             "BM_Append_CommandSet/iterations:3", 1.2);
}
