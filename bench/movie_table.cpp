#include "bench/movie_table.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "bench/bench_dir.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tables/dbf4.h"

namespace vorel::bench {
namespace {

// Byte 0 holds the length and the text follows without a terminator.
void SetText(int field, const char* text, size_t length) {
  uint8_t* member = static_cast<uint8_t*>(FieldAddress(field));
  member[0] = static_cast<uint8_t>(length);
  std::memcpy(member + 1, text, length);
}

void SetInt(int field, int32_t value) {
  std::memcpy(FieldAddress(field), &value, 4);
}

}  // namespace

std::string BenchDir() {
  static const std::string dir = BenchDirectory("vorel-bench");
  return dir;
}

std::string ScanTable() {
  return BenchDir() + "movie1m.dbf";
}

void CreateMovieTable(const std::string& path) {
  const FieldInfo fields[] = {
      {"TITLE", 'C', 20, 0, 0}, {"YEAR", 'N', 4, 0, 0}, {"PREMIERE", 'D', 8, 0, 0}};
  DbfFile work;
  CreateDbf(work, path, fields);
}

void FillMovie(int32_t i) {
  char title[24];
  const int n = std::snprintf(title, sizeof title, "Movie %07d", i);
  SetText(1, title, static_cast<size_t>(n));
  SetInt(2, 1900 + i % 120);
  char date[24];
  // Days stop at 28, so the date exists in every month: record 1 gives 02/02/1901.
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + i % 12, 1 + i % 28, 1900 + i % 120);
  SetText(3, date, 10);
}

std::vector<std::string> RandomTitleKeys(const std::string& table, int32_t records, int count) {
  std::vector<std::string> keys;
  Use(table + " EXCLUSIVE");
  std::mt19937 random(42);
  std::uniform_int_distribution<int32_t> pick(1, records);
  for (int i = 0; i < count; ++i) {
    GO(pick(random));
    keys.push_back(AnsiUpper(FieldText(1, RecNo())));
  }
  CloseArea();
  return keys;
}

void EnsureScanTable() {
  std::error_code ec;
  // A complete file has 129 + 1,000,000 * 33 + 1 = 33,000,130 bytes, the last being the
  // end-of-file marker. For a missing file file_size returns the largest value, so the table is
  // generated.
  if (std::filesystem::file_size(ScanTable(), ec) ==
      kHeaderLength + uint64_t{kScanRecords} * kRecordLength + 1)
    return;
  CreateMovieTable(ScanTable());
  Use(ScanTable() + " EXCLUSIVE");
  for (int32_t i = 1; i <= kScanRecords; ++i) {
    FillMovie(i);
    Append();
  }
  CloseArea();
}

void UseMovieSettings(bool errorsAsCodes) {
  DateType = 0;
  CenturyOn = 1;
  if (errorsAsCodes) HandleErrorsAtOnce = false;
}

}  // namespace vorel::bench
