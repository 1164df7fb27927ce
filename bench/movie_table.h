#pragma once
// The generated 1,000,000-record table of the demo's shape (TITLE C 20, YEAR N 4, PREMIERE D 8)
// that the benchmarks share. It is generated once in $TMPDIR/vorel-bench (or /tmp) and reused
// while it is complete.
#include <cstdint>
#include <string>
#include <vector>

namespace vorel::bench {

constexpr int32_t kScanRecords = 1'000'000;
constexpr uint16_t kRecordLength = 33;
constexpr uint64_t kHeaderLength = 129;

std::string BenchDir();
std::string ScanTable();
// Creates an empty table of the demo's shape.
void CreateMovieTable(const std::string& path);
// Fills the typed record of the current work area with record i of the generated data
// (dates typed as MM/DD/YYYY: DateType 0 with CenturyOn 1).
void FillMovie(int32_t i);
// The upper-cased titles of count records of table picked at random (the same ones every run).
std::vector<std::string> RandomTitleKeys(const std::string& table, int32_t records, int count);
// Generates ScanTable() unless it is already complete.
void EnsureScanTable();
// The settings the movie benchmarks run with: dates typed as MM/DD/YYYY (DateType 0, CenturyOn 1)
// and, with errorsAsCodes, errors left in LastError for the benchmark to report.
void UseMovieSettings(bool errorsAsCodes);

}  // namespace vorel::bench
