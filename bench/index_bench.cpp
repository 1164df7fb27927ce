// Production indexes on the 1,000,000-record movie table: builds, key seeks, a key-order walk
// and appends with three tags maintained, printed against their goals. The peer column is Debian's
// Xbase64 3.1.2 with NDX files (index_peer_xbase64.cpp): CreateIndex + ReIndex of UPPER(TITLE),
// FindKey of the same keys, a GetFirstKey/GetNextKey walk and appends with three NDX files open.
// It runs with its four-byte file numbers read soundly (its own readers leave the upper half of a
// 64-bit long unset, which crashed SplitINode at the first interior split). Not measured: the
// peer's three-index build of the 1M table, as its YEAR index (120 distinct keys) builds in
// quadratic time there and its PREMIERE index loses keys when they arrive out of order: the
// appends' figure is marked "wrong result" for that (8 of 100,000 dates missing from its walk).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/index_peer_sqlite.h"
#include "bench/index_peer_xbase64.h"
#include "bench/movie_indexes.h"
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

constexpr int32_t kSplitAppends = 50000;

// A copy of the scan table, so that its index files do not disturb the other benchmarks.
std::string IndexedTable() {
  EnsureScanTable();
  const std::string path = BenchDir() + "indexed1m.dbf";
  if (!std::filesystem::exists(path))
    std::filesystem::copy_file(ScanTable(), path,
                               std::filesystem::copy_options::overwrite_existing);
  return path;
}

// One, three or ten tags for the appends at scale: the three above first, then keys built from the
// same fields.
std::vector<TagDefinition> TagsOf(int count) {
  static const std::vector<TagDefinition> ten = {
      {"TITLE", "UPPER(TITLE)", "", false, false},
      {"YEAR", "YEAR", "", false, false},
      {"PREMIERE", "PREMIERE", "", false, false},
      {"LOWTITLE", "LOWER(TITLE)", "", false, false},
      {"YEARTITLE", "STR(YEAR,4)+TITLE", "", false, false},
      {"DAYTITLE", "DTOS(PREMIERE)+TITLE", "", false, false},
      {"TAIL", "RIGHT(TITLE,6)", "", false, false},
      {"HEAD", "LEFT(TITLE,5)", "", false, false},
      {"MIDDLE", "SUBSTR(TITLE,3,8)", "", false, false},
      {"TITLEYEAR", "UPPER(TITLE)+STR(YEAR,4)", "", false, false}};
  return {ten.begin(), ten.begin() + count};
}

void BuildIndex(benchmark::State& state, const std::vector<TagDefinition>& tags) {
  const std::string path = IndexedTable();
  for (auto _ : state) {
    Use(path + " EXCLUSIVE");
    if (!MakeIndex(tags, "")) state.SkipWithError(LastErrorMsg.c_str());
    CloseArea();
  }
}

void BM_MakeIndex_Vorel_OneTag(benchmark::State& state) {
  BuildIndex(state, {ThreeTags()[0]});
}
void BM_MakeIndex_Vorel_ThreeTags(benchmark::State& state) {
  BuildIndex(state, ThreeTags());
}

void EnsureIndex() {
  const std::string mdx = ForceExtension(IndexedTable(), "MDX");
  if (std::filesystem::exists(mdx)) return;
  Use(IndexedTable() + " EXCLUSIVE");
  MakeIndex(ThreeTags(), "");
  CloseArea();
}

void Seek(benchmark::State& state, bool exclusive) {
  const std::vector<std::string>& keys = SeekKeys();
  EnsureIndex();
  Use(IndexedTable() + (exclusive ? " EXCLUSIVE" : ""));
  SetIndexTo("");
  for (auto _ : state) {
    int found = 0;
    for (const std::string& key : keys) {
      Find(key);
      found += IndexFound ? 1 : 0;
    }
    if (found != kSeeks) state.SkipWithError("a key was not found");
  }
  CloseArea();
}
void BM_Find_Vorel_Exclusive(benchmark::State& state) {
  Seek(state, true);
}
void BM_Find_Vorel_Shared(benchmark::State& state) {
  Seek(state, false);
}

