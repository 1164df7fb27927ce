// An estimate of where the controlling tag's current entry stands among all its entries, for a
// scroll bar: read off the path from the root, each level's entry index over that node's fan-out
// refining its parent's share. It needs at most one descent (its nodes mostly in the cache) and
// grows with every step along the keys.
#include <algorithm>

#include "indexes/btree_internal.h"

namespace vorel {

double KeyPosition(IndexState& index, TagDescriptor& tag) {
  if (tag.eof) return 1;
  if (tag.bof) return 0;
  if (tag.currentRecord < 0 || tag.Empty()) return -1;
  CheckForChanges(index);
  PathStack& path = SharedPath();
  if (path.owner != tag.serial || path.frames.empty()) {
    const KeyBuffer key = tag.currentKey;
    Descend(index, tag, key.data(), tag.currentRecord);
  }
  double position = 0, share = 1;
  for (const PathFrame& frame : path.frames) {
    const mdx::NodeView view(const_cast<uint8_t*>(frame.image.data()), tag.shape.entryLength);
    const int fanOut = view.IsLeaf() ? view.Count() : view.Count() + 1;
    if (fanOut < 1) return -1;
    share /= fanOut;
    position += std::clamp(frame.index, 0, fanOut - 1) * share;
  }
  // The last entry of the last leaf stands at 1 - share: stretch so that it reaches 1. Each
  // leaf's stretch differs a little, never enough to move a later entry before an earlier one.
  return share >= 1 ? 0 : std::clamp(position / (1 - share), 0.0, 1.0);
}

}  // namespace vorel
