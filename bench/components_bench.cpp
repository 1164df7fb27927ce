// The table component on a 1,000,000-record table against a 1,000-record one: opening, First,
// Last and moving by a page take about as long on both, since neither opening nor navigation
// reads the whole table. Prints the ratios.
//
// Both tables have the demo's shape and are generated once in $TMPDIR/vorel-bench (or /tmp).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/ratio_reporter.h"
#include "components/uvrfds.h"
#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "vcl/db/datasource.h"

namespace {

using namespace vorel;

constexpr int kPage = 20;  // rows of a grid
// The deletion flag and the three fields: 1 + 20 + 4 + 8.
constexpr uint16_t kRecordLength = 33;

// The static initialiser makes the folder on the first call only; later calls just build the name.
std::string TablePath(int records) {
  static const std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() / "vorel-bench";
    std::filesystem::create_directories(path);
    return path;
  }();
  return (dir / ("components_" + std::to_string(records) + ".dbf")).string();
}

// The header from the engine's table creation, then the records written as one stream.
void EnsureTable(int records) {
  const std::string path = TablePath(records);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // 129 is the header of three fields (32 + 3 * 32 + 1) and the 1 is the end-of-file byte, so
  // 1,000 records need 33,130 bytes. Any other size, or a missing file, leads to a new table.
  if (!ec && size > 0 && (size - 1 - 129) == uint64_t{kRecordLength} * records) return;
  const FieldInfo fields[] = {
      {"TITLE", 'C', 20, 0, 0}, {"YEAR", 'N', 4, 0, 0}, {"PREMIERE", 'D', 8, 0, 0}};
  DbfFile work;
  CreateDbf(work, path, fields);
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Bytes 8 and 9 hold the header length, low byte first. The casts to uint8_t matter where char
  // is signed: 129 is stored as 0x81 0x00, and 0x81 would otherwise extend to a negative number.
  const uint16_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9])
                                                                     << 8;
  // Drops whatever follows the header, so that the first record starts right at the header length.
  bytes.resize(headerLength);
  // The record count is in bytes 4 to 7, low byte first: 1,000,000 (0x0F4240) becomes 40 42 0F 00.
  for (int i = 0; i < 4; ++i)
    bytes[4 + i] = static_cast<char>((uint32_t(records) >> (8 * i)) & 0xFF);
  std::string body;
  body.reserve(size_t{kRecordLength} * records + 1);
  // The extra byte is for snprintf's terminating null, which is not copied into the body.
  char record[kRecordLength + 1];
  for (int i = 1; i <= records; ++i) {
    // The leading space marks the record as not deleted, and %-20.20s pads or cuts the title to
    // exactly 20 characters. Record 1 gets "Movie 1", 1901 and 19010202; days stop at 28, so they
    // fit every month.
    std::snprintf(record, sizeof record, " %-20.20s%4d%04d%02d%02d",
                  ("Movie " + std::to_string(i)).c_str(), 1900 + i % 120, 1900 + i % 120,
                  1 + i % 12, 1 + i % 28);
    body.append(record, kRecordLength);
  }
  // The end-of-file mark, which the size check above counts as one byte.
  body.push_back('\x1A');
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes << body;
}

// A table component on one of the tables with a grid-sized data link.
struct OpenTable {
  // The file must exist before the component opens it, as creation on demand is switched off. The
  // name differs with the record count.
  explicit OpenTable(int records) {
    EnsureTable(records);
    dbf.SetName("Bench" + std::to_string(records));
    dbf.SetDbfFileName(TablePath(records));
    dbf.SetCreateIfNotFound(false);
    source.SetDataSet(&dbf);
    link.SetDataSource(&source);
    link.SetBufferCount(kPage);
  }
  // Declaration order matters: members are destroyed in reverse, so the link goes before the
  // source it points to, and the source before the table.
  TVrDbf dbf;
  vcl::TDataSource source;
  vcl::TDataLink link;
};

void BM_Open(benchmark::State& state) {
  OpenTable table(static_cast<int>(state.range(0)));
  // Closing is timed together with opening, and is needed so that each iteration starts from a
  // closed table.
  for (auto _ : state) {
    table.dbf.Open();
    table.dbf.Close();
  }
}

// Generating and opening the table happen before the loop, outside the measured time.
void BM_First(benchmark::State& state) {
  OpenTable table(static_cast<int>(state.range(0)));
  table.dbf.Open();
  for (auto _ : state) table.dbf.First();
}

void BM_Last(benchmark::State& state) {
  OpenTable table(static_cast<int>(state.range(0)));
  table.dbf.Open();
  for (auto _ : state) table.dbf.Last();
}

void BM_Page(benchmark::State& state) {
  OpenTable table(static_cast<int>(state.range(0)));
  table.dbf.Open();
  // Starting in the middle and alternating the direction keeps every move clear of both ends,
  // however many iterations run: 500, 520, 500 and so on for the small table.
  table.dbf.SetRecNo(static_cast<int>(state.range(0) / 2));
  int direction = 1;
  for (auto _ : state) {
    table.dbf.MoveBy(direction * kPage);
    direction = -direction;
  }
}

// The arguments become the name suffixes "/1000" and "/1000000" by which PrintRatio finds the
// figures.
BENCHMARK(BM_Open)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_First)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_Last)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_Page)->Arg(1000)->Arg(1000000);

using vorel::bench::RatioReporter;

void PrintRatio(const RatioReporter& r, const std::string& name, double goal) {
  const auto big = r.seconds.find(name + "/1000000"), small = r.seconds.find(name + "/1000");
  // A benchmark that was filtered out has no figure, so its line is left out.
  if (big == r.seconds.end() || small == r.seconds.end()) return;
  // For example, 30 us on the large table against 20 us on the small one gives 1.50, which meets a
  // goal of 2.0.
  const double ratio = big->second / small->second;
  std::printf("%-10s %10.2f us / %10.2f us = %6.2f  (goal <= %.1f: %s)\n", name.c_str(),
              big->second * 1e6, small->second * 1e6, ratio, goal,
              ratio <= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (1,000,000 records / 1,000 records):\n");
  for (const char* name : {"BM_Open", "BM_First", "BM_Last", "BM_Page"})
    PrintRatio(reporter, name, 2.0);
  benchmark::Shutdown();
  return 0;
}