// A walk of every record: in key order, in natural order with the production index open, or in
// natural order without it; exclusive or shared (every step then reads nothing another program
// may be changing, or reads it validated by the semaphore's update counter).
enum class WalkOrder { Key, NaturalIndexOpen, NaturalNoIndex };
void Walk(benchmark::State& state, WalkOrder order, bool exclusive) {
  EnsureIndex();
  Use(IndexedTable() + (exclusive ? " EXCLUSIVE" : ""));
  if (order != WalkOrder::NaturalNoIndex) SetIndexTo("");
  if (order == WalkOrder::NaturalIndexOpen) Set_Order_To(0);
  for (auto _ : state) {
    int32_t n = 0;
    for (GoTop(); !dEOF(); SKIP(1)) ++n;
    if (n != kScanRecords) state.SkipWithError("wrong count");
  }
  CloseArea();
}
void BM_Walk_Vorel_KeyOrder(benchmark::State& state) {
  Walk(state, WalkOrder::Key, true);
}
void BM_Walk_Vorel_KeyOrder_Shared(benchmark::State& state) {
  Walk(state, WalkOrder::Key, false);
}
void BM_Walk_Vorel_Natural_SharedIndexOpen(benchmark::State& state) {
  Walk(state, WalkOrder::NaturalIndexOpen, false);
}
void BM_Walk_Vorel_Natural_SharedNoIndex(benchmark::State& state) {
  Walk(state, WalkOrder::NaturalNoIndex, false);
}
void BM_Walk_SQLite_Ordered(benchmark::State& state) {
  const std::string database = EnsureSqliteMovies(IndexedTable());
  for (auto _ : state)
    if (SqliteOrderedWalk(database) != kScanRecords) state.SkipWithError("wrong count");
}

// Exclusive appends; shared ones under one append lock, or (lockEach) ALock, Append and Unlock
// per record, each Unlock publishing the count.
void Appends(benchmark::State& state, bool exclusive, bool lockEach = false) {
  const std::string path = BenchDir() + "append_indexed.dbf";
  for (auto _ : state) {
    state.PauseTiming();
    OpenNewIndexedTable(path, ThreeTags(), exclusive);
    state.ResumeTiming();
    if (!exclusive && !lockEach) ALock();
    for (int32_t i = 1; i <= kAppends; ++i) {
      if (lockEach) ALock();
      FillMovie(i);
      Append();
      if (lockEach) Unlock();
    }
    if (!exclusive && !lockEach) Unlock();
    if (LastError != 0) state.SkipWithError(LastErrorMsg.c_str());
    CloseArea();
  }
}
// Appends to a tag of 100-byte keys (9 a node): a node split every few appends, so that the
// journal's part shows. Reports the nodes the splits appended.
void BM_Append_Vorel_LongKeySplits_Exclusive(benchmark::State& state) {
  const std::string path = BenchDir() + "append_splits.dbf";
  for (auto _ : state) {
    state.PauseTiming();
    OpenNewIndexedTable(
        path,
        {{"LONG", "UPPER(TITLE)+UPPER(TITLE)+UPPER(TITLE)+UPPER(TITLE)+UPPER(TITLE)", "", false,
          false}},
        true);
    const uintmax_t before = std::filesystem::file_size(ForceExtension(path, "MDX"));
    state.ResumeTiming();
    for (int32_t i = 1; i <= kSplitAppends; ++i) {
      FillMovie(i);
      Append();
    }
    if (LastError != 0) state.SkipWithError(LastErrorMsg.c_str());
    CloseArea();
    state.PauseTiming();
    state.counters["nodes"] =
        static_cast<double>(std::filesystem::file_size(ForceExtension(path, "MDX")) - before) /
        1024;
    state.ResumeTiming();
  }
}

// Exclusive replaces, each one journaled update with the record it rewrites: moving the keys of
// all three tags to other leaves, or (oneKey) one key within its leaf, where a rewrite without
// the journal would be two writes.
constexpr int32_t kReplaces = 20'000;
void Replaces(benchmark::State& state, bool oneKey) {
  const std::string path = BenchDir() + "replace_indexed.dbf";
  for (auto _ : state) {
    state.PauseTiming();
    OpenNewIndexedTable(path, ThreeTags(), true);
    for (int32_t i = 1; i <= kReplaces; ++i) {
      FillMovie(i);
      Append();
    }
    Commit();
    state.ResumeTiming();
    for (int32_t i = 1; i <= kReplaces; ++i) {
      GO(i);
      if (oneKey) {
        // The title read gets one letter more: its key stays next to where it was.
        auto* title = static_cast<uint8_t*>(FieldAddress(1));
        title[1 + title[0]] = 'A';
        ++title[0];
      } else {
        FillMovie(i + kReplaces);
      }
      Replace();
    }
    if (LastError != 0) state.SkipWithError(LastErrorMsg.c_str());
    CloseArea();
  }
}

