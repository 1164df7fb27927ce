// The vorel tool beside the programs people use for the same jobs, each run as a program on the
// same 1,000,000-record tables, with the ratios printed: export --csv beside GDAL's ogr2ogr -f
// CSV; on a movie table (TITLE C 20, YEAR N 4, PREMIERE D 8), export --sqlite beside ogr2ogr -f
// SQLite, and export --sort by an expression beside sqlite3's ORDER BY of the same expression on
// the exported database (no index). The tables are made once with vorel import (in
// $TMPDIR/vorel-bench, or /tmp) and reused while they are complete.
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

// Makes table (unless it has its complete size) with vorel import from the CSV text that
// writeCsv writes, with the field list given.
template <typename WriteCsv>
bool EnsureImported(const std::string& table, uint64_t size, const std::string& fields,
                    WriteCsv writeCsv) {
  std::error_code ec;
  if (std::filesystem::file_size(table, ec) == size) return true;
  std::filesystem::remove(table, ec);
  const std::string csv = table + ".csv";
  {
    std::ofstream out(csv);
    writeCsv(out);
  }
  const bool made = Run(std::string(VOREL_TOOL) + " import " + csv + " --into " + table +
                        " --fields '" + fields + "'");
  std::filesystem::remove(csv, ec);
  return made;
}

bool EnsureTable() {
  return EnsureImported(Table(), kTableSize,
                        "name, C, 10, 0; qty, N, 5, 0; born, D, 8, 0; ok, L, 1, 0; price, N, 7, 2",
                        [](std::ofstream& out) {
                          out << "NAME,QTY,BORN,OK,PRICE\n";
                          for (int i = 0; i < kRecords; ++i)
                            out << "N" << i << ',' << i % 99999 << ",2024-"
                                << (i % 9 + 1 < 10 ? "0" : "") << i % 9 + 1 << "-1" << i % 9 << ','
                                << "TF"[i % 2] << ',' << i % 9999 << '.' << i % 90 + 10 << '\n';
                        });
}

constexpr uint64_t kMovieSize = 129 + uint64_t{kRecords} * 33 + 1;  // 3 fields, 33-byte records

std::string Movies() {
  return BenchDir() + "movie1m-cli.dbf";
}

std::string MovieDatabase() {
  return BenchDir() + "movie1m-cli.db";
}

// Titles in mixed case and in an order unrelated to the record numbers, so that the sort works.
bool EnsureMovies() {
  std::error_code ec;
  if (std::filesystem::file_size(Movies(), ec) != kMovieSize)
    std::filesystem::remove(MovieDatabase(), ec);  // made from the table that is no more
  return EnsureImported(Movies(), kMovieSize, "title, C, 20, 0; year, N, 4, 0; premiere, D, 8, 0",
                        [](std::ofstream& out) {
                          out << "TITLE,YEAR,PREMIERE\n";
                          for (int i = 0; i < kRecords; ++i) {
                            const int64_t scrambled = int64_t{i} * 7919 % 1000003;
                            out << (i % 2 ? "film " : "Film ") << scrambled << ',' << 1900 + i % 120
                                << ',' << 1900 + i % 120 << '-' << (i % 12 + 1 < 10 ? "0" : "")
                                << i % 12 + 1 << '-' << (i % 28 + 1 < 10 ? "0" : "") << i % 28 + 1
                                << '\n';
                          }
                        });
}

bool EnsureMovieDatabase() {
  if (!EnsureMovies()) return false;
  std::error_code ec;
  if (std::filesystem::exists(MovieDatabase(), ec)) return true;
  return Run(std::string(VOREL_TOOL) + " export " + Movies() + " --sqlite " + MovieDatabase() +
             " --table movie");
}

// Runs command into out (a file the program writes, removed before each run and at the end)
// when ready says the input is there and the program is installed.
void RunInto(benchmark::State& state, bool ready, const char* program, const std::string& command,
             const std::string& out) {
  if (!ready) state.SkipWithError("the table or database could not be made");
  if (!Run(std::string("command -v ") + program))
    state.SkipWithError("a program the run needs is not installed");
  for (auto _ : state) {
    std::filesystem::remove(out);
    if (!Run(command)) state.SkipWithError("the program failed");
  }
  std::filesystem::remove(out);
}

