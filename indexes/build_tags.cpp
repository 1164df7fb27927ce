// Building the tags of one MakeIndex together. The calling thread reads the records once and
// evaluates every tag's FOR condition and key (expressions run on the engine state of the thread
// that compiled them); each tag's keys go in batches to a thread of its own, which sorts them into
// runs, merges them and writes the tree. A tag's nodes take the block range a build of one tag
// after the other gives it: it follows the tree and anchor of the tag before, whose size its key
// count fixes (for a unique tag, only its merge does: the tags after it wait for it). More tags
// than the machine has cores take further passes over the records, one after the other.
#include "indexes/build_tags.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "indexes/build_handoff.h"
#include "indexes/build_progress.h"
#include "indexes/build_sort.h"
#include "indexes/build_space.h"
#include "runtime/byte_coding.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

// Points the record buffer into the blocks read and puts it back however the build ends.
struct RecordBufferGuard {
  DbfFile& f;
  char* saved = f.recordBuffer;
  int32_t savedRecord = f.currentRecord;
  ~RecordBufferGuard() {
    f.recordBuffer = saved;
    f.currentRecord = savedRecord;
  }
};

// One tag's share of the build: its keys, its thread, how it ended.
struct TagJob {
  TagJob(TagBuild& build, size_t position, int32_t records)
      : build(build),
        tag(*build.tag),
        position(position),
        keys(tag.KeyLength() + 4u),
        progress(records) {}
  TagBuild& build;
  TagDescriptor& tag;
  size_t position;  // among the jobs, in definition order
  KeyQueue keys;
  BuildProgress progress;
  uint64_t entries = 0;  // the keys the reading thread sent
  uint64_t endBlock = 0;
  bool complete = false;  // the tree is written
  std::thread thread;
  // The failure on the tag's thread, code and message.
  uint16_t failure = 0;
  std::string message;
};

// The next job after position whose keys all evaluated: its tree follows this one's anchor.
void StartNext(std::vector<std::unique_ptr<TagJob>>& jobs, size_t position, uint64_t end,
               BlockPlan& plan) {
  for (size_t next = position + 1; next < jobs.size(); ++next)
    if (jobs[next]->build.failure == 0) {
      plan.SetStart(next, end + 2);
      return;
    }
}

// The tag's part once its keys are in: waits for its first block, merges the runs and writes the
// tree.
void WriteTree(IndexState& index, TagJob& job, RunSorter& sorter,
               std::vector<std::unique_ptr<TagJob>>& jobs, BlockPlan& plan) {
  const std::optional<uint64_t> start = plan.WaitForStart(job.position);
  if (!start) return;
  const bool unique = job.tag.shape.unique;
  const uint64_t planned = *start + PlannedTreeBlocks(job.entries, job.tag.shape.maxKeys);
  if (!unique) StartNext(jobs, job.position, planned, plan);
  TreeWriter writer(index, job.tag, *start);
  const size_t keyLength = job.tag.KeyLength();
  KeyBuffer previous{};
  bool havePrevious = false;
  sorter.Drain([&](const uint8_t* key, int32_t record) {
    if (unique && havePrevious && job.tag.Compare(previous.data(), key) == 0) return;
    job.progress.Tick();
    std::memcpy(previous.data(), key, keyLength);
    havePrevious = true;
    writer.Add(key, record);
  });
  job.build.root = writer.Finish();
  job.endBlock = writer.EndBlock();
  if (!unique && job.endBlock != planned)
    RaiseIndexError(ErrorCode::InternalError, "Tree size differs from its plan [MakeIndex]");
  // The anchor's block.
  RequireNodeRoom(index, job.endBlock);
  if (unique) StartNext(jobs, job.position, job.endBlock, plan);
  job.complete = true;
}

