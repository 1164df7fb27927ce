// The free chain of the dBASE IV kind: runs of free blocks linked in ascending order from the
// header's first field; the first block of a run holds the next link and the run's length. The
// last link names the first block after the used part of the file.
//
// A walk stops at the first link that is not a sound run (at or past the end, not ascending, the
// start of a used block, a run reaching past the end) and after 100 links, so a damaged chain
// never loops or leads outside the file.
#include "memos/memo_internal.h"

namespace vorel {

namespace {

constexpr int MaxLinks = 100;

struct Run {
  uint32_t block = 0;
  uint32_t next = 0;
  uint32_t count = 0;
  uint64_t linkAt = 0;  // where the link to this run is stored
};

struct Walk {
  std::vector<Run> runs;
  uint64_t endLinkAt = 0;  // the link after the last run
  uint32_t endValue = 0;
  bool tooLong = false;
  uint16_t code = 0;
};

uint64_t OffsetOf(const MemoFileRecord& m, uint32_t block) {
  return uint64_t{block} * m.blockSize;
}

uint16_t WriteLink(MemoFileRecord& m, uint64_t at, uint32_t value) {
  uint8_t bytes[4];
  PutLE32(bytes, value);
  return m.file.WriteAt(at, bytes, 4);
}

uint16_t WriteNode(MemoFileRecord& m, uint32_t block, uint32_t next, uint32_t count) {
  uint8_t bytes[8];
  PutLE32(bytes, next);
  PutLE32(bytes + 4, count);
  return m.file.WriteAt(OffsetOf(m, block), bytes, 8);
}

// Follows the chain; reads with checks only, writes nothing.
Walk WalkChain(const MemoFileRecord& m) {
  Walk walk;
  const uint32_t fileBlocks = FileBlocks(m);
  uint8_t bytes[8];
  if ((walk.code = m.file.ReadAt(memo_format::NextFreeOffset, bytes, 4)) != 0) return walk;
  uint64_t linkAt = memo_format::NextFreeOffset;
  uint32_t value = GetLE32(bytes);
  uint32_t previous = 0;
  for (int links = 0;; ++links) {
    walk.endLinkAt = linkAt;
    walk.endValue = value;
    if (links == MaxLinks) {
      walk.tooLong = true;
      return walk;
    }
    if (value == 0 || value >= fileBlocks || value <= previous || (value & 0xFFFF) == 0xFFFF)
      return walk;
    if (m.file.ReadAt(OffsetOf(m, value), bytes, 8) != 0) return walk;
    const Run run{value, GetLE32(bytes), GetLE32(bytes + 4), linkAt};
    if ((run.next & 0xFFFF) == 0xFFFF || run.count == 0 || run.count > fileBlocks - value)
      return walk;
    walk.runs.push_back(run);
    previous = value + run.count - 1;
    linkAt = OffsetOf(m, value);
    value = run.next;
  }
}

}  // namespace

uint16_t TakeFreeRun(MemoFileRecord& m, uint32_t n, uint32_t& block) {
  block = 0;
  const Walk walk = WalkChain(m);
  if (walk.code != 0) return walk.code;
  for (const Run& run : walk.runs) {
    if (run.count < n) continue;
    // The link moves past the memo before the memo is written, so a failure only loses space.
    uint32_t after = run.next;
    if (run.count > n) {
      after = run.block + n;
      if (const uint16_t code = WriteNode(m, after, run.next, run.count - n)) return code;
    }
    if (const uint16_t code = WriteLink(m, run.linkAt, after)) return code;
    block = run.block;
    return 0;
  }
  return 0;
}

uint16_t GiveBackRun(MemoFileRecord& m, uint32_t block, uint32_t count) {
  const Walk walk = WalkChain(m);
  if (walk.code != 0 || walk.tooLong) return walk.code;
  if (block == 0 || count == 0 || uint64_t{block} + count > FileBlocks(m)) return 0;
  const Run* before = nullptr;
  const Run* after = nullptr;
  for (const Run& run : walk.runs) {
    if (run.block <= block && block < run.block + run.count) return 0;  // already free
    if (run.block < block)
      before = &run;
    else if (!after)
      after = &run;
  }
  if (after && block + count > after->block) return 0;  // overlaps a free run: damaged
  // Joined with the run that follows it, and with the one before it when they touch.
  uint32_t next = after ? after->block : walk.endValue;
  if (after && block + count == after->block) {
    next = after->next;
    count += after->count;
  }
  if (before && before->block + before->count == block)
    return WriteNode(m, before->block, next, before->count + count);
  if (const uint16_t code = WriteNode(m, block, next, count)) return code;
  return WriteLink(m, before ? OffsetOf(m, before->block) : memo_format::NextFreeOffset, block);
}

uint16_t SetChainEnd(MemoFileRecord& m, uint32_t endBlock) {
  const Walk walk = WalkChain(m);
  if (walk.code != 0) return walk.code;
  if (walk.tooLong) return WriteLink(m, memo_format::NextFreeOffset, endBlock);
  if (walk.endValue == endBlock) return 0;
  return WriteLink(m, walk.endLinkAt, endBlock);
}

}  // namespace vorel
