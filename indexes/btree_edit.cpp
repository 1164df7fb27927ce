// Inserting and removing one entry of a tag's B-tree. A full node splits in two (the new half
// appended at the end of the file) and the split climbs the path stack, growing a new root at the
// top; an emptied node leaves its parent, and a parent left with one child is bypassed. Every
// branch key stays the greatest key of its subtree. Nodes are never reused.
#include <algorithm>
#include <cstring>
#include <vector>

#include "indexes/btree_internal.h"
#include "runtime/byte_coding.h"

namespace vorel {

namespace {

// Entries shift with the 4-byte trailing pointer behind them; a full node's trailing pointer
// ends 4 bytes before the end of the node.
void InsertSlot(mdx::NodeView& view, int at, uint32_t pointer, const uint8_t* key, uint16_t k) {
  const uint16_t length = view.EntryLength();
  const int count = view.Count();
  std::memmove(view.Entry(at + 1), view.Entry(at), static_cast<size_t>(count - at) * length + 4);
  std::memset(view.Entry(at), 0, length);
  view.SetPointer(at, pointer);
  if (key) std::memcpy(view.Key(at), key, k);
  view.SetCount(static_cast<uint16_t>(count + 1));
}

void RemoveSlot(mdx::NodeView& view, int at) {
  const uint16_t length = view.EntryLength();
  const int count = view.Count();
  std::memmove(view.Entry(at), view.Entry(at + 1),
               static_cast<size_t>(count - at - 1) * length + 4);
  std::memset(view.Entry(count - 1) + 4, 0, length);
  view.SetCount(static_cast<uint16_t>(count - 1));
}

void SetSlotKey(mdx::NodeView& view, int at, const uint8_t* key, uint16_t k) {
  std::memset(view.Key(at), 0, view.EntryLength() - 4);
  std::memcpy(view.Key(at), key, k);
}

// Fills image with count entries taken from slots (and the slot after them as trailing slot).
void FillNode(mdx::NodeImage& image, const uint8_t* slots, int count, uint32_t trailing,
              uint16_t entryLength) {
  image.fill(0);
  mdx::NodeView view(image.data(), entryLength);
  std::memcpy(view.Entry(0), slots, static_cast<size_t>(count) * entryLength);
  view.SetCount(static_cast<uint16_t>(count));
  view.SetTrailing(trailing);
}

struct SplitResult {
  uint32_t left = 0, right = 0;
  KeyBuffer leftMax{};
};

// The node at level has one slot too many in slots (count + 1 entries, then the trailing slot):
// writes its two halves and returns them.
SplitResult SplitNode(IndexState& index, TagDescriptor& tag, size_t level,
                      std::vector<uint8_t>& slots, int entries, bool leaf, int leftEntries) {
  const uint16_t length = tag.shape.entryLength;
  PathFrame& frame = SharedPath().frames[level];
  SplitResult split;
  split.left = frame.node;
  split.right = AppendNodeBlock(index);
  const uint8_t* at = slots.data();
  mdx::NodeImage right;
  if (leaf) {
    FillNode(frame.image, at, leftEntries, 0, length);
    FillNode(right, at + leftEntries * length, entries - leftEntries, 0, length);
    std::memcpy(split.leftMax.data(), at + (leftEntries - 1) * length + 4, tag.KeyLength());
  } else {
    // The left half's last child becomes its trailing pointer; that child's key is its greatest.
    const uint8_t* lastLeft = at + leftEntries * length;
    FillNode(frame.image, at, leftEntries, GetLE32(lastLeft), length);
    FillNode(right, lastLeft + length, entries - leftEntries - 1, GetLE32(at + entries * length),
             length);
    std::memcpy(split.leftMax.data(), lastLeft + 4, tag.KeyLength());
  }
  WriteNode(index, tag, split.left, frame.image);
  WriteNode(index, tag, split.right, right);
  return split;
}

// Gives the parent at level the two halves of its child at the frame's index; splits the parent
// in turn when it is full and returns whether another split climbs further.
bool AttachSplit(IndexState& index, TagDescriptor& tag, size_t level, SplitResult& split) {
  const uint16_t k = tag.KeyLength(), length = tag.shape.entryLength;
  PathFrame& frame = SharedPath().frames[level];
  mdx::NodeView view(frame.image.data(), length);
  const int count = view.Count();
  const int child = frame.index;
  // Work on a copy with room for one more slot than a node holds.
  std::vector<uint8_t> headerAndSlots(mdx::NodeEntriesOffset + (count + 3u) * length, 0);
  std::memcpy(headerAndSlots.data(), frame.image.data(),
              mdx::NodeEntriesOffset + count * length + 4u);
  mdx::NodeView work(headerAndSlots.data(), length);
  if (child < count) {
    KeyBuffer oldKey{};
    std::memcpy(oldKey.data(), work.Key(child), k);
    SetSlotKey(work, child, split.leftMax.data(), k);
    InsertSlot(work, child + 1, split.right, oldKey.data(), k);
  } else {
    InsertSlot(work, count, split.left, split.leftMax.data(), k);
    work.SetTrailing(split.right);
  }
  const int entries = count + 1;
  if (entries <= tag.shape.maxKeys) {
    FillNode(frame.image, work.Entry(0), entries, work.Pointer(entries), length);
    WriteNode(index, tag, frame.node, frame.image);
    return false;
  }
  std::vector<uint8_t> all(work.Entry(0),
                           work.Entry(0) + static_cast<size_t>(entries + 1) * length);
  split = SplitNode(index, tag, level, all, entries, false, (entries + 2) / 2 - 1);
  return true;
}

// A new root over the two halves of the old one.
void GrowRoot(IndexState& index, TagDescriptor& tag, const SplitResult& split) {
  mdx::NodeImage root{};
  mdx::NodeView view(root.data(), tag.shape.entryLength);
  view.SetCount(1);
  view.SetPointer(0, split.left);
  std::memcpy(view.Key(0), split.leftMax.data(), tag.KeyLength());
  view.SetPointer(1, split.right);
  const uint32_t node = AppendNodeBlock(index);
  WriteNode(index, tag, node, root);
  mdx::SetAnchorRoot(tag.anchor, node);
  tag.anchorChanged = true;
}

}  // namespace

namespace {

bool InsertOnPath(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record) {
  const uint16_t k = tag.KeyLength(), length = tag.shape.entryLength;
  int at = Descend(index, tag, key, tag.shape.unique ? 0 : record, false);
  std::vector<PathFrame>& frames = SharedPath().frames;
  size_t level = frames.size() - 1;
  PathFrame& leaf = frames[level];
  const uint8_t* bytes =
      leaf.held ? leaf.image.data() : ReadNodeInPlace(index, tag, leaf.node, leaf.image);
  if (bytes == leaf.image.data()) leaf.held = true;
  mdx::NodeView view(const_cast<uint8_t*>(bytes), length);
  const bool keyThere = at < view.Count() && tag.Compare(view.Key(at), key) == 0;
  if (tag.shape.unique && keyThere) {
    // The path stays on the key that is there, whole.
    HoldPath(index, tag);
    return false;
  }
  if (keyThere && static_cast<int32_t>(view.Pointer(at)) == record) {
    // The entry is there already (a record whose keys are put in again after a crash).
    SharedPath().Reset(0);
    return true;
  }
  const int count = view.Count();
  // An empty root leaf: the tag has no entries, so none above record.
  if (level == 0 && count == 0) tag.recordBound = 0;
  if (tag.recordBound >= 0) tag.recordBound = std::max(tag.recordBound, record);
  bool climbing = false;
  SplitResult split;
  if (count < tag.shape.maxKeys) {
    if (uint8_t* kept = leaf.held ? nullptr : KeptNodeToEdit(index, leaf.node)) {
      // A leaf the batch wrote before is edited where the cache keeps it.
      mdx::NodeView edit(kept, length);
      InsertSlot(edit, at, static_cast<uint32_t>(record), key, k);
      WriteKeptNode(index, tag, leaf.node);
    } else {
      if (!leaf.held) std::memcpy(leaf.image.data(), bytes, mdx::NodeSize);
      leaf.held = true;
      mdx::NodeView edit(leaf.image.data(), length);
      InsertSlot(edit, at, static_cast<uint32_t>(record), key, k);
      WriteNode(index, tag, leaf.node, leaf.image);
    }
  } else {
    // The split climbs through nodes the descent only read.
    HoldPath(index, tag);
    view = mdx::NodeView(leaf.image.data(), length);
    std::vector<uint8_t> slots(static_cast<size_t>(count + 2) * length, 0);
    std::memcpy(slots.data(), view.Entry(0), static_cast<size_t>(at) * length);
    uint8_t* fresh = slots.data() + static_cast<size_t>(at) * length;
    PutLE32(fresh, static_cast<uint32_t>(record));
    std::memcpy(fresh + 4, key, k);
    std::memcpy(fresh + length, view.Entry(at), static_cast<size_t>(count - at) * length);
    // The lower half keeps count - count div 2 entries, and the new key when it belongs there.
    const int lower = count - count / 2;
    split =
        SplitNode(index, tag, level, slots, count + 1, true, at <= lower - 1 ? lower + 1 : lower);
    climbing = true;
  }
  while (climbing && level > 0) {
    --level;
    climbing = AttachSplit(index, tag, level, split);
  }
  if (climbing) GrowRoot(index, tag, split);
  if (tag.hasFor && tag.anchor[mdx::anchor::KeysPresent] == 0) {
    tag.anchor[mdx::anchor::KeysPresent] = 1;
    tag.anchorChanged = true;
  }
  SharedPath().Reset(0);
  return true;
}

}  // namespace

bool InsertKey(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record) {
  try {
    return InsertOnPath(index, tag, key, record);
  } catch (...) {
    // The path may hold branches that were not copied into it.
    SharedPath().Reset(0);
    throw;
  }
}

namespace {

// The greatest key under the node at level changed: fixes the branch key that names it.
void UpdateGreatestKey(IndexState& index, TagDescriptor& tag, size_t level, const uint8_t* key) {
  std::vector<PathFrame>& frames = SharedPath().frames;
  while (level > 0) {
    PathFrame& parent = frames[--level];
    mdx::NodeView view(parent.image.data(), tag.shape.entryLength);
    if (parent.index < view.Count()) {
      SetSlotKey(view, parent.index, key, tag.KeyLength());
      WriteNode(index, tag, parent.node, parent.image);
      return;
    }
  }
}

void ZeroNode(IndexState& index, TagDescriptor& tag, PathFrame& frame) {
  frame.image.fill(0);
  WriteNode(index, tag, frame.node, frame.image);
}

// The child at the parent frame's index was emptied: takes it out of the parent.
void DropChild(IndexState& index, TagDescriptor& tag, size_t level) {
  std::vector<PathFrame>& frames = SharedPath().frames;
  PathFrame& parent = frames[level];
  mdx::NodeView view(parent.image.data(), tag.shape.entryLength);
  KeyBuffer newGreatest{};
  bool greatestChanged = false;
  if (parent.index < view.Count()) {
    RemoveSlot(view, parent.index);
  } else {
    // The trailing child went: the last entry's child trails, and its key is the new greatest.
    const int last = view.Count() - 1;
    std::memcpy(newGreatest.data(), view.Key(last), tag.KeyLength());
    greatestChanged = true;
    const uint32_t child = view.Pointer(last);
    RemoveSlot(view, last);
    view.SetTrailing(child);
  }
  if (view.Count() == 0) {
    // One child left: the parent is bypassed.
    const uint32_t only = view.Trailing();
    ZeroNode(index, tag, parent);
    if (level == 0) {
      mdx::SetAnchorRoot(tag.anchor, only);
      tag.anchorChanged = true;
    } else {
      PathFrame& grand = frames[level - 1];
      mdx::NodeView up(grand.image.data(), tag.shape.entryLength);
      up.SetPointer(grand.index, only);
      WriteNode(index, tag, grand.node, grand.image);
    }
  } else {
    WriteNode(index, tag, parent.node, parent.image);
  }
  if (greatestChanged) UpdateGreatestKey(index, tag, level, newGreatest.data());
}

}  // namespace

bool RemoveKey(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record) {
  const int at = Descend(index, tag, key, tag.shape.unique ? 0 : record);
  std::vector<PathFrame>& frames = SharedPath().frames;
  const size_t level = frames.size() - 1;
  PathFrame& leaf = frames[level];
  mdx::NodeView view(leaf.image.data(), tag.shape.entryLength);
  if (at >= view.Count() || tag.Compare(view.Key(at), key) != 0 ||
      static_cast<int32_t>(view.Pointer(at)) != record) {
    SharedPath().Reset(0);
    return false;
  }
  RemoveSlot(view, at);
  if (view.Count() > 0 || level == 0) {
    WriteNode(index, tag, leaf.node, leaf.image);
    if (view.Count() > 0 && at == view.Count())
      UpdateGreatestKey(index, tag, level, view.Key(view.Count() - 1));
    if (view.Count() == 0 && tag.anchor[mdx::anchor::KeysPresent] != 0) {
      tag.anchor[mdx::anchor::KeysPresent] = 0;
      tag.anchorChanged = true;
    }
  } else {
    ZeroNode(index, tag, leaf);
    DropChild(index, tag, level - 1);
  }
  SharedPath().Reset(0);
  return true;
}

}  // namespace vorel
