// vorel export --csv beside GDAL's ogr2ogr -f CSV on the same 1,000,000-record table, each run as
// a program, with the ratio printed. The table is made once with vorel import (in
// $TMPDIR/vorel-bench, or /tmp) and reused while it is complete.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_dir.h"
#include "bench/ratio_reporter.h"

namespace {

constexpr int kRecords = 1'000'000;
// The header takes 32 bytes, 32 for each field and a terminator: 32 + 5 * 32 + 1 = 193. A record
// is the deletion flag plus 10 + 5 + 8 + 1 + 7 bytes, and one end-of-file byte follows: 32,000,194
// in all.
constexpr uint64_t kTableSize = 193 + uint64_t{kRecords} * 32 + 1;  // 5 fields, 32-byte records

std::string BenchDir() {
  static const std::string dir = vorel::bench::BenchDirectory("vorel-bench");
  return dir;
}

std::string Table() {
  return BenchDir() + "export1m.dbf";
}

bool Run(const std::string& command) {
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// Only the exact size counts as complete, so a table left by an interrupted import is deleted and
// made again. For a missing file file_size returns the largest uintmax_t, which never matches.
bool EnsureTable() {
  std::error_code ec;
  if (std::filesystem::file_size(Table(), ec) == kTableSize) return true;
  std::filesystem::remove(Table(), ec);
  const std::string csv = BenchDir() + "export1m.csv";
  {
    // The block closes the stream, and so flushes the CSV, before the import reads it.
    std::ofstream out(csv);
    out << "NAME,QTY,BORN,OK,PRICE\n";
    // Row 10 reads N10,10,2024-02-11,T,10.20. Months stay within 1 to 9 and days within 10 to 18,
    // so each date is valid.
    for (int i = 0; i < kRecords; ++i)
      out << "N" << i << ',' << i % 99999 << ",2024-" << (i % 9 + 1 < 10 ? "0" : "") << i % 9 + 1
          << "-1" << i % 9 << ',' << "TF"[i % 2] << ',' << i % 9999 << '.' << i % 90 + 10 << '\n';
  }
  const bool made = Run(std::string(VOREL_TOOL) + " import " + csv + " --into " + Table() +
                        " --fields 'name, C, 10, 0; qty, N, 5, 0; born, D, 8, 0; ok, L, 1, 0; "
                        "price, N, 7, 2'");
  std::filesystem::remove(csv, ec);
  return made;
}

void BM_Export_Vorel(benchmark::State& state) {
  // After SkipWithError the loop below runs no iterations, so no return is needed.
  if (!EnsureTable()) state.SkipWithError("the table could not be made");
  const std::string out = BenchDir() + "vorel-export.csv";
  for (auto _ : state)
    if (!Run(std::string(VOREL_TOOL) + " export " + Table() + " --csv -o " + out))
      state.SkipWithError("vorel export failed");
}

void BM_Export_Ogr2ogr(benchmark::State& state) {
  if (!EnsureTable()) state.SkipWithError("the table could not be made");
  // "command -v" is built into the shell that std::system starts, and fails when ogr2ogr is not on
  // the PATH.
  if (!Run("command -v ogr2ogr")) state.SkipWithError("ogr2ogr (gdal-bin) is not installed");
  const std::string out = BenchDir() + "ogr-export.csv";
  for (auto _ : state) {
    // Each run starts without an output file, so ogr2ogr never meets the one from the run before.
    std::filesystem::remove(out);
    if (!Run("ogr2ogr -f CSV " + out + " " + Table())) state.SkipWithError("ogr2ogr failed");
  }
}

BENCHMARK(BM_Export_Vorel)->Unit(benchmark::kMillisecond)->Iterations(3);
// The iteration count becomes part of the benchmark's name, as in "/iterations:3", which main()
// looks up: change both together.
BENCHMARK(BM_Export_Ogr2ogr)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vorel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.seconds.find("BM_Export_Vorel/iterations:3");
  const auto theirs = reporter.seconds.find("BM_Export_Ogr2ogr/iterations:3");
  // With one figure absent, as when a filter selects a single benchmark, there is no ratio to
  // print.
  if (ours == reporter.seconds.end() || theirs == reporter.seconds.end()) return 0;
  const double ratio = ours->second / theirs->second;
  std::printf("\nRatio (Vorel / peer):\n%-44s %8.3f s / %8.3f s = %5.3f  (goal <= 0.300: %s)\n",
              "export --csv vs ogr2ogr -f CSV", ours->second, theirs->second, ratio,
              ratio <= 0.3 ? "met" : "MISSED");
  return 0;
}
