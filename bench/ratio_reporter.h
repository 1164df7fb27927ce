#pragma once
// Console output as usual, plus the seconds per iteration of every run, for the ratios the
// benchmark programs print at the end.
#include <benchmark/benchmark.h>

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

}  // namespace vorel::bench
