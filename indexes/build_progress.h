#pragma once
// The progress steps of an index build: the callback and its step count SetIndexProgress gives,
// counted per tag across the build's threads.
#include <atomic>
#include <cstdint>

namespace vorel {

// Counts the progress steps of one tag's build, exactly ProgressSteps in all. The steps come due
// on whichever thread does the work; the callback runs on the calling thread (Deliver, Finish).
class BuildProgress {
 public:
  // BuildProgress of a tag built from records records, read from this thread's settings.
  explicit BuildProgress(int32_t records);
  void Tick() {
    if (interval_ == 0 || ++seen_ % interval_ != 0) return;
    due_.fetch_add(1, std::memory_order_relaxed);
  }
  // Runs the callback for the steps that came due.
  void Deliver();
  // Runs the callback for the steps not run yet.
  void Finish();

 private:
  uint32_t remaining_ = 0;  // the calling thread's
  int64_t interval_ = 0;    // 0: no callback
  int64_t seen_ = 0;        // the reading thread's, then the tag's thread's
  std::atomic<uint32_t> due_{0};
};

}  // namespace vorel
