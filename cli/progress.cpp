// The bar: label, a bar as wide as the terminal allows, and the percentage; erased when done.
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal.h"

namespace vorel::cli {

// A bar needs a positive total, a non-empty label and a terminal on standard error; the
// constructor settles this once in shown_. Update passes a count to Draw when it reaches
// nextDraw_, and the destructor erases the line only if a draw has moved nextDraw_ off zero.
Progress::Progress(std::string label, int64_t total)
    : label_(std::move(label)),
      total_(total),
      shown_(total > 0 && !label_.empty() &&
             platform::IsTerminal(platform::StandardStream::Error)) {}

Progress::~Progress() {
  if (!shown_ || nextDraw_ == 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}

void Progress::Update(int64_t done) {
  if (!shown_ || done < nextDraw_) return;
  Draw(done);
  // With a total of 1000 the step is 10, so a draw at 1 is followed by one at 11.
  nextDraw_ = done + std::max<int64_t>(1, total_ / 100);
}

void Progress::Draw(int64_t done) {
  const int columns = platform::TerminalColumns(platform::StandardStream::Error);
  const int width = std::max(10, columns - static_cast<int>(label_.size()) - 10);
  // total_ is above zero here, since shown_ requires it.
  const int64_t percent = std::min<int64_t>(100, done * 100 / total_);
  const int filled = static_cast<int>(percent * width / 100);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '.');
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), static_cast<int>(percent));
  std::fflush(stderr);
}

}  // namespace vorel::cli
