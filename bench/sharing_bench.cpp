// Writers beside readers on one shared indexed table, every one a program of its own: 8 writers
// append (ALock / Append / Unlock, three tags maintained) for a fixed time, first alone, then
// beside 4 readers that Find keys without pause. Printed: the appends per second of one writer
// and of the 8 writers in both runs, the readers' finds per second, and the writers' share of
// their throughput alone against the goal of at least half.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/movie_indexes.h"
#include "bench/movie_table.h"
#include "bench/ratio_reporter.h"
#include "indexes/vrndx.h"
#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace {

using namespace vorel;
using namespace vorel::bench;
using Clock = std::chrono::steady_clock;

constexpr int kWriters = 8;
constexpr int kReaders = 4;
constexpr int32_t kSeedRecords = 5000;
constexpr auto kRunTime = std::chrono::seconds(3);

std::string SharedTable() {
  return BenchDir() + "shared_indexed.dbf";
}

void CreateSharedTable() {
  CreateMovieTable(SharedTable());
  Use(SharedTable() + " EXCLUSIVE");
  for (int32_t i = 1; i <= kSeedRecords; ++i) {
    FillMovie(i);
    Append();
  }
  MakeIndex(ThreeTags(), "");
  CloseArea();
}

// Appends until the deadline; the number appended, -1 after an error.
long WriterLoop(int writer, Clock::time_point deadline) {
  long done = 0;
  int32_t next = kSeedRecords + writer * 1'000'000;
  while (Clock::now() < deadline) {
    while (!ALock()) {
      if (Clock::now() >= deadline) return done;
      ::usleep(50);
    }
    FillMovie(++next);
    Append();
    Unlock();
    if (LastError != 0) return -1;
    ++done;
  }
  return done;
}

// Finds seed keys until the deadline; the number found, -1 when one was missing or failed.
long ReaderLoop(int reader, Clock::time_point deadline) {
  std::mt19937 random(static_cast<unsigned>(reader + 1));
  std::uniform_int_distribution<int32_t> pick(1, kSeedRecords);
  long done = 0;
  char key[24];
  while (Clock::now() < deadline) {
    std::snprintf(key, sizeof key, "MOVIE %07d", pick(random));
    Find(key);
    if (LastError != 0 || !IndexFound) return -1;
    ++done;
  }
  return done;
}

struct Run {
  double appendsPerSecond = 0;
  double findsPerSecond = 0;
  bool failed = false;
};

// Starts the programs, lets them go together, and sums what each reports through its pipe.
Run RunPrograms(int writers, int readers) {
  CreateSharedTable();
  int go[2];
  if (::pipe(go) != 0) return {0, 0, true};
  struct Program {
    pid_t pid;
    int result;
    bool writer;
  };
  std::vector<Program> programs;
  for (int p = 0; p < writers + readers; ++p) {
    int result[2];
    if (::pipe(result) != 0) return {0, 0, true};
    const bool writer = p < writers;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      Use(SharedTable());
      long count = -1;
      if (LastError == 0 && SetIndexTo("")) {
        char byte = 0;
        (void)!::read(go[0], &byte, 1);  // returns when the parent closes its end
        const Clock::time_point deadline = Clock::now() + kRunTime;
        count = writer ? WriterLoop(p, deadline) : ReaderLoop(p, deadline);
      }
      CloseAll();
      (void)!::write(result[1], &count, sizeof count);
      ::_exit(0);
    }
    ::close(result[1]);
    programs.push_back({pid, result[0], writer});
  }
  ::usleep(200 * 1000);  // every program has opened the table
  ::close(go[0]);
  ::close(go[1]);
  Run run;
  const double seconds = std::chrono::duration<double>(kRunTime).count();
  for (const Program& program : programs) {
    long count = -1;
    if (::read(program.result, &count, sizeof count) != sizeof count || count < 0)
      run.failed = true;
    ::close(program.result);
    ::waitpid(program.pid, nullptr, 0);
    (program.writer ? run.appendsPerSecond : run.findsPerSecond) += double(count) / seconds;
  }
  return run;
}

Run single, alone, beside;

void Measure(benchmark::State& state, int writers, int readers, Run& into) {
  for (auto _ : state) into = RunPrograms(writers, readers);
  if (into.failed) state.SkipWithError("a program failed");
  state.counters["appends/s"] = into.appendsPerSecond;
  state.counters["finds/s"] = into.findsPerSecond;
}

void BM_Shared_OneWriter(benchmark::State& state) {
  Measure(state, 1, 0, single);
}
void BM_Shared_EightWritersAlone(benchmark::State& state) {
  Measure(state, kWriters, 0, alone);
}
void BM_Shared_EightWritersFourReaders(benchmark::State& state) {
  Measure(state, kWriters, kReaders, beside);
}
BENCHMARK(BM_Shared_OneWriter)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Shared_EightWritersAlone)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Shared_EightWritersFourReaders)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  vorel::EngineScope engine;
  UseMovieSettings(true);
  RatioReporter reporter;
  RunBenchmarks(argc, argv, reporter);
  std::printf("\nFigures:\n");
  std::printf("%-44s %10.0f /s\n", "1 writer, ALock/Append/Unlock, 3 tags",
              single.appendsPerSecond);
  std::printf("%-44s %10.0f /s\n", "8 writers alone, appends", alone.appendsPerSecond);
  std::printf("%-44s %10.0f /s\n", "8 writers beside 4 readers, appends", beside.appendsPerSecond);
  std::printf("%-44s %10.0f /s\n", "4 readers beside 8 writers, finds", beside.findsPerSecond);
  if (alone.appendsPerSecond > 0) {
    const double share = beside.appendsPerSecond / alone.appendsPerSecond;
    std::printf("%-44s %10.0f %%  (goal >= 50 %%: %s)\n",
                "writers' share of their throughput alone", share * 100,
                share >= 0.5 ? "met" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}
