#pragma once
// A progress bar for long jobs on standard error, shown only when it is a terminal.
#include <cstdint>
#include <string>

namespace vorel::cli {

class Progress {
 public:
  // An empty label shows nothing.
  Progress(std::string label, int64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Work done so far; redraws at most once per percent.
  void Update(int64_t done);

 private:
  void Draw(int64_t done);
  std::string label_;
  int64_t total_;
  int64_t nextDraw_ = 0;
  bool shown_;
};

}  // namespace vorel::cli