void BM_Replace_Vorel_ThreeTags_Exclusive(benchmark::State& state) {
  Replaces(state, false);
}
void BM_Replace_Vorel_OneKeyInItsLeaf_Exclusive(benchmark::State& state) {
  Replaces(state, true);
}

// Exclusive appends of range(1) records with range(0) tags, each 64 KB of records a commit point
// of the table and its index.
void BM_Append_Vorel_Exclusive(benchmark::State& state) {
  const std::string path = BenchDir() + "append_scale.dbf";
  const auto tags = static_cast<int>(state.range(0));
  const auto records = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    OpenNewIndexedTable(path, TagsOf(tags), true);
    state.ResumeTiming();
    for (int32_t i = 1; i <= records; ++i) {
      FillMovie(i);
      Append();
    }
    if (LastError != 0) state.SkipWithError(LastErrorMsg.c_str());
    CloseArea();
  }
  // Past the timed loop: the tables of 10M records are not kept.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove(ForceExtension(path, "MDX"), ignored);
}

void RegisterScaleAppends() {
  for (const int tags : {1, 3, 10})
    benchmark::RegisterBenchmark("BM_Append_Vorel_Exclusive", BM_Append_Vorel_Exclusive)
        ->Args({tags, 1'000'000})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  if (std::getenv("VOREL_BENCH_LARGE"))
    benchmark::RegisterBenchmark("BM_Append_Vorel_Exclusive", BM_Append_Vorel_Exclusive)
        ->Args({3, 10'000'000})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

void BM_Append_Vorel_ThreeTags_Exclusive(benchmark::State& state) {
  Appends(state, true);
}
void BM_Append_Vorel_ThreeTags_Shared(benchmark::State& state) {
  Appends(state, false);
}
void BM_Append_Vorel_ThreeTags_SharedLockEach(benchmark::State& state) {
  Appends(state, false, true);
}

BENCHMARK(BM_MakeIndex_Vorel_OneTag)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MakeIndex_Vorel_ThreeTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Find_Vorel_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Find_Vorel_Shared)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Walk_Vorel_KeyOrder)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Walk_Vorel_KeyOrder_Shared)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Walk_Vorel_Natural_SharedIndexOpen)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Walk_Vorel_Natural_SharedNoIndex)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Walk_SQLite_Ordered)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Append_Vorel_ThreeTags_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Append_Vorel_ThreeTags_Shared)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Append_Vorel_ThreeTags_SharedLockEach)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Replace_Vorel_ThreeTags_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Replace_Vorel_OneKeyInItsLeaf_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Append_Vorel_LongKeySplits_Exclusive)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer's figure for the same step, in the same unit, or why it has none.
template <class Value>
std::string PeerFigure(const RatioReporter& r, const std::string& peer, const char* format,
                       Value valueOfSeconds) {
  if (peer.empty()) return "";
  const std::string failure = PeerFailure(peer.substr(0, peer.find('/')));
  const auto p = r.seconds.find(peer);
  if (p == r.seconds.end()) return failure.empty() ? "" : "  Xbase64 NDX: " + failure;
  char text[64];
  std::snprintf(text, sizeof text, format, valueOfSeconds(p->second));
  return std::string("  Xbase64 NDX: ") + text + (failure.empty() ? "" : " (" + failure + ")");
}

void PrintPer(const RatioReporter& r, const char* what, const std::string& name, double count,
              double goal, const char* unit, double scale, const std::string& peer = "") {
  const std::string format = std::string("%.3f ") + unit;
  PrintFigure(r, what, name, count, goal, unit, scale,
              PeerFigure(r, peer, format.c_str(), [&](double s) { return s / count * scale; }));
}

}  // namespace

