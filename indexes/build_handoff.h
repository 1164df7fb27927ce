#pragma once
// What the threads of an index build hand each other: a tag's keys in batches from the reading
// thread to the tag's thread (KeyQueue), and where each tag's tree starts once the tags before it
// fix it (BlockPlan).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace vorel {

// Where each tag's tree starts, as it becomes known, and whether the build was stopped.
class BlockPlan {
 public:
  explicit BlockPlan(size_t tags) : starts_(tags) {}
  void SetStart(size_t tag, uint64_t block) {
    {
      const std::lock_guard lock(mutex_);
      starts_[tag] = block;
    }
    changed_.notify_all();
  }
  // The tag's first block, once known; none when the build was stopped.
  std::optional<uint64_t> WaitForStart(size_t tag) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || starts_[tag].has_value(); });
    if (stopped_) return std::nullopt;
    return starts_[tag];
  }
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  bool Stopped() {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }
  void JobDone() {
    {
      const std::lock_guard lock(mutex_);
      ++done_;
    }
    changed_.notify_all();
  }
  // True once every job is done; false when the time passed first.
  bool WaitForAllDone(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [&] { return done_ == starts_.size(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<uint64_t>> starts_;
  size_t done_ = 0;
  bool stopped_ = false;
};

// The keys of one tag on their way from the reading thread to the tag's thread: batches of
// entries (key, then the record number as 4 bytes), a few at a time.
class KeyQueue {
 public:
  static constexpr size_t BatchEntries = 4096;
  static constexpr size_t MaxBatches = 8;

  explicit KeyQueue(size_t entrySize) : entrySize_(entrySize) { NewBatch(); }
  // Room for the next entry of the batch being filled.
  uint8_t* NextEntry() {
    if (filled_ == BatchEntries) Send();
    return filling_.data() + filled_++ * entrySize_;
  }
  // The batch being filled goes; no more follow.
  void Close() {
    Send();
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  // The tag's thread takes no more (it stopped): the reading thread need not wait for it.
  void Abandon() {
    {
      const std::lock_guard lock(mutex_);
      abandoned_ = true;
      batches_.clear();
    }
    changed_.notify_all();
  }
  bool Abandoned() {
    const std::lock_guard lock(mutex_);
    return abandoned_;
  }
  // The next batch and its entry count; false at the end.
  bool Take(std::vector<uint8_t>& batch, size_t& entries) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !batches_.empty() || closed_ || abandoned_; });
    if (batches_.empty() || abandoned_) return false;
    batch = std::move(batches_.front().bytes);
    entries = batches_.front().entries;
    batches_.pop_front();
    changed_.notify_all();
    return true;
  }
  size_t EntrySize() const { return entrySize_; }

 private:
  struct Batch {
    std::vector<uint8_t> bytes;
    size_t entries = 0;
  };
  void NewBatch() {
    filling_.assign(BatchEntries * entrySize_, 0);
    filled_ = 0;
  }
  void Send() {
    if (filled_ == 0) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return batches_.size() < MaxBatches || abandoned_; });
    if (!abandoned_) batches_.push_back({std::move(filling_), filled_});
    lock.unlock();
    changed_.notify_all();
    NewBatch();
  }

  size_t entrySize_;
  std::vector<uint8_t> filling_;
  size_t filled_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> batches_;
  bool closed_ = false, abandoned_ = false;
};

}  // namespace vorel
