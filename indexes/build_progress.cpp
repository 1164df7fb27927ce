#include "indexes/build_progress.h"

#include <algorithm>
#include <functional>

#include "indexes/vrndx.h"

namespace vorel {

namespace {
thread_local std::function<void()> ProgressCallback;
thread_local uint32_t ProgressSteps = 0;
}  // namespace

BuildProgress::BuildProgress(int32_t records) {
  if (!ProgressCallback || ProgressSteps == 0) return;
  remaining_ = ProgressSteps;
  interval_ = std::max<int64_t>(2, int64_t{records} / ProgressSteps * 2);
}

void BuildProgress::Deliver() {
  uint32_t n = std::min(due_.exchange(0, std::memory_order_relaxed), remaining_);
  for (; n > 0; --n, --remaining_) ProgressCallback();
}

void BuildProgress::Finish() {
  for (; remaining_ > 0; --remaining_) ProgressCallback();
}

void SetIndexProgress(std::function<void()> callback, uint32_t steps) {
  ProgressCallback = std::move(callback);
  ProgressSteps = steps;
}

}  // namespace vorel
