// Memo files: 100,000 memos of 100 to 4,000 bytes added, read back and packed in an FPT file,
// beside a bare pread loop over the same blocks and python3-dbf doing the same work (its pack
// on 10,000 memos).
//
// The files go to $TMPDIR/vorel-memo-bench (or /tmp), on the disk that holds it: adds write
// without a sync as records do, and once more with FlushAfterWrite, each memo then synced.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_dir.h"
#include "bench/ratio_reporter.h"
#include "memos/memo.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace {

using namespace vorel;

// Shared by the engine run and the python3-dbf run, which gets it as a script argument, so both
// add the same number of memos.
constexpr int32_t kMemos = 100'000;
// BM_Memo_Add hands this to the engine and BM_Memo_BarePread multiplies block numbers by it, so
// the two must agree or the bare reads land on wrong offsets.
constexpr uint16_t kBlockSize = 64;

// The directory is worked out on the first call and kept. Callers append file names directly, so
// it has to end in a separator.
std::string BenchDir() {
  static const std::string dir = vorel::bench::BenchDirectory("vorel-memo-bench");
  return dir;
}

// The product is taken before the remainder, which gives lengths from 100 to 4,000: memo 0 has 100
// bytes, memo 1 has 100 + 7919 % 3901 = 217. The Python script repeats this formula, so change
// both together.
size_t MemoLength(int32_t i) {
  return 100 + static_cast<size_t>(i) * 7919 % 3901;
}

// One letter repeated, cycling through the alphabet: memo 27 is 3,259 times 'b'.
std::string MemoTextOf(int32_t i) {
  return std::string(MemoLength(i), static_cast<char>('a' + i % 26));
}

// What the add run stored: blocks[i] is the block number of memo i, and bytes counts the text
// without block headers.
struct Written {
  std::vector<int32_t> blocks;
  int64_t bytes = 0;
};
// Filled by BM_Memo_Add and used by the read, pread and pack runs and by the final report, so the
// add benchmark must be registered first and not be filtered out.
Written written;