// The tag's thread: sorts the keys as they come, then writes the tree. Its errors are reported on
// its own engine state and handed back.
void RunJob(IndexState& index, TagJob& job, std::vector<std::unique_ptr<TagJob>>& jobs,
            BlockPlan& plan) {
  SetHandleErrorsAtOnce(false);
  try {
    RunSorter sorter(job.tag);
    std::vector<uint8_t> batch;
    size_t entries = 0;
    const size_t keyLength = job.tag.KeyLength();
    while (job.keys.Take(batch, entries))
      for (size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = batch.data() + i * job.keys.EntrySize();
        sorter.Add(entry, static_cast<int32_t>(GetLE32(entry + keyLength)));
      }
    if (!job.keys.Abandoned()) WriteTree(index, job, sorter, jobs, plan);
  } catch (const EVorelError&) {
    job.failure = LastError != 0 ? LastError : ErrorCode::InternalError;
    job.message = LastErrorMsg;
  } catch (const std::bad_alloc&) {
    job.failure = ErrorCode::InsufficientMemory;
    job.message = "Out of memory [MakeIndex]";
  } catch (const std::exception& e) {
    // Nothing may leave the thread: it would end the program.
    job.failure = ErrorCode::InternalError;
    job.message = std::string(e.what()) + " [MakeIndex]";
  }
  if (job.failure != 0) {
    job.keys.Abandon();
    plan.Stop();
  }
  plan.JobDone();
}

// The threads of the jobs, stopped and joined however the build ends.
class JobThreads {
 public:
  JobThreads(IndexState& index, std::vector<std::unique_ptr<TagJob>>& jobs, BlockPlan& plan)
      : jobs_(jobs), plan_(plan) {
    try {
      for (auto& job : jobs)
        job->thread =
            std::thread([&index, &job = *job, &jobs, &plan] { RunJob(index, job, jobs, plan); });
    } catch (const std::system_error&) {
      StopAndJoin();
      RaiseIndexError(ErrorCode::InsufficientMemory, "Cannot start a thread [MakeIndex]");
    }
  }
  ~JobThreads() { StopAndJoin(); }
  JobThreads(const JobThreads&) = delete;
  JobThreads& operator=(const JobThreads&) = delete;

 private:
  void StopAndJoin() {
    plan_.Stop();
    for (auto& job : jobs_) {
      job->keys.Abandon();
      if (job->thread.joinable()) job->thread.join();
    }
  }

  std::vector<std::unique_ptr<TagJob>>& jobs_;
  BlockPlan& plan_;
};

// Evaluates one record's FOR condition and key for each job still going. A tag whose key does not
// evaluate fails alone, as it would built by itself.
void AddRecordKeys(IndexState& index, std::vector<std::unique_ptr<TagJob>>& jobs) {
  const int32_t record = AreaOf(index).file.currentRecord;
  for (auto& job : jobs) {
    if (job->build.failure != 0) continue;
    job->progress.Tick();
    try {
      if (!SatisfiesFor(index, job->tag)) continue;
      job->build.anyQualified = true;
      uint8_t* entry = job->keys.NextEntry();
      MakeKey(index, job->tag, entry);
      PutLE32(entry + job->tag.KeyLength(), static_cast<uint32_t>(record));
      ++job->entries;
    } catch (const EVorelError&) {
      job->build.FailWithLastError();
      job->keys.Abandon();
    }
  }
}

// Reads every record once, in blocks, and hands its keys to the jobs.
void ReadRecords(IndexState& index, std::vector<std::unique_ptr<TagJob>>& jobs, BlockPlan& plan) {
  DbfFile& f = AreaOf(index).file;
  RecordBufferGuard guard{f};
  const size_t perBlock = std::max<size_t>(1, 32756 / f.recordLength);
  std::vector<char> block(perBlock * f.recordLength);
  for (int32_t first = 1; first <= f.recordCount && !plan.Stopped();) {
    const size_t n = std::min<size_t>(perBlock, static_cast<size_t>(f.recordCount - first + 1));
    size_t got = 0;
    const uint16_t code =
        f.file.ReadAt(f.RecordOffset(first), block.data(), n * f.recordLength, &got);
    if (code != 0) RaiseIndexError(code, "File:  " + f.path + " [MakeIndex]");
    ApplyReadTransform(f, block.data(), n);
    for (size_t i = 0; i < n; ++i) {
      f.recordBuffer = block.data() + i * f.recordLength;
      f.currentRecord = first + static_cast<int32_t>(i);
      AddRecordKeys(index, jobs);
    }
    for (auto& job : jobs) job->progress.Deliver();
    first += static_cast<int32_t>(n);
  }
  for (auto& job : jobs) job->keys.Close();
}

// Waits for every job, running the progress callback for the steps that come due meanwhile.
void AwaitJobs(std::vector<std::unique_ptr<TagJob>>& jobs, BlockPlan& plan) {
  const auto deliver = [&] {
    for (auto& job : jobs) job->progress.Deliver();
  };
  while (!plan.WaitForAllDone(std::chrono::milliseconds(20))) deliver();
  deliver();
}

