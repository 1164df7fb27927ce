// Table scans and appends beside shapelib and Xbase64 on the same files, with the ratios printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <shapefil.h>
#include <unistd.h>
#include <xbase64/xbase64.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/movie_table.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase64_movie.h"
#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tables/vrdbflow.h"

namespace {

using namespace vorel;

using vorel::bench::BenchDir;
using vorel::bench::CreateMovieTable;
using vorel::bench::EnsureScanTable;
using vorel::bench::FillMovie;
using vorel::bench::kHeaderLength;
using vorel::bench::kRecordLength;
using vorel::bench::kScanRecords;
using vorel::bench::ScanTable;

// Used by the append benchmarks of both sides and as the divisor for the time per append in main.
constexpr int32_t kAppendRecords = 100'000;
// ---- Scans -----------------------------------------------------------------------------------

void ScanVorel(benchmark::State& state, const char* options) {
  // Generating and opening the table happen before the loop, so the figure covers the scan alone.
  EnsureScanTable();
  // The options are glued to the file name, which is why " EXCLUSIVE" begins with a space. An
  // empty string opens the table shared.
  Use(ScanTable() + options);
  // The members of the typed record stay where they are; every move refills them.
  const uint8_t* title = static_cast<const uint8_t*>(FieldAddress(1));
  const uint8_t* yearField = static_cast<const uint8_t*>(FieldAddress(2));
  const uint8_t* premiere = static_cast<const uint8_t*>(FieldAddress(3));
  for (auto _ : state) {
    uint64_t sum = 0;
    int32_t records = 0;
    GoTop();
    while (!dEOF()) {
      int32_t year;
      // The YEAR member is a raw 4-byte integer, and memcpy reads it without relying on its
      // alignment.
      std::memcpy(&year, yearField, 4);
      // Byte 0 of a text member is its length, so title[title[0]] is its last character: with a
      // length of 13 that is title[13]. Touching the three fields makes the scan use their values.
      sum += title[title[0]] + static_cast<uint32_t>(year) + premiere[premiere[0]];
      ++records;
      SKIP(1);
    }
    // Catches a scan that stopped early or a table of the wrong size, whose time would mean
    // nothing.
    if (records != kScanRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(sum);
  }
  CloseArea();
}

void BM_Scan_Vorel_Exclusive(benchmark::State& state) {
  ScanVorel(state, " EXCLUSIVE");
}
void BM_Scan_Vorel_Shared(benchmark::State& state) {
  ScanVorel(state, "");
}

void BM_Scan_Shapelib(benchmark::State& state) {
  EnsureScanTable();
  for (auto _ : state) {
    // Unlike ScanVorel, this loop opens and closes the file inside the measured time.
    DBFHandle h = DBFOpen(ScanTable().c_str(), "rb");
    const int count = DBFGetRecordCount(h);
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i) {
      // Shapelib numbers fields from 0, where FieldAddress counts from 1. The returned string
      // lives in a buffer the library reuses, so its length is taken at once.
      sum += std::strlen(DBFReadStringAttribute(h, i, 0));
      sum += static_cast<uint32_t>(DBFReadIntegerAttribute(h, i, 1));
      sum += std::strlen(DBFReadStringAttribute(h, i, 2));
    }
    DBFClose(h);
    if (count != kScanRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Scan_Xbase64(benchmark::State& state) {
  EnsureScanTable();
  for (auto _ : state) {
    xbXBase x;
    xbDbf d(&x);
    if (d.OpenDatabase(ScanTable().c_str()) != XB_NO_ERROR) state.SkipWithError("open failed");
    uint64_t sum = 0;
    int32_t records = 0;
    // Room for the 20 and 8 characters of the fields and a terminator.
    char title[32], premiere[16];
    // The loop ends on any code but XB_NO_ERROR, so a read error looks like the end of the table
    // here. The record count below tells them apart.
    for (xbShort rc = d.GetFirstRecord(); rc == XB_NO_ERROR; rc = d.GetNextRecord()) {
      d.GetField(xbShort{0}, title);
      sum += std::strlen(title) + static_cast<uint64_t>(d.GetLongField(xbShort{1}));
      d.GetField(xbShort{2}, premiere);
      sum += std::strlen(premiere);
      ++records;
    }
    d.CloseDatabase();
    if (records != kScanRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(sum);
  }
}

// The floor of a shared scan: one positioned read per record and nothing else.
void BM_Scan_BarePread(benchmark::State& state) {
  EnsureScanTable();
  const int fd = ::open(ScanTable().c_str(), O_RDONLY);
  char record[kRecordLength];
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int32_t i = 0; i < kScanRecords; ++i) {
      // Records follow the header without gaps: record 2 starts at 129 + 2 * 33 = 195. The index
      // is widened to 64 bits before it is multiplied.
      if (::pread(fd, record, kRecordLength,
                  static_cast<off_t>(kHeaderLength + uint64_t(i) * kRecordLength)) != kRecordLength)
        state.SkipWithError("short read");
      // One byte of the record, the fifth character of the title after the deletion flag, so that
      // the buffer is used.
      sum += static_cast<uint8_t>(record[5]);
    }
    benchmark::DoNotOptimize(sum);
  }
  ::close(fd);
}

// ---- Appends ---------------------------------------------------------------------------------

void BM_Append_Vorel(benchmark::State& state) {
  const std::string path = BenchDir() + "append_vorel.dbf";
  for (auto _ : state) {
    // A new empty table per iteration keeps the appends from piling up. Creating and closing it
    // are part of the measured time.
    CreateMovieTable(path);
    Use(path);
    // The lock is taken once for the whole batch, which is what sets this run apart from
    // BM_Append_Vorel_LockEach.
    if (!ALock()) state.SkipWithError("no append lock");
    for (int32_t i = 1; i <= kAppendRecords; ++i) {
      FillMovie(i);
      Append();
    }
    Unlock();
    CloseArea();
  }
}

// One ALock / Append / Unlock per record on a shared table: each unlock publishes the prolog
// count and the end-of-file marker for other programs.
void BM_Append_Vorel_LockEach(benchmark::State& state) {
  const std::string path = BenchDir() + "append_lock_each.dbf";
  for (auto _ : state) {
    CreateMovieTable(path);
    Use(path);
    for (int32_t i = 1; i <= kAppendRecords; ++i) {
      // Locking, filling, appending and unlocking all repeat per record, so the difference from
      // BM_Append_Vorel is the price of the lock and of publishing the count.
      if (!ALock()) state.SkipWithError("no append lock");
      FillMovie(i);
      Append();
      Unlock();
    }
    CloseArea();
  }
}

void BM_Append_Shapelib(benchmark::State& state) {
  const std::string path = BenchDir() + "append_shp.dbf";
  char title[24], date[12];
  for (auto _ : state) {
    DBFHandle h = DBFCreate(path.c_str());
    DBFAddField(h, "TITLE", FTString, 20, 0);
    DBFAddField(h, "YEAR", FTInteger, 4, 0);
    DBFAddField(h, "PREMIERE", FTDate, 8, 0);
    // Shapelib counts records from 0 and FillMovie from 1, hence i + 1 in the values: record 0
    // here is "Movie 0000001" with the year 1901.
    for (int i = 0; i < kAppendRecords; ++i) {
      std::snprintf(title, sizeof title, "Movie %07d", i + 1);
      // Shapelib takes the date as it is stored, year first: 19010202 for the first record, the
      // same day FillMovie types as 02/02/1901.
      std::snprintf(date, sizeof date, "%04d%02d%02d", 1900 + (i + 1) % 120, 1 + (i + 1) % 12,
                    1 + (i + 1) % 28);
      DBFWriteStringAttribute(h, i, 0, title);
      DBFWriteIntegerAttribute(h, i, 1, 1900 + (i + 1) % 120);
      DBFWriteStringAttribute(h, i, 2, date);
    }
    DBFClose(h);
  }
}

void BM_Append_Xbase64(benchmark::State& state) {
  const std::string path = BenchDir() + "append_xb.dbf";
  for (auto _ : state) {
    xbXBase x;
    xbDbf d(&x);
    if (vorel::bench::CreateXbase64MovieTable(d, path) != XB_NO_ERROR)
      state.SkipWithError("create failed");
    for (int i = 1; i <= kAppendRecords; ++i) {
      // Blanks Xbase64's record buffer and fills it with the values FillMovie(i) gives, so both
      // sides append the same data.
      vorel::bench::FillXbase64Movie(d, i);
      d.AppendRecord();
    }
    d.CloseDatabase();
  }
}

BENCHMARK(BM_Scan_Vorel_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan_Vorel_Shared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan_Shapelib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan_Xbase64)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Scan_BarePread)->Unit(benchmark::kMillisecond)->Iterations(3);
// ---- Replaces of records that cross pages ------------------------------------------------------

// Records of 1001 bytes: about a quarter of them cross a 4 KB page, and a rewrite of one of those
// goes through the table's record journal first. Replacing only the others shows what the
// journal costs.
constexpr int32_t kWideRecords = 20'000;

void EnsureWideTable(const std::string& path) {
  std::vector<FieldInfo> fields;
  for (const char* name : {"A", "B", "C", "D"}) {
    FieldInfo field;
    field.name = name;
    field.type = 'C';
    field.length = 250;
    fields.push_back(field);
  }
  DbfFile work;
  CreateDbf(work, path, fields);
  Use(path + " EXCLUSIVE");
  for (int32_t i = 1; i <= kWideRecords; ++i) {
    ClearRecord();
    Append();
  }
  CloseArea();
}

void ReplaceWide(benchmark::State& state, bool crossing) {
  const std::string path = BenchDir() + "replace_wide.dbf";
  EnsureWideTable(path);
  Use(path + " EXCLUSIVE");
  const DbfFile& f = CurrentWorkArea()->file;
  std::vector<int32_t> records;
  for (int32_t n = 1; n <= kWideRecords; ++n)
    if (CrossesFilePage(f.RecordOffset(n), f.recordLength) == crossing) records.push_back(n);
  int32_t round = 0;
  for (auto _ : state) {
    ++round;
    for (const int32_t n : records) {
      GO(n);
      std::memset(FieldAddress(2), 'a' + round % 26, 250);
      Replace();
    }
  }
  state.counters["replaces/s"] = benchmark::Counter(
      static_cast<double>(records.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  CloseArea();
}

void BM_Replace_Vorel_WideRecordsCrossingPages(benchmark::State& state) {
  ReplaceWide(state, true);
}
void BM_Replace_Vorel_WideRecordsWithinPages(benchmark::State& state) {
  ReplaceWide(state, false);
}

BENCHMARK(BM_Append_Vorel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Vorel_LockEach)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Shapelib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Xbase64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Replace_Vorel_WideRecordsCrossingPages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Replace_Vorel_WideRecordsWithinPages)->Unit(benchmark::kMillisecond)->Iterations(5);

using vorel::bench::PrintRatio;
using vorel::bench::RatioReporter;
using vorel::bench::RunBenchmarks;
using vorel::bench::UseMovieSettings;

}  // namespace

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  UseMovieSettings(false);
  RatioReporter reporter;
  RunBenchmarks(argc, argv, reporter);
  std::printf("\nRatios (Vorel / peer):\n");
  PrintRatio(reporter, "exclusive scan vs shapelib", "BM_Scan_Vorel_Exclusive/iterations:3",
             "BM_Scan_Shapelib/iterations:3", 0.5);
  PrintRatio(reporter, "shared scan vs Xbase64", "BM_Scan_Vorel_Shared/iterations:3",
             "BM_Scan_Xbase64/iterations:2", 1.0 / 3);
  PrintRatio(reporter, "100k appends under one ALock vs shapelib", "BM_Append_Vorel/iterations:3",
             "BM_Append_Shapelib/iterations:3", 0.5);
  PrintRatio(reporter, "shared scan vs bare pread loop", "BM_Scan_Vorel_Shared/iterations:3",
             "BM_Scan_BarePread/iterations:3", 1.5);
  PrintRatio(reporter, "100k appends vs Xbase64", "BM_Append_Vorel/iterations:3",
             "BM_Append_Xbase64/iterations:3", 1.0);
  const auto batched = reporter.seconds.find("BM_Append_Vorel/iterations:3");
  const auto lockEach = reporter.seconds.find("BM_Append_Vorel_LockEach/iterations:3");
  if (batched != reporter.seconds.end() && lockEach != reporter.seconds.end())
    std::printf("append lock taken per record: %.2f us per append (%.2f us under one lock)\n",
                lockEach->second / kAppendRecords * 1e6, batched->second / kAppendRecords * 1e6);
  benchmark::Shutdown();
  return 0;
}