void AddMemos(benchmark::State& state, bool durable) {
  FlushAfterWrite = durable;
  for (auto _ : state) {
    state.PauseTiming();
    DefaultMemoType = 0xF5;
    MemoBlockSize = kBlockSize;
    DbfFile work;
    const FieldInfo notes{"NOTES", 'M', 10, 0, 0};
    CreateDbf(work, BenchDir() + "memos.dbf", std::span<const FieldInfo>(&notes, 1));
    Use(BenchDir() + "memos EXCLUSIVE");
    written = {};
    std::vector<std::string> texts;
    for (int32_t i = 0; i < kMemos; ++i) texts.push_back(MemoTextOf(i));
    state.ResumeTiming();
    for (int32_t i = 0; i < kMemos; ++i) {
      ClearRecord();
      const int32_t block = AddMemo(texts[static_cast<size_t>(i)]);
      std::memcpy(FieldAddress(1), &block, 4);
      Append();
      written.blocks.push_back(block);
      written.bytes += static_cast<int64_t>(texts[static_cast<size_t>(i)].size());
    }
    CloseArea();
  }
  FlushAfterWrite = false;
  if (LastError != 0) state.SkipWithError(LastErrorMsg.c_str());
  state.SetBytesProcessed(state.iterations() * written.bytes);
}
void BM_Memo_AddDurable(benchmark::State& state) {
  AddMemos(state, true);
}
void BM_Memo_Add(benchmark::State& state) {
  AddMemos(state, false);
}
BENCHMARK(BM_Memo_AddDurable)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memo_Add)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Memo_Read(benchmark::State& state) {
  Use(BenchDir() + "memos EXCLUSIVE");
  int64_t bytes = 0;
  for (auto _ : state) {
    // Reset for each pass, so the check below compares the bytes of one pass with what was added.
    bytes = 0;
    for (const int32_t block : written.blocks)
      bytes += static_cast<int64_t>(MemoText(block).size());
  }
  if (LastError != 0 || bytes != written.bytes) state.SkipWithError("memos read wrong");
  CloseArea();
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Memo_Read)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same blocks read with one pread each (header and data), nothing checked.
void BM_Memo_BarePread(benchmark::State& state) {
  const int fd = ::open((BenchDir() + "memos.fpt").c_str(), O_RDONLY);
  // Room for the 8-byte block header and the longest text MemoLength can give.
  std::vector<char> buffer(8 + 4000);
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (size_t i = 0; i < written.blocks.size(); ++i) {
      const size_t length = MemoLength(static_cast<int32_t>(i));
      // Taking 8 off the count leaves the text bytes, which keeps the rate comparable with
      // BM_Memo_Read. Block 10 starts at byte 10 * 64 = 640.
      bytes += ::pread(fd, buffer.data(), 8 + length, off_t{written.blocks[i]} * kBlockSize) - 8;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Memo_BarePread)->Iterations(3)->Unit(benchmark::kMillisecond);

// Registered after both readers, which rely on the block numbers recorded while adding.
void BM_Memo_Pack(benchmark::State& state) {
  Use(BenchDir() + "memos EXCLUSIVE");
  for (auto _ : state) PackMemofile();
  if (LastError != 0) state.SkipWithError(LastErrorMsg.c_str());
  CloseArea();
  state.SetBytesProcessed(state.iterations() * written.bytes);
}
BENCHMARK(BM_Memo_Pack)->Iterations(1)->Unit(benchmark::kMillisecond);

// python3-dbf adds and reads the same memos; its own timings become counters. Its pack takes
// time quadratic in the number of memos, so it packs the first 10,000 of them in a table apart.
constexpr int32_t kPythonPackMemos = 10'000;

double pythonAddMBps = 0;

void BM_Memo_PythonDbf(benchmark::State& state) {
  const std::string script = BenchDir() + "memo_bench.py";
  std::ofstream(script) << R"(
import dbf, os, sys, time
os.chdir(sys.argv[1])
def table(name, n):
    for f in (name + '.dbf', name + '.fpt'):
        if os.path.exists(f): os.remove(f)
    t = dbf.Table(name, 'notes M', dbf_type='fp')
    t.open(dbf.READ_WRITE)
    texts = [chr(97 + i % 26) * (100 + i * 7919 % 3901) for i in range(n)]
    s = time.monotonic()
    for x in texts:
        t.append((x,))
    return t, time.monotonic() - s, sum(map(len, texts))
t, add, size = table('py', int(sys.argv[2]))
s = time.monotonic()
total = sum(len(r.notes) for r in t)
read = time.monotonic() - s
t.close()
t, _, packed = table('pypack', int(sys.argv[3]))
s = time.monotonic()
t.pack()
pack = time.monotonic() - s
t.close()
print(add, read, total, pack, packed)
)";
  double add = 0, read = 0, total = 0, pack = 0, packed = 0;
  for (auto _ : state) {
    const std::string command = "/usr/bin/python3 " + script + " " + BenchDir() + " " +
                                std::to_string(kMemos) + " " + std::to_string(kPythonPackMemos) +
                                " > " + BenchDir() + "python.out";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("python3-dbf failed");
      return;
    }
    std::ifstream(BenchDir() + "python.out") >> add >> read >> total >> pack >> packed;
  }
  state.counters["add_MBps"] = pythonAddMBps = total / 1e6 / add;
  state.counters["read_MBps"] = total / 1e6 / read;
  state.counters["pack10k_MBps"] = packed / 1e6 / pack;
}
BENCHMARK(BM_Memo_PythonDbf)->Iterations(1)->Unit(benchmark::kMillisecond);

// One iteration handles the whole text, so the rate is written.bytes over the seconds per
// iteration. A run that failed or was filtered out gives 0.
double MegabytesPerSecond(const vorel::bench::RatioReporter& r, const std::string& name) {
  const auto found = r.seconds.find(name);
  return found == r.seconds.end() ? 0 : static_cast<double>(written.bytes) / 1e6 / found->second;
}

}  // namespace

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  vorel::HandleErrorsAtOnce = false;
  benchmark::Initialize(&argc, argv);
  vorel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double read = MegabytesPerSecond(reporter, "BM_Memo_Read/iterations:3");
  const double bare = MegabytesPerSecond(reporter, "BM_Memo_BarePread/iterations:3");
  std::printf("\nMB/s: add %.1f, read %.1f, pack %.1f, bare pread %.1f\n",
              MegabytesPerSecond(reporter, "BM_Memo_Add/iterations:1"), read,
              MegabytesPerSecond(reporter, "BM_Memo_Pack/iterations:1"), bare);
  const double add = MegabytesPerSecond(reporter, "BM_Memo_Add/iterations:1");
  std::printf("adds with FlushAfterWrite: %.1f MB/s\n",
              MegabytesPerSecond(reporter, "BM_Memo_AddDurable/iterations:1"));
  if (add > 0 && pythonAddMBps > 0)
    std::printf("adds vs python3-dbf (%.1f MB/s): %.2f  (goal >= 2.00: %s)\n", pythonAddMBps,
                add / pythonAddMBps, add / pythonAddMBps >= 2 ? "met" : "MISSED");
  if (bare > 0)
    std::printf("reads vs bare pread: %.2f  (goal >= 0.70: %s)\n", read / bare,
                read / bare >= 0.7 ? "met" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
