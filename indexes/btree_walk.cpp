// Walking a tag's B-tree: the descent to the first entry not less than (key, record), and the
// steps to neighbouring entries along the shared path stack. Entries are ordered by key under the
// tag's order and, among equal keys, by record number, so that builds and inserts agree and a
// given record's entry is found by one descent.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "indexes/btree_internal.h"

namespace vorel {

namespace {

constexpr size_t MaxDepth = 64;  // far deeper than any real tree; deeper means a cycle

[[noreturn]] void ReportCycle(IndexState& index, const TagDescriptor& tag) {
  RaiseIndexError(ErrorCode::CorruptedIndexFile,
                  "Corrupted index file: child pointers form a cycle " + DescribeTag(index, tag) +
                      " [SeekAndRead]");
}

// Asks for every cache line of a node at once: an insert reads its count, its trailing pointer
// and a binary search's entries (and copies a leaf whole), which would otherwise wait for memory
// one after another.
void PrefetchNode(const uint8_t* bytes) {
  constexpr size_t CacheLine = 64;
  for (size_t at = 0; at < mdx::NodeSize; at += CacheLine) __builtin_prefetch(bytes + at);
}

// Pushes node on the path stack, refusing a node already on it. Without copy, a node is read
// where it is kept and its frame is not held; the returned bytes are valid until the next node
// is read or written.
const uint8_t* PushNode(IndexState& index, TagDescriptor& tag, uint32_t node, bool copy = true) {
  PathStack& path = SharedPath();
  if (path.frames.size() >= MaxDepth || path.Find(node)) ReportCycle(index, tag);
  // Read straight into the new frame: a node is a kilobyte, not worth copying twice.
  // The frame keeps node 0 (never a tree node) until read, so the read does not find itself.
  PathFrame& frame = path.frames.emplace_back();
  frame.held = true;
  const uint8_t* bytes = nullptr;
  try {
    if (copy) {
      ReadNode(index, tag, node, frame.image);
      bytes = frame.image.data();
    } else {
      bytes = ReadNodeInPlace(index, tag, node, frame.image);
      frame.held = bytes == frame.image.data();
      PrefetchNode(bytes);
    }
  } catch (...) {
    path.frames.pop_back();
    throw;
  }
  frame.node = node;
  return bytes;
}

// The greatest record number under child (its rightmost leaf's last entry).
int32_t GreatestRecordUnder(IndexState& index, TagDescriptor& tag, uint32_t child) {
  mdx::NodeImage spare;
  for (size_t depth = 0; depth < MaxDepth; ++depth) {
    // Only the count and one pointer are looked at: the node is read where it is kept.
    const mdx::NodeView view(const_cast<uint8_t*>(ReadNodeInPlace(index, tag, child, spare)),
                             tag.shape.entryLength);
    if (view.IsLeaf())
      return view.Count() == 0 ? 0 : static_cast<int32_t>(view.Pointer(view.Count() - 1));
    child = view.Trailing();
  }
  ReportCycle(index, tag);
}

// The child index of a branch that leads to (key, record), and that child in child. The branch
// may be read in place: its pointers are taken before another node is read.
int ChildFor(IndexState& index, TagDescriptor& tag, const mdx::NodeView& view, const uint8_t* key,
             int32_t record, uint32_t& child) {
  const int n = view.Count();
  int lo = 0, hi = n;
  while (lo < hi) {  // first entry whose key is not less than key
    const int mid = (lo + hi) / 2;
    if (tag.Compare(view.Key(mid), key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == n || record <= 0 || tag.shape.unique || tag.Compare(view.Key(lo), key) != 0) {
    child = view.Pointer(lo);
    return lo;
  }
  // Several children may end with this key: the first whose greatest record is not below record.
  int end = lo + 1, above = n;
  while (end < above) {  // first entry whose key is greater than key
    const int mid = (end + above) / 2;
    if (tag.Compare(view.Key(mid), key) == 0)
      end = mid + 1;
    else
      above = mid;
  }
  if (tag.recordBound >= 0 && record > tag.recordBound) {
    child = view.Pointer(end);
    return end;
  }
  std::array<uint32_t, mdx::NodeSize / 4> children;
  for (int i = lo; i <= end; ++i) children[i - lo] = view.Pointer(i);
  int first = lo, last = end;
  // An appended record lies past every record of its key: the last child tells at once.
  if (GreatestRecordUnder(index, tag, children[end - 1 - lo]) < record) {
    child = children[end - lo];
    return end;
  }
  last = end - 1;
  while (first < last) {
    const int mid = (first + last) / 2;
    if (GreatestRecordUnder(index, tag, children[mid - lo]) < record)
      first = mid + 1;
    else
      last = mid;
  }
  child = children[first - lo];
  return first;
}

}  // namespace

int CompareEntry(const TagDescriptor& tag, const uint8_t* key, int32_t record,
                 const mdx::NodeView& view, int i) {
  const int c = tag.Compare(key, view.Key(i));
  if (c != 0 || tag.shape.unique) return c;
  const int32_t other = static_cast<int32_t>(view.Pointer(i));
  return record < other ? -1 : record > other ? 1 : 0;
}

int Descend(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record,
            bool copyBranches) {
  SharedPath().Reset(tag.serial);
  uint32_t node = mdx::AnchorRoot(tag.anchor);
  while (true) {
    const uint8_t* bytes = PushNode(index, tag, node, copyBranches);
    const mdx::NodeView view(const_cast<uint8_t*>(bytes), tag.shape.entryLength);
    if (view.IsLeaf()) {
      int lo = 0, hi = view.Count();
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareEntry(tag, key, record, view, mid) > 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      SharedPath().frames.back().index = lo;
      return lo;
    }
    const int at = ChildFor(index, tag, view, key, record, node);
    SharedPath().frames.back().index = at;
  }
}

void HoldPath(IndexState& index, TagDescriptor& tag) {
  for (PathFrame& frame : SharedPath().frames) {
    if (frame.held) continue;
    // The branch has not changed since the descent: below it only its descendants were written.
    ReadNode(index, tag, frame.node, frame.image);
    frame.held = true;
  }
}

namespace {

// Descends from node to its leftmost (first) or rightmost (last) leaf, pushing every node.
void DescendToEdge(IndexState& index, TagDescriptor& tag, uint32_t node, bool first) {
  while (true) {
    PushNode(index, tag, node);
    PathFrame& frame = SharedPath().frames.back();
    mdx::NodeView view(frame.image.data(), tag.shape.entryLength);
    if (view.IsLeaf()) {
      frame.index = first ? 0 : view.Count() - 1;
      return;
    }
    frame.index = first ? 0 : view.Count();
    node = view.Pointer(frame.index);
  }
}

}  // namespace

bool GoEntryAtFraction(IndexState& index, TagDescriptor& tag, double fraction) {
  const ChildShares shares(index, tag);
  SharedPath().Reset(tag.serial);
  double rest = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  bool onRightEdge = true;
  uint32_t node = mdx::AnchorRoot(tag.anchor);
  for (size_t depth = 0;; ++depth) {
    PushNode(index, tag, node);
    PathFrame& frame = SharedPath().frames.back();
    mdx::NodeView view(frame.image.data(), tag.shape.entryLength);
    // A branch has one child more than entries; each child holds its share of the keys.
    const int fanOut = view.IsLeaf() ? view.Count() : view.Count() + 1;
    if (fanOut < 1) return false;
    const double last = view.IsLeaf() ? 1.0 : shares.LastChild(depth, onRightEdge);
    const double scaled = rest * ((fanOut - 1) + last);
    frame.index = std::clamp(static_cast<int>(scaled), 0, fanOut - 1);
    if (view.IsLeaf()) return TakeLeafEntry(tag);
    const double own = frame.index == fanOut - 1 ? last : 1.0;
    rest = std::clamp((scaled - frame.index) / own, 0.0, 1.0);
    onRightEdge = onRightEdge && frame.index == fanOut - 1;
    node = view.Pointer(frame.index);
  }
}

bool TakeLeafEntry(TagDescriptor& tag) {
  const PathFrame& leaf = SharedPath().frames.back();
  const mdx::NodeView view(const_cast<uint8_t*>(leaf.image.data()), tag.shape.entryLength);
  if (leaf.index < 0 || leaf.index >= view.Count()) return false;
  std::memcpy(tag.currentKey.data(), view.Key(leaf.index), tag.KeyLength());
  tag.currentKey[tag.KeyLength()] = 0;
  tag.currentRecord = static_cast<int32_t>(view.Pointer(leaf.index));
  return true;
}

bool SeekEntry(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record) {
  tag.bof = tag.eof = false;
  Descend(index, tag, key, record);
  if (TakeLeafEntry(tag)) return tag.Compare(tag.currentKey.data(), key) == 0;
  // Past every key: the last entry, at EOF.
  if (!GoLastEntry(index, tag)) tag.bof = true;
  tag.eof = true;
  return false;
}

bool GoFirstEntry(IndexState& index, TagDescriptor& tag) {
  SharedPath().Reset(tag.serial);
  DescendToEdge(index, tag, mdx::AnchorRoot(tag.anchor), true);
  return TakeLeafEntry(tag);
}

bool GoLastEntry(IndexState& index, TagDescriptor& tag) {
  SharedPath().Reset(tag.serial);
  DescendToEdge(index, tag, mdx::AnchorRoot(tag.anchor), false);
  return TakeLeafEntry(tag);
}

namespace {

// Makes the path stack lead to the tag's remembered entry. Returns true when the entry is there;
// false when it has gone and the path stands on the entry after it (or past the end).
bool RestorePath(IndexState& index, TagDescriptor& tag) {
  const PathStack& path = SharedPath();
  if (path.owner == tag.serial && !path.frames.empty()) return true;
  const KeyBuffer key = tag.currentKey;
  const int32_t record = tag.currentRecord;
  Descend(index, tag, key.data(), record);
  const PathFrame& leaf = SharedPath().frames.back();
  const mdx::NodeView view(const_cast<uint8_t*>(leaf.image.data()), tag.shape.entryLength);
  return leaf.index < view.Count() &&
         CompareEntry(tag, key.data(), record, view, leaf.index) == 0 &&
         (!tag.shape.unique || static_cast<int32_t>(view.Pointer(leaf.index)) == record);
}

// The next (or prior) entry lies in the leaf image in hand.
bool StepStaysInLeaf(const TagDescriptor& tag, bool forward) {
  const PathStack& path = SharedPath();
  if (path.owner != tag.serial || path.frames.empty() || tag.currentRecord == -1) return false;
  if (forward ? tag.eof : tag.bof) return false;
  const PathFrame& leaf = path.frames.back();
  const mdx::NodeView view(const_cast<uint8_t*>(leaf.image.data()), tag.shape.entryLength);
  if (!view.IsLeaf()) return false;
  return forward ? leaf.index + 1 < view.Count() : leaf.index > 0 && leaf.index <= view.Count();
}

}  // namespace

bool TryStepInLeaf(TagDescriptor& tag, bool forward) {
  if (!StepStaysInLeaf(tag, forward)) return false;
  SharedPath().frames.back().index += forward ? 1 : -1;
  return TakeLeafEntry(tag);
}

bool StepNext(IndexState& index, TagDescriptor& tag) {
  if (!RestorePath(index, tag)) return TakeLeafEntry(tag);
  std::vector<PathFrame>& frames = SharedPath().frames;
  {
    PathFrame& leaf = frames.back();
    mdx::NodeView view(leaf.image.data(), tag.shape.entryLength);
    if (leaf.index + 1 < view.Count()) {
      ++leaf.index;
      return TakeLeafEntry(tag);
    }
  }
  for (size_t level = frames.size() - 1; level > 0; --level) {
    PathFrame& parent = frames[level - 1];
    mdx::NodeView view(parent.image.data(), tag.shape.entryLength);
    if (parent.index < view.Count()) {
      ++parent.index;
      const uint32_t child = view.Pointer(parent.index);
      frames.resize(level);
      DescendToEdge(index, tag, child, true);
      return TakeLeafEntry(tag);
    }
  }
  return false;
}

bool StepPrior(IndexState& index, TagDescriptor& tag) {
  if (!RestorePath(index, tag)) {
    // The path stands on the entry after the lost one: its predecessor is the step back.
    PathFrame& leaf = SharedPath().frames.back();
    mdx::NodeView view(leaf.image.data(), tag.shape.entryLength);
    if (leaf.index >= view.Count() && view.Count() > 0) {
      leaf.index = view.Count() - 1;
      if (!TakeLeafEntry(tag)) return false;
      return true;
    }
  }
  std::vector<PathFrame>& frames = SharedPath().frames;
  {
    PathFrame& leaf = frames.back();
    if (leaf.index > 0) {
      --leaf.index;
      return TakeLeafEntry(tag);
    }
  }
  for (size_t level = frames.size() - 1; level > 0; --level) {
    PathFrame& parent = frames[level - 1];
    mdx::NodeView view(parent.image.data(), tag.shape.entryLength);
    if (parent.index > 0) {
      --parent.index;
      const uint32_t child = view.Pointer(parent.index);
      frames.resize(level);
      DescendToEdge(index, tag, child, false);
      return TakeLeafEntry(tag);
    }
  }
  return false;
}

}  // namespace vorel
