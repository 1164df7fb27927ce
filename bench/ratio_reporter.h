#pragma once
// Console output as usual, plus the seconds per iteration of every run, for the ratios the
// benchmark programs print at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vorel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0)
        seconds[run.benchmark_name()] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

// "what  ours s / theirs s = ratio  (goal <= goal: met)" when both runs are there.
inline void PrintRatio(const RatioReporter& r, const char* what, const std::string& ours,
                       const std::string& theirs, double goal) {
  const auto a = r.seconds.find(ours), b = r.seconds.find(theirs);
  if (a == r.seconds.end() || b == r.seconds.end()) return;
  const double ratio = a->second / b->second;
  std::printf("%-44s %8.3f s / %8.3f s = %5.3f  (goal <= %.3f: %s)\n", what, a->second, b->second,
              ratio, goal, ratio <= goal ? "met" : "MISSED");
}

// "what  value unit  (goal <= goal: met)" when the run is there, value being the run's seconds /
// divisor x scale; a negative goal is a least value (">= -goal"). suffix follows on the line.
inline void PrintFigure(const RatioReporter& r, const std::string& what, const std::string& name,
                        double divisor, double goal, const char* unit, double scale,
                        const std::string& suffix = "") {
  const auto a = r.seconds.find(name);
  if (a == r.seconds.end()) return;
  const double value = a->second / divisor * scale;
  std::printf("%-44s %10.3f %s  (goal %s %.3f: %s)%s\n", what.c_str(), value, unit,
              goal >= 0 ? "<=" : ">=", goal >= 0 ? goal : -goal,
              (goal >= 0 ? value <= goal : value >= -goal) ? "met" : "MISSED", suffix.c_str());
}

// Runs the benchmarks the command line selects, reporting to reporter.
inline void RunBenchmarks(int& argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace vorel::bench
