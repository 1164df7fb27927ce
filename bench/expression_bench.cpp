// Expression evaluation per record beside Xbase64's xbExpn on the 1,000,000-record table, with the
// allocations per evaluation counted.
//
// The raw records are read into memory once; every evaluation first copies one record into the
// evaluator's record buffer (33 bytes), so record reads are not part of the times.
#include <benchmark/benchmark.h>
#include <xbase64/xbase64.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/movie_table.h"
#include "bench/ratio_reporter.h"
#include "expressions/vrparser.h"
#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace {

using namespace vorel;
using vorel::bench::kHeaderLength;
using vorel::bench::kRecordLength;
using vorel::bench::kScanRecords;

// A benchmark's argument is an index into this list, so a new expression also needs the DenseRange
// bounds below raised.
const char* const kExpressions[] = {
    "UPPER(TITLE)+STR(YEAR,4)+DTOS(PREMIERE)",
    "YEAR > 1950",
    "YEAR > 1950 .AND. \"CA\" $ UPPER(TITLE)",
    "UPPER(TITLE)",
};

// Loaded on the first call and kept for the whole run, so both evaluators work on the same bytes.
// The table is generated first if needed, and the seek skips its header so that record i starts at
// i * kRecordLength.
const std::vector<char>& RawRecords() {
  static const std::vector<char> records = [] {
    vorel::bench::EnsureScanTable();
    std::vector<char> bytes(size_t{kScanRecords} * kRecordLength);
    std::ifstream in(vorel::bench::ScanTable(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(kHeaderLength));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }();
  return records;
}

// The value's first byte (C) or its number, so that no evaluation can be optimised away.
uint64_t Digest(char type, const void* value) {
  // The result type decides how the untyped pointer is read: text by its first byte, a logical as
  // a 32-bit integer, and everything else as a double.
  if (type == 'C') return static_cast<const uint8_t*>(value)[0];
  if (type == 'L') return static_cast<uint64_t>(*static_cast<const int32_t*>(value));
  return static_cast<uint64_t>(*static_cast<const double*>(value));
}

void ReportPerEvaluation(benchmark::State& state, uint64_t allocated) {
  const double evaluations = static_cast<double>(state.iterations()) * kScanRecords;
  // kIsRate divides the evaluations by the time and kInvert turns that into time per evaluation:
  // 3,000,000 evaluations in 0.3 s give 1e-7 s, shown with a prefix as 100n.
  state.counters["ns/eval"] =
      benchmark::Counter(evaluations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
  state.counters["allocs/eval"] = static_cast<double>(allocated) / evaluations;
}

// Copies each record into buffer and runs evaluateOne(digest) on it, which answers false when
// the evaluation failed.
template <typename EvaluateOne>
void TimeEvaluations(benchmark::State& state, char* buffer, EvaluateOne evaluateOne) {
  // Fetched before the loop, so that a first load does not count as evaluation time.
  const std::vector<char>& records = RawRecords();
  state.SetLabel(kExpressions[state.range(0)]);
  uint64_t allocated = 0;
  for (auto _ : state) {
    uint64_t digest = 0;
    // The counter covers the whole program, so only its growth across the pass is added;
    // allocations made between passes stay out.
    const uint64_t before = vorel::bench::AllocationCount();
    for (int32_t i = 0; i < kScanRecords; ++i) {
      // The copy is inside the timed loop for both evaluators, so it adds the same work to each
      // side.
      std::memcpy(buffer, records.data() + size_t(i) * kRecordLength, kRecordLength);
      // Returning here also skips the report below, so a partly finished pass yields no
      // per-evaluation counters.
      if (!evaluateOne(digest)) return state.SkipWithError("evaluation failed");
    }
    allocated += vorel::bench::AllocationCount() - before;
    benchmark::DoNotOptimize(digest);
  }
  ReportPerEvaluation(state, allocated);
}

void BM_Eval_Vorel(benchmark::State& state) {
  RawRecords();  // generated and read before the table is opened here
  Use(vorel::bench::ScanTable());
  // Compiled once, outside the timing, against the table just opened; a null result means that it
  // did not compile.
  CompiledExpr* expr = AssignExpr(kExpressions[state.range(0)]);
  if (!expr) {
    state.SkipWithError("does not compile");
  } else {
    // The expression takes its fields from the work area's record buffer, so overwriting that
    // buffer moves it to another record without navigation.
    TimeEvaluations(state, CurrentWorkArea()->file.recordBuffer, [expr](uint64_t& digest) {
      digest += Digest(expr->resultType, Evaluate(expr));
      return true;
    });
  }
  // Reached on the failure path too, so the table is closed either way. The expression goes first,
  // while the table it was compiled against is still open.
  FreeExpr(expr);
  CloseArea();
}

void BM_Eval_Xbase64(benchmark::State& state) {
  RawRecords();
  xbXBase x;
  xbDbf d(&x);
  if (d.OpenDatabase(vorel::bench::ScanTable().c_str()) != XB_NO_ERROR)
    return state.SkipWithError("open failed");
  xbExpn expn(&x);
  if (expn.ParseExpression(kExpressions[state.range(0)], &d) != XB_NO_ERROR) {
    state.SkipWithError("xbExpn cannot parse it");
  } else {
    // The tree and its result type are the same for every record, so they are fetched once; the
    // type then selects the getter that holds the result.
    xbExpNode* tree = expn.GetTree();
    const char type = expn.GetExpressionResultType(tree);
    TimeEvaluations(state, d.GetRecordBuf(), [&](uint64_t& digest) {
      // A false answer makes TimeEvaluations stop and mark the benchmark as failed.
      if (expn.ProcessExpression(tree, 0) != XB_NO_ERROR) return false;
      if (type == 'C')
        digest += static_cast<uint8_t>(expn.GetStringResult()[0]);
      else if (type == 'L')
        digest += static_cast<uint64_t>(expn.GetIntResult());
      else
        digest += static_cast<uint64_t>(expn.GetDoubleResult());
      return true;
    });
  }
  d.CloseDatabase();
}

// DenseRange includes both ends, giving one run for each of the four expressions. The differing
// iteration counts are part of the names that PrintRatio looks up.
BENCHMARK(BM_Eval_Vorel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Eval_Xbase64)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);

void PrintRatio(const vorel::bench::RatioReporter& r, int n) {
  const std::string suffix = "/" + std::to_string(n);
  const auto ours = r.seconds.find("BM_Eval_Vorel" + suffix + "/iterations:3");
  const auto theirs = r.seconds.find("BM_Eval_Xbase64" + suffix + "/iterations:2");
  if (ours == r.seconds.end()) return;
  // The figure is taken as the seconds of one pass over all records: 0.1 s for 1,000,000 records
  // is 100 ns each.
  const double ns = ours->second / kScanRecords * 1e9;
  // Without a peer figure our own time is still printed, but no ratio or goal.
  if (theirs == r.seconds.end()) {
    std::printf("%-44s %7.1f ns per evaluation (xbExpn cannot evaluate it)\n", kExpressions[n], ns);
    return;
  }
  // 100 ns against 2,000 ns gives 0.050, which meets the goal of a tenth.
  const double ratio = ours->second / theirs->second;
  std::printf("%-44s %7.1f ns / %7.1f ns = %5.3f  (goal <= 0.100: %s)\n", kExpressions[n], ns,
              theirs->second / kScanRecords * 1e9, ratio, ratio <= 0.1 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  // These settings apply to the whole run, so they are made before any benchmark compiles an
  // expression.
  vorel::DateType = 0;  // the generated dates are typed as MM/DD/YYYY
  vorel::CenturyOn = 1;
  benchmark::Initialize(&argc, argv);
  vorel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nPer evaluation (Vorel / xbExpn):\n");
  for (int n = 0; n < static_cast<int>(std::size(kExpressions)); ++n) PrintRatio(reporter, n);
  benchmark::Shutdown();
  return 0;
}