const std::vector<std::string>& vorel::bench::SeekKeys() {
  static const std::vector<std::string> keys =
      RandomTitleKeys(IndexedTable(), kScanRecords, kSeeks);
  return keys;
}

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  UseMovieSettings(true);
  RatioReporter reporter;
  RegisterScaleAppends();
  RunBenchmarks(argc, argv, reporter);
  std::printf("\nFigures:\n");
  PrintPer(reporter, "one 1M-key tag built", "BM_MakeIndex_Vorel_OneTag/iterations:2", 1, 1.5, "s",
           1, "BM_MakeIndex_Xbase64_OneNdx/iterations:1/manual_time");
  PrintPer(reporter, "Find, exclusive", "BM_Find_Vorel_Exclusive/iterations:2", kSeeks, 2, "us",
           1e6, "BM_FindKey_Xbase64/iterations:2/manual_time");
  PrintPer(reporter, "Find, shared", "BM_Find_Vorel_Shared/iterations:1", kSeeks, 5, "us", 1e6);
  PrintPer(reporter, "key-order walk of 1M records", "BM_Walk_Vorel_KeyOrder/iterations:2", 1, 0.5,
           "s", 1, "BM_Walk_Xbase64_KeyOrder/iterations:2/manual_time");
  PrintRatio(reporter, "shared key-order walk / exclusive walk",
             "BM_Walk_Vorel_KeyOrder_Shared/iterations:2", "BM_Walk_Vorel_KeyOrder/iterations:2",
             1.5);
  PrintRatio(reporter, "shared natural scan, index open / without",
             "BM_Walk_Vorel_Natural_SharedIndexOpen/iterations:2",
             "BM_Walk_Vorel_Natural_SharedNoIndex/iterations:2", 1.5);
  PrintRatio(reporter, "shared key-order walk / SQLite ordered walk",
             "BM_Walk_Vorel_KeyOrder_Shared/iterations:2", "BM_Walk_SQLite_Ordered/iterations:2",
             0.3);
  const auto perSecond = [&](const char* what, const std::string& name, const std::string& peer,
                             double goal) {
    const auto a = reporter.seconds.find(name);
    if (a == reporter.seconds.end()) return;
    const double rate = kAppends / a->second;
    std::printf(
        "%-40s %10.0f /s  (goal >= %.0f: %s)%s\n", what, rate, goal,
        rate >= goal ? "met" : "MISSED",
        PeerFigure(reporter, peer, "%.0f /s", [](double s) { return kAppends / s; }).c_str());
  };
  perSecond("appends with 3 tags, exclusive", "BM_Append_Vorel_ThreeTags_Exclusive/iterations:1",
            "BM_Append_Xbase64_ThreeNdx/iterations:1/manual_time", 100000);
  perSecond("appends with 3 tags, shared", "BM_Append_Vorel_ThreeTags_Shared/iterations:1", "",
            50000);
  perSecond("appends with 3 tags, shared, lock each",
            "BM_Append_Vorel_ThreeTags_SharedLockEach/iterations:1", "", 35000);
  const auto scaled = [&](const char* what, int tags, int32_t records, double goal) {
    const auto a = reporter.seconds.find("BM_Append_Vorel_Exclusive/" + std::to_string(tags) + "/" +
                                         std::to_string(records) + "/iterations:1");
    if (a == reporter.seconds.end()) return;
    const double rate = records / a->second;
    std::printf("%-40s %10.0f /s  (goal >= %.0f: %s)\n", what, rate, goal,
                rate >= goal ? "met" : "MISSED");
  };
  scaled("appends with 1 tag, exclusive, 1M", 1, 1'000'000, 300000);
  scaled("appends with 3 tags, exclusive, 1M", 3, 1'000'000, 300000);
  scaled("appends with 10 tags, exclusive, 1M", 10, 1'000'000, 100000);
  scaled("appends with 3 tags, exclusive, 10M", 3, 10'000'000, 150000);
  // Each split journals the old images of the leaf, its parent, the anchor or header it changes.
  if (const auto a = reporter.seconds.find("BM_Append_Vorel_LongKeySplits_Exclusive/iterations:1");
      a != reporter.seconds.end())
    std::printf("%-40s %10.3f us  (every split journalled)\n", "append to a 100-byte key tag",
                a->second / kSplitAppends * 1e6);
  if (const auto a = reporter.seconds.find("BM_Replace_Vorel_ThreeTags_Exclusive/iterations:1");
      a != reporter.seconds.end())
    std::printf("%-40s %10.3f us  (record and keys journalled)\n",
                "replace moving 3 keys, exclusive", a->second / kReplaces * 1e6);
  if (const auto a =
          reporter.seconds.find("BM_Replace_Vorel_OneKeyInItsLeaf_Exclusive/iterations:1");
      a != reporter.seconds.end())
    std::printf("%-40s %10.3f us  (record and keys journalled)\n",
                "replace, one key within its leaf", a->second / kReplaces * 1e6);
  benchmark::Shutdown();
  return 0;
}
