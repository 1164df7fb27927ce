// An estimate of where the controlling tag's current entry stands among all its entries, for a
// scroll bar: read off the path from the root, each level's entry index over that node's fan-out
// refining its parent's share (the last child of a node on the right edge weighted by how full
// the edge is). It needs at most one descent and a walk down the right edge (their nodes mostly
// in the cache), and grows with every step along the keys.
#include <algorithm>

#include "indexes/btree_internal.h"

namespace vorel {

namespace {

constexpr size_t MaxEdgeDepth = 64;  // as the walk's limit: deeper means a cycle

int FanOut(const mdx::NodeView& view) {
  return view.IsLeaf() ? view.Count() : view.Count() + 1;
}

}  // namespace

ChildShares::ChildShares(IndexState& index, TagDescriptor& tag) {
  // Down the right edge: each edge node's fan-out, and that of the child before the edge's next
  // node, a typical node of the level below.
  std::vector<int> edge, typical;
  mdx::NodeImage image, sibling;
  uint32_t node = mdx::AnchorRoot(tag.anchor);
  for (size_t depth = 0; depth < MaxEdgeDepth; ++depth) {
    ReadNode(index, tag, node, image);
    const mdx::NodeView view(image.data(), tag.shape.entryLength);
    edge.push_back(FanOut(view));
    if (view.IsLeaf() || view.Count() < 1) break;
    ReadNode(index, tag, view.Pointer(view.Count() - 1), sibling);
    typical.push_back(FanOut(mdx::NodeView(sibling.data(), tag.shape.entryLength)));
    node = view.Trailing();
  }
  // From the leaf up: the keys under the edge node of each level, and under a typical node.
  lastChild_.assign(typical.size(), 1.0);
  double underEdge = std::max(edge.back(), 1),
         underTypical = std::max(typical.empty() ? 1 : typical.back(), 1);
  for (size_t depth = typical.size(); depth-- > 0;) {
    lastChild_[depth] = std::clamp(underEdge / underTypical, 1e-6, 1e6);
    if (depth == 0) break;
    underEdge = (edge[depth] - 1) * underTypical + underEdge;
    underTypical *= std::max(typical[depth - 1], 1);
  }
}

double KeyPosition(IndexState& index, TagDescriptor& tag) {
  if (tag.eof) return 1;
  if (tag.bof) return 0;
  if (tag.currentRecord < 0 || tag.Empty()) return -1;
  CheckForChanges(index);
  const ChildShares shares(index, tag);
  PathStack& path = SharedPath();
  if (path.owner != tag.serial || path.frames.empty()) {
    const KeyBuffer key = tag.currentKey;
    Descend(index, tag, key.data(), tag.currentRecord);
  }
  double position = 0, share = 1;
  bool onRightEdge = true;
  for (size_t depth = 0; depth < path.frames.size(); ++depth) {
    const PathFrame& frame = path.frames[depth];
    const mdx::NodeView view(const_cast<uint8_t*>(frame.image.data()), tag.shape.entryLength);
    const int fanOut = FanOut(view);
    if (fanOut < 1) return -1;
    const int child = std::clamp(frame.index, 0, fanOut - 1);
    const double last = view.IsLeaf() ? 1.0 : shares.LastChild(depth, onRightEdge);
    const double total = (fanOut - 1) + last;
    position += share * child / total;
    share *= (child == fanOut - 1 ? last : 1.0) / total;
    onRightEdge = onRightEdge && child == fanOut - 1;
  }
  // The last entry of the last leaf stands at 1 - share: stretch so that it reaches 1. Each
  // leaf's stretch differs a little, never enough to move a later entry before an earlier one.
  return share >= 1 ? 0 : std::clamp(position / (1 - share), 0.0, 1.0);
}

}  // namespace vorel