// The pass's outcome in each tag's TagBuild and in the file's known length; the code of the failure
// that stopped it, if any.
uint16_t CollectJobs(IndexState& index, std::vector<std::unique_ptr<TagJob>>& jobs,
                     uint16_t stopCode, std::string& stopMessage) {
  // The first failure of a thread stops every tag not yet written, unless the calling thread's own
  // (a record read) came first.
  for (auto& job : jobs)
    if (stopCode == 0 && job->failure != 0) {
      stopCode = job->failure;
      stopMessage = job->message;
    }
  for (auto& job : jobs) {
    TagBuild& build = job->build;
    if (build.failure != 0) continue;
    if (!job->complete || stopCode != 0) {
      build.failure = stopCode != 0 ? stopCode : ErrorCode::InternalError;
      build.message = stopMessage;
      continue;
    }
    job->progress.Finish();
    build.anchorBlock = static_cast<uint32_t>(job->endBlock);
    // The anchor's block follows the tree, as AppendNodeBlock gives it.
    index.fileBlocks = job->endBlock + 2;
    index.journal.blocks = index.fileBlocks;
    mdx::SetNextFreeBlock(index.header, static_cast<uint32_t>(index.fileBlocks));
    index.headerChanged = true;
  }
  return stopCode;
}

thread_local size_t TagsBuiltAtOnceSetting = 0;

// How many tags one pass over the records builds: each has a thread and a sort buffer of its own.
size_t TagsPerPass() {
  if (TagsBuiltAtOnceSetting > 0) return TagsBuiltAtOnceSetting;
  return std::max<size_t>(1, std::thread::hardware_concurrency());
}

// Builds the tags of one pass, reading the records once; the code (and in stopMessage the message)
// of a failure that stopped the pass, 0 when none did.
uint16_t BuildTagPass(IndexState& index, std::vector<TagBuild*>& pass, std::string& stopMessage) {
  const int32_t records = AreaOf(index).file.recordCount;
  std::vector<std::unique_ptr<TagJob>> jobs;
  for (TagBuild* build : pass)
    jobs.push_back(std::make_unique<TagJob>(*build, jobs.size(), records));
  BlockPlan plan(jobs.size());
  uint16_t stopCode = 0;
  try {
    const JobThreads threads(index, jobs, plan);
    ReadRecords(index, jobs, plan);
    // The first tag whose keys all evaluated starts after what the file holds.
    for (auto& job : jobs)
      if (job->build.failure == 0) {
        plan.SetStart(job->position, mdx::NodeBoundary(index.fileBlocks));
        break;
      }
    AwaitJobs(jobs, plan);
  } catch (const EVorelError&) {
    // The threads are stopped and joined by now.
    stopCode = LastError != 0 ? LastError : ErrorCode::InternalError;
    stopMessage = LastErrorMsg;
  }
  return CollectJobs(index, jobs, stopCode, stopMessage);
}

}  // namespace

void BuildTags(IndexState& index, std::vector<TagBuild>& builds) {
  const int32_t records = AreaOf(index).file.recordCount;
  std::vector<TagBuild*> buildable;
  SpaceNeeded space;
  for (TagBuild& build : builds) {
    if (!build.Built()) continue;
    try {
      CheckDiskSpace(index, *build.tag, records, space);
    } catch (const EVorelError&) {
      // The tags after it are not built, as the build stops here.
      build.FailWithLastError();
      break;
    }
    buildable.push_back(&build);
  }
  if (buildable.empty()) return;
  // Passes in definition order: each one's trees follow the trees and anchors of the passes before
  // it, which the file's length does not count until the anchors are written.
  RefreshFileBlocks(index);
  const size_t perPass = TagsPerPass();
  for (size_t first = 0; first < buildable.size(); first += perPass) {
    std::vector<TagBuild*> pass(buildable.begin() + static_cast<std::ptrdiff_t>(first),
                                buildable.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                        first + perPass, buildable.size())));
    std::string stopMessage;
    const uint16_t stopCode = BuildTagPass(index, pass, stopMessage);
    if (stopCode == 0) continue;
    // A stopped pass stops the tags of the passes after it too.
    for (size_t rest = first + pass.size(); rest < buildable.size(); ++rest) {
      buildable[rest]->failure = stopCode;
      buildable[rest]->message = stopMessage;
    }
    return;
  }
}

void SetTagsBuiltAtOnce(size_t n) {
  TagsBuiltAtOnceSetting = n;
}

}  // namespace vorel