std::string VorelExport(const std::string& arguments, const std::string& out) {
  return std::string(VOREL_TOOL) + " export " + Movies() + " " + arguments + " " + out;
}

std::string Sqlite3Query(const std::string& query, const std::string& out) {
  return "sqlite3 -csv -header " + MovieDatabase() + " '" + query + "' > " + out;
}

void BM_Export_Vorel(benchmark::State& state) {
  const std::string out = BenchDir() + "vorel-export.csv";
  RunInto(state, EnsureTable(), VOREL_TOOL,
          std::string(VOREL_TOOL) + " export " + Table() + " --csv -o " + out, out);
}

void BM_Export_Ogr2ogr(benchmark::State& state) {
  const std::string out = BenchDir() + "ogr-export.csv";
  RunInto(state, EnsureTable(), "ogr2ogr", "ogr2ogr -f CSV " + out + " " + Table(), out);
}

void BM_ExportSqlite_Vorel(benchmark::State& state) {
  const std::string out = BenchDir() + "vorel-export.db";
  RunInto(state, EnsureMovies(), VOREL_TOOL, VorelExport("--sqlite", out), out);
}

void BM_ExportSqlite_Ogr2ogr(benchmark::State& state) {
  const std::string out = BenchDir() + "ogr-export.db";
  RunInto(state, EnsureMovies(), "ogr2ogr", "ogr2ogr -f SQLite " + out + " " + Movies(), out);
}

void BM_Sort_Vorel(benchmark::State& state) {
  const std::string out = BenchDir() + "vorel-sorted.csv";
  RunInto(state, EnsureMovies(), VOREL_TOOL, VorelExport("--csv --sort 'UPPER(TITLE)' -o", out),
          out);
}

void BM_Sort_Sqlite3(benchmark::State& state) {
  const std::string out = BenchDir() + "sqlite-sorted.csv";
  RunInto(state, EnsureMovieDatabase(), "sqlite3",
          Sqlite3Query("SELECT * FROM movie ORDER BY upper(title)", out), out);
}

// For reference: the plain export beside a plain SELECT, the part of the sort that is no sort.
void BM_Plain_Vorel(benchmark::State& state) {
  const std::string out = BenchDir() + "vorel-plain.csv";
  RunInto(state, EnsureMovies(), VOREL_TOOL, VorelExport("--csv -o", out), out);
}

void BM_Plain_Sqlite3(benchmark::State& state) {
  const std::string out = BenchDir() + "sqlite-plain.csv";
  RunInto(state, EnsureMovieDatabase(), "sqlite3", Sqlite3Query("SELECT * FROM movie", out), out);
}

BENCHMARK(BM_Export_Vorel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Export_Ogr2ogr)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSqlite_Vorel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSqlite_Ogr2ogr)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sort_Vorel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sort_Sqlite3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain_Vorel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain_Sqlite3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  vorel::bench::RatioReporter reporter;
  vorel::bench::RunBenchmarks(argc, argv, reporter);
  std::printf("\nRatios (Vorel / peer):\n");
  vorel::bench::PrintRatio(reporter, "export --csv vs ogr2ogr -f CSV",
                           "BM_Export_Vorel/iterations:3", "BM_Export_Ogr2ogr/iterations:3", 0.3);
  vorel::bench::PrintRatio(reporter, "export --sqlite vs ogr2ogr -f SQLite",
                           "BM_ExportSqlite_Vorel/iterations:3",
                           "BM_ExportSqlite_Ogr2ogr/iterations:3", 0.5);
  vorel::bench::PrintRatio(reporter, "--sort UPPER(TITLE) vs sqlite3 ORDER BY",
                           "BM_Sort_Vorel/iterations:3", "BM_Sort_Sqlite3/iterations:3", 1.0);
  vorel::bench::PrintRatio(reporter, "plain export --csv vs sqlite3 SELECT (reference)",
                           "BM_Plain_Vorel/iterations:3", "BM_Plain_Sqlite3/iterations:3", 1.0);
  return 0;
}
