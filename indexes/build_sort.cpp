// Sorting the keys of an index build in runs, merging the runs, and writing the tree bottom up.
#include "indexes/build_sort.h"

#include <algorithm>
#include <cstring>

#include "runtime/byte_coding.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

constexpr size_t MergeMemory = size_t{4} << 20;  // shared among the runs while merging
constexpr size_t NodesPerWrite = 63;

[[noreturn]] void ReportBuildIo(uint16_t code) {
  RaiseIndexError(code, " [MakeIndex]");
}

}  // namespace

// ---- Runs ---------------------------------------------------------------------------------

RunSorter::RunSorter(const TagDescriptor& tag, size_t runCapacity)
    : tag_(tag), capacity_(std::max<size_t>(runCapacity, 1)), recordSize_(tag.KeyLength() + 4u) {
  order_.reserve(capacity_);
}

// The file is closed before it is deleted. As a local of BuildTag the sorter also goes when an
// exception ends the build, so the run file goes with it; an empty name means that no run was
// started.
RunSorter::~RunSorter() {
  file_.Close();
  if (!runFile_.empty()) platform::DeleteFile(runFile_);
}

// A full pool is written out when a further record arrives, not when it fills, so a build of
// exactly capacity_ records stays in memory.
void RunSorter::Add(const uint8_t* key, int32_t record) {
  if (count_ == capacity_) WriteRun();
  if (pool_.size() < (count_ + 1) * recordSize_) pool_.resize(capacity_ * recordSize_);
  uint8_t* at = pool_.data() + count_ * recordSize_;
  std::memcpy(at, key, tag_.KeyLength());
  PutLE32(at + tag_.KeyLength(), static_cast<uint32_t>(record));
  // Sorting moves these 32-bit byte offsets instead of the records, so capacity_ * recordSize_ has
  // to fit in 32 bits. With a 10-byte key a record takes 14 bytes and the third one has offset 28.
  order_.push_back(static_cast<uint32_t>(count_ * recordSize_));
  ++count_;
}

void RunSorter::SortPool() {
  const uint8_t* base = pool_.data();
  mdx::WithKeyOrder(tag_.shape.type, tag_.KeyLength(), [&](const auto& order) {
    std::sort(order_.begin(), order_.end(),
              [&](uint32_t a, uint32_t b) { return Less(order, base + a, base + b); });
  });
}

void RunSorter::WriteRun() {
  if (runFile_.empty()) {
    runFile_ = UniqueFilename();
    if (runFile_.empty()) RaiseVorelError(LastErrorText());
    if (const uint16_t code =
            file_.Open(runFile_, {platform::Access::ReadWrite, platform::Share::DenyAll}))
      ReportBuildIo(code);
  }
  SortPool();
  // Written through a block of whole records (at most 32756 bytes).
  const size_t perBlock = std::max<size_t>(1, 32756 / recordSize_);
  std::vector<uint8_t> block(perBlock * recordSize_);
  // The start is taken before written_ moves on; runs lie end to end in one file, told apart by
  // start and record count.
  Run run{written_, count_};
  for (size_t i = 0; i < count_;) {
    const size_t n = std::min(perBlock, count_ - i);
    for (size_t j = 0; j < n; ++j)
      std::memcpy(&block[j * recordSize_], pool_.data() + order_[i + j], recordSize_);
    if (const uint16_t code = file_.WriteAt(written_, block.data(), n * recordSize_))
      ReportBuildIo(code);
    written_ += n * recordSize_;
    i += n;
  }
  runs_.push_back(run);
  order_.clear();
  count_ = 0;
}

void RunSorter::Drain(const std::function<void(const uint8_t*, int32_t)>& take) {
  if (runs_.empty()) {
    SortPool();
    for (uint32_t offset : order_) {
      const uint8_t* at = pool_.data() + offset;
      take(at, static_cast<int32_t>(GetLE32(at + tag_.KeyLength())));
    }
    return;
  }
  if (count_ > 0) WriteRun();
  if (const uint16_t code = file_.Flush()) ReportBuildIo(code);
  pool_ = {};
  order_ = {};
  mdx::WithKeyOrder(tag_.shape.type, tag_.KeyLength(),
                    [&](const auto& order) { Merge(order, take); });
}

template <class Order>
void RunSorter::Merge(const Order& order,
                      const std::function<void(const uint8_t*, int32_t)>& take) {
  struct Cursor {
    uint64_t next = 0, end = 0;  // file positions still to read
    std::vector<uint8_t> buffer;
    size_t filled = 0, at = 0;
  };
  // Every run gets at least one record of buffer, however many runs there are.
  const size_t perRun = std::max<size_t>(1, MergeMemory / runs_.size() / recordSize_) * recordSize_;
  std::vector<Cursor> cursors(runs_.size());
  auto refill = [&](Cursor& c) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(c.buffer.size(), c.end - c.next));
    size_t got = 0;
    const uint16_t code = file_.ReadAt(c.next, c.buffer.data(), n, &got);
    if (code != 0 || got != n || n % recordSize_ != 0) ReportBuildIo(code ? code : 100);
    c.next += n;
    c.filled = n;
    c.at = 0;
  };
  for (size_t i = 0; i < runs_.size(); ++i) {
    cursors[i].next = runs_[i].start;
    cursors[i].end = runs_[i].start + runs_[i].records * recordSize_;
    cursors[i].buffer.resize(perRun);
    refill(cursors[i]);
  }
  auto current = [&](size_t i) { return cursors[i].buffer.data() + cursors[i].at; };
  // A heap of runs by their current record; the smallest on top.
  auto greater = [&](size_t a, size_t b) { return Less(order, current(b), current(a)); };
  std::vector<size_t> heap;
  for (size_t i = 0; i < cursors.size(); ++i)
    if (cursors[i].filled > 0) heap.push_back(i);
  std::make_heap(heap.begin(), heap.end(), greater);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), greater);
    const size_t i = heap.back();
    const uint8_t* record = current(i);
    take(record, static_cast<int32_t>(GetLE32(record + tag_.KeyLength())));
    Cursor& c = cursors[i];
    c.at += recordSize_;
    if (c.at >= c.filled && c.next < c.end) refill(c);
    if (c.at < c.filled)
      std::push_heap(heap.begin(), heap.end(), greater);
    else
      heap.pop_back();
  }
}

// ---- Tree ---------------------------------------------------------------------------------

TreeWriter::TreeWriter(IndexState& index, const TagDescriptor& tag, uint64_t firstBlock)
    : index_(index), tag_(tag), outStart_(firstBlock), nextBlock_(firstBlock) {
  out_.reserve(NodesPerWrite * mdx::NodeSize);
}

// The block number is settled before the node reaches the disk, so a parent can point to a child
// still waiting in out_.
uint32_t TreeWriter::Emit(const mdx::NodeImage& image) {
  const uint64_t block = nextBlock_;
  RequireNodeRoom(index_, block);
  nextBlock_ += 2;
  out_.insert(out_.end(), image.begin(), image.end());
  if (out_.size() >= NodesPerWrite * mdx::NodeSize) Flush();
  return static_cast<uint32_t>(block);
}

void TreeWriter::Flush() {
  if (out_.empty()) return;
  if (const uint16_t code =
          index_.file.WriteAt(outStart_ * mdx::BlockSize, out_.data(), out_.size()))
    ReportBuildIo(code);
  outStart_ += out_.size() / mdx::BlockSize;
  out_.clear();
}

uint32_t TreeWriter::EmitLeaf() {
  mdx::NodeView view(leaf_.data(), tag_.shape.entryLength);
  view.SetCount(leafCount_);
  view.SetTrailing(0);
  const uint32_t node = Emit(leaf_);
  // Clears old entries so that a partly filled next leaf carries no remains of this one.
  leaf_.fill(0);
  leafCount_ = 0;
  leafWritten_ = true;
  return node;
}

// The last child goes in the trailing pointer without a key, and its key goes up as the greatest
// under this branch. Children with keys C, F and K give entries C and F, and K is passed to the
// parent. The list must not be empty.
TreeWriter::Child TreeWriter::EmitBranch(const std::vector<Child>& children) {
  mdx::NodeImage image{};
  mdx::NodeView view(image.data(), tag_.shape.entryLength);
  const int entries = static_cast<int>(children.size()) - 1;
  for (int i = 0; i < entries; ++i) {
    view.SetPointer(i, children[i].node);
    std::memcpy(view.Key(i), children[i].key.data(), tag_.KeyLength());
  }
  view.SetCount(static_cast<uint16_t>(entries));
  view.SetTrailing(children.back().node);
  Child up;
  up.node = Emit(image);
  up.key = children.back().key;
  return up;
}

// Level 0 holds the parents of the leaves. With maxKeys 3 a branch takes 4 children: the 5th child
// moves the first four to held, and the 9th writes those and holds the next four.
void TreeWriter::AddChild(size_t level, const Child& child) {
  if (levels_.size() <= level) levels_.resize(level + 1);
  Level& l = levels_[level];
  if (l.current.size() == tag_.shape.maxKeys + 1u) {
    // The held node is written once a later one is full, so the last two can share out their
    // children and no branch ends with a single child.
    if (!l.held.empty()) {
      const Child up = EmitBranch(l.held);
      AddChild(level + 1, up);
    }
    // Looked up again because the recursive call may have resized levels_ and left l dangling.
    Level& again = levels_[level];
    again.held = std::move(again.current);
    again.current.clear();
  }
  levels_[level].current.push_back(child);
}

// Entries must come in tree order. A full leaf is written only when another entry follows, so once
// a leaf has been written the current one has at least one entry, which Finish relies on for its
// last key.
void TreeWriter::Add(const uint8_t* key, int32_t record) {
  mdx::NodeView view(leaf_.data(), tag_.shape.entryLength);
  if (leafCount_ == tag_.shape.maxKeys) {
    Child up;
    std::memcpy(up.key.data(), view.Key(leafCount_ - 1), tag_.KeyLength());
    up.node = EmitLeaf();
    AddChild(0, up);
  }
  view.SetPointer(leafCount_, static_cast<uint32_t>(record));
  std::memcpy(view.Key(leafCount_), key, tag_.KeyLength());
  ++leafCount_;
}

uint32_t TreeWriter::Finish() {
  uint32_t root = 0;
  if (!leafWritten_) {
    root = EmitLeaf();
  } else {
    Child up;
    mdx::NodeView view(leaf_.data(), tag_.shape.entryLength);
    std::memcpy(up.key.data(), view.Key(leafCount_ - 1), tag_.KeyLength());
    up.node = EmitLeaf();
    AddChild(0, up);
    for (size_t level = 0; level < levels_.size(); ++level) {
      Level& l = levels_[level];
      if (l.held.empty()) {
        // The top level: one child is the root itself.
        root = l.current.size() == 1 ? l.current.front().node : EmitBranch(l.current).node;
        break;
      }
      if (l.current.size() < 2) {
        std::vector<Child> all = std::move(l.held);
        all.insert(all.end(), l.current.begin(), l.current.end());
        const size_t half = all.size() / 2;
        l.held.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(half));
        l.current.assign(all.begin() + static_cast<std::ptrdiff_t>(half), all.end());
      }
      const Child first = EmitBranch(levels_[level].held);
      AddChild(level + 1, first);
      const Child second = EmitBranch(levels_[level].current);
      AddChild(level + 1, second);
    }
  }
  Flush();
  return root;
}

namespace {

// The children waiting at each branch level, counted as TreeWriter holds them.
class PlannedLevels {
 public:
  explicit PlannedLevels(uint64_t maxKeys) : maxKeys_(maxKeys) {}
  uint64_t nodes = 0;

  // TreeWriter::AddChild by count.
  void AddChild(size_t level) {
    if (levels_.size() <= level) levels_.resize(level + 1);
    if (levels_[level].current == maxKeys_ + 1) {
      if (levels_[level].held > 0) {
        ++nodes;
        AddChild(level + 1);
      }
      levels_[level].held = levels_[level].current;
      levels_[level].current = 0;
    }
    ++levels_[level].current;
  }
  // The branches TreeWriter::Finish writes after the last leaf.
  void Finish() {
    for (size_t level = 0; level < levels_.size(); ++level) {
      Level& l = levels_[level];
      if (l.held == 0) {
        if (l.current != 1) ++nodes;
        return;
      }
      if (l.current < 2) {
        const uint64_t all = l.held + l.current;
        l.held = all / 2;
        l.current = all - l.held;
      }
      nodes += 2;
      AddChild(level + 1);
      AddChild(level + 1);
    }
  }

 private:
  struct Level {
    uint64_t held = 0, current = 0;
  };
  uint64_t maxKeys_;
  std::vector<Level> levels_;
};

}  // namespace

uint64_t PlannedTreeBlocks(uint64_t entries, uint16_t maxKeys) {
  const uint64_t blocksPerNode = mdx::NodeSize / mdx::BlockSize;
  // Up to one leaf's worth, the leaf is the root.
  if (entries <= maxKeys) return blocksPerNode;
  const uint64_t leaves = (entries + maxKeys - 1) / maxKeys;
  PlannedLevels levels(maxKeys);
  levels.nodes = leaves;
  for (uint64_t i = 0; i < leaves; ++i) levels.AddChild(0);
  levels.Finish();
  return levels.nodes * blocksPerNode;
}

}  // namespace vorel
