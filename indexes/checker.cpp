// The B-tree checker: walks every tag of an index file from the file's own bytes, independent of
// any open work area, and lists what does not hold.
#include <filesystem>
#include <set>

#include "indexes/index_internal.h"
#include "runtime/byte_coding.h"

namespace vorel {

namespace {

// Walks one tag's tree depth first from its root. Since children are visited in pointer order, the
// leaves deliver their entries in key order into out_.entries, and each entry is checked against
// the one before it, even across leaf boundaries. Damage that leaves the node usable is listed and
// the walk goes on; damage that makes the node or its pointers unusable ends the walk. A walker
// serves one tag, because visited_ and leafDepth_ are not cleared between walks.
class TagWalker {
 public:
  TagWalker(const platform::PlatformFile& file, uint64_t blocks, const mdx::KeyShape& shape,
            CheckedTag& out, std::vector<std::string>& problems)
      : file_(file), blocks_(blocks), shape_(shape), out_(out), problems_(problems) {}

  // The result of Visit can be dropped, because each failing path records its problem first.
  // Passing true for isRoot lets an empty tag, whose root is a leaf without entries, pass.
  void Walk(uint32_t root) {
    std::string greatest;
    Visit(root, 1, true, greatest);
  }

 private:
  void Problem(const std::string& text) { problems_.push_back("tag " + out_.name + ": " + text); }

  // Flipping the sign for a descending tag lets the callers test order the same way for both
  // directions: a positive result means a stands after b.
  int Compare(const std::string& a, const std::string& b) const {
    const int c =
        mdx::CompareKeysOfType(shape_.type, reinterpret_cast<const uint8_t*>(a.data()),
                               reinterpret_cast<const uint8_t*>(b.data()), shape_.keyLength);
    return shape_.descending ? -c : c;
  }

  // Equal keys must have rising record numbers: key A with record 5 and then A with record 7 is in
  // order, but A with 5 and then A with 3 is reported. In a unique tag the second A is reported
  // whatever its record.
  void AddLeafEntry(const std::string& key, int32_t record, uint32_t node) {
    if (record < 1)
      Problem("record number " + std::to_string(record) + " in node " + std::to_string(node));
    if (!out_.entries.empty()) {
      const CheckedEntry& last = out_.entries.back();
      const int c = Compare(last.key, key);
      if (c > 0 || (c == 0 && shape_.unique) || (c == 0 && last.record >= record))
        Problem("entry out of order in node " + std::to_string(node) + " (record " +
                std::to_string(record) + ")");
    }
    // The entry is kept even when it is out of order, so the later comparison with the table's
    // records still sees it. The next entry is then measured against this one.
    out_.entries.push_back({key, record});
  }

  // Visits a subtree; false when it could not be read. greatest receives its greatest key.
  bool Visit(uint32_t node, int depth, bool isRoot, std::string& greatest) {
    if (!mdx::BlockInFile(node, blocks_)) {
      Problem("node number " + std::to_string(node) + " outside the file");
      return false;
    }
    // Stops a pointer that leads back up the tree from recursing without end, and also finds two
    // parents sharing a child.
    if (!visited_.insert(node).second) {
      Problem("node " + std::to_string(node) + " reached twice");
      return false;
    }
    // The root is depth 1, so a node at depth 65 is the first one refused. This bounds the
    // recursion, in which every level keeps a node image on the stack.
    if (depth > 64) {
      Problem("tree deeper than 64 levels");
      return false;
    }
    mdx::NodeImage image{};
    // Node numbers count blocks, not nodes. Widening to 64 bits before multiplying keeps the byte
    // offset from wrapping.
    if (file_.ReadAt(uint64_t{node} * mdx::BlockSize, image.data(), image.size()) != 0) {
      Problem("node " + std::to_string(node) + " cannot be read");
      return false;
    }
    mdx::NodeView view(image.data(), shape_.entryLength);
    const int count = view.Count();
    if (GetLE16(image.data() + 2) != 0)
      Problem("high count bytes set in node " + std::to_string(node));
    // Must come before any entry is looked at, since a larger count would lead Key and Pointer
    // past the node's entries.
    if (count > shape_.maxKeys) {
      Problem("node " + std::to_string(node) + " holds " + std::to_string(count) + " entries");
      return false;
    }
    const auto keyOf = [&](int i) {
      return std::string(reinterpret_cast<const char*>(view.Key(i)), shape_.keyLength);
    };
    if (view.IsLeaf()) {
      // Zero means that no leaf has been met yet, as depths start at 1. The first leaf sets the
      // depth that all later leaves must share.
      if (leafDepth_ == 0) leafDepth_ = depth;
      if (leafDepth_ != depth)
        Problem("leaves at depths " + std::to_string(leafDepth_) + " and " + std::to_string(depth));
      if (count == 0 && !isRoot) Problem("empty leaf " + std::to_string(node));
      for (int i = 0; i < count; ++i)
        AddLeafEntry(keyOf(i), static_cast<int32_t>(view.Pointer(i)), node);
      if (count > 0) greatest = keyOf(count - 1);
      out_.depth = std::max(out_.depth, depth);
      return true;
    }
    if (count == 0) Problem("branch " + std::to_string(node) + " without entries");
    // A branch has one more pointer than it has keys. With a count of 2, children 0, 1 and 2 are
    // visited, the first two are compared with keys 0 and 1, and child 2 supplies the greatest key
    // handed to the parent.
    for (int i = 0; i <= count; ++i) {
      std::string childGreatest;
      // A failed child ends the walk at every level above it, so the entries gathered stop there.
      // Messages about records without an entry can then follow from this one failure.
      if (!Visit(view.Pointer(i), depth + 1, false, childGreatest)) return false;
      if (i < count && childGreatest != keyOf(i))
        Problem("branch key " + std::to_string(i) + " of node " + std::to_string(node) +
                " is not the greatest key of its subtree");
      if (i == count) greatest = childGreatest;
    }
    return true;
  }

  const platform::PlatformFile& file_;
  uint64_t blocks_;
  mdx::KeyShape shape_;
  CheckedTag& out_;
  std::vector<std::string>& problems_;
  std::set<uint32_t> visited_;
  int leafDepth_ = 0;
};

// Reads the tag's anchor from the file and goes on to the tree only if the key shape is usable,
// since the walker takes key length, entry length and node capacity from it.
void CheckTag(const platform::PlatformFile& file, uint64_t blocks, const mdx::HeaderImage& header,
              int slot, IndexCheck& result) {
  CheckedTag tag;
  tag.name = mdx::TagName(header, slot);
  const uint32_t anchorBlock = mdx::TagAnchorBlock(header, slot);
  auto problem = [&](const std::string& text) {
    result.problems.push_back("tag " + tag.name + ": " + text);
  };
  if (!mdx::BlockInFile(anchorBlock, blocks)) {
    problem("anchor block outside the file");
    return;
  }
  mdx::AnchorImage anchor{};
  if (file.ReadAt(uint64_t{anchorBlock} * mdx::BlockSize, anchor.data(), anchor.size()) != 0) {
    problem("anchor cannot be read");
    return;
  }
  mdx::KeyShape shape;
  if (!mdx::ReadKeyShape(anchor, shape)) {
    problem("key shape does not fit a node");
    return;
  }
  // A mismatch here is only reported; the tree is still walked with the lengths stored in the
  // anchor.
  if (shape.entryLength != mdx::EntryLengthFor(shape.keyLength) ||
      shape.maxKeys != mdx::MaxKeysFor(shape.entryLength))
    problem("entry length or keys per node do not follow from the key length");
  if (static_cast<char>(mdx::TagEntry(header, slot)[mdx::tag::KeyType]) != shape.type)
    problem("key type of the tag table differs from the anchor");
  if (!mdx::AnchorText(anchor, mdx::anchor::KeyText, tag.keyExpression))
    problem("key text not ended");
  if (anchor[mdx::anchor::HasFor] &&
      !mdx::AnchorText(anchor, mdx::anchor::ForText, tag.forCondition))
    problem("FOR text not ended");
  tag.keyType = shape.type;
  tag.descending = shape.descending;
  tag.unique = shape.unique;
  // The walker holds references to tag and the problem list, so the tag may be moved into the
  // result only after the walk.
  TagWalker walker(file, blocks, shape, tag, result.problems);
  walker.Walk(mdx::AnchorRoot(anchor));
  result.tags.push_back(std::move(tag));
}

}  // namespace

namespace {

IndexCheck CheckOpenFile(const platform::PlatformFile& file) {
  IndexCheck result;
  uint64_t size = 0;
  file.Size(size);
  // The division drops a partial block at the end, so a node number pointing into such a tail
  // counts as outside the file.
  const uint64_t blocks = size / mdx::BlockSize;
  mdx::HeaderImage header{};
  // A file of exactly the header's size is accepted although it is below the minimum.
  if (size < mdx::MinimumFileSize && size != mdx::HeaderSize)
    result.problems.push_back("file too short");
  if (file.ReadAt(0, header.data(), header.size()) != 0) {
    result.ok = false;
    result.problems.push_back("header cannot be read");
    return result;
  }
  if (header[mdx::header::Version] != 2) result.problems.push_back("version is not 2");
  if (GetLE16(&header[mdx::header::BlocksPerNode]) != 2 ||
      GetLE16(&header[mdx::header::BytesPerNode]) != mdx::NodeSize ||
      header[mdx::header::SlotCount] != mdx::TagSlots ||
      GetLE16(&header[mdx::header::EntrySize]) != mdx::TagEntrySize)
    result.problems.push_back("header sizes are not those of the format");
  if (size % mdx::NodeSize != 0)
    result.problems.push_back("file length not a whole number of nodes");
  if (mdx::NextFreeBlock(header) != blocks)
    result.problems.push_back("next free block " + std::to_string(mdx::NextFreeBlock(header)) +
                              " is not the file length in blocks " + std::to_string(blocks));
  const int count = mdx::TagCount(header);
  // With too many tags the count itself cannot be relied on, so no slot is followed. Slots are
  // numbered from 1.
  if (count > mdx::MaxTags) {
    result.problems.push_back("more than 47 tags");
  } else {
    for (int slot = 1; slot <= count; ++slot) CheckTag(file, blocks, header, slot, result);
  }
  result.ok = result.problems.empty();
  return result;
}

}  // namespace

IndexCheck CheckIndexFile(std::string_view path) {
  // An index open in this program shows in its file what it holds in memory.
  for (const std::unique_ptr<WorkArea>& wa : WorkAreaTable) {
    IndexState* index = wa ? IndexOf(*wa) : nullptr;
    std::error_code error;
    if (index && std::filesystem::equivalent(index->path, path, error)) CommitIndexBatch(*index);
  }
  platform::PlatformFile file;
  if (file.Open(path, {platform::Access::Read, platform::Share::DenyNone}) != 0) {
    IndexCheck result;
    result.ok = false;
    result.problems.push_back("cannot open " + std::string(path));
    return result;
  }
  return CheckOpenFile(file);
}

namespace {

// Compares one tag's entries with the keys of the table's records.
void CheckTagAgainstRecords(IndexState& index, TagDescriptor& tag, const CheckedTag& walked,
                            std::vector<std::string>& problems) {
  WorkArea& wa = AreaOf(index);
  const auto problem = [&](const std::string& text) {
    problems.push_back("tag " + tag.name + ": " + text);
  };
  // The entry each record should have, by record number ("" for none).
  std::vector<std::string> wanted(static_cast<size_t>(wa.file.recordCount) + 1);
  KeyBuffer key{};
  // This moves the work area through every record; CheckIndex puts the position back afterwards.
  // One unreadable record ends the comparison for this tag.
  for (int32_t r = 1; r <= wa.file.recordCount; ++r) {
    Dbf4RawGo(r);
    if (LastError != 0) {
      problem("record " + std::to_string(r) + " cannot be read");
      return;
    }
    if (!SatisfiesFor(index, tag)) continue;
    MakeKey(index, tag, key.data());
    // The length is given because a stored key may contain zero bytes.
    wanted[r].assign(reinterpret_cast<const char*>(key.data()), tag.KeyLength());
  }
  std::vector<bool> seen(wanted.size(), false);
  for (const CheckedEntry& e : walked.entries) {
    // The range test protects the indexing of seen and wanted below.
    if (e.record < 1 || e.record > wa.file.recordCount) {
      problem("entry for record " + std::to_string(e.record) + " beyond the table");
      continue;
    }
    if (seen[e.record]) problem("record " + std::to_string(e.record) + " has two entries");
    seen[e.record] = true;
    // A record that fails the FOR condition has an empty wanted key, so an entry for it is
    // reported here too.
    if (wanted[e.record] != e.key)
      problem("record " + std::to_string(e.record) + " carries another key than its entry");
  }
  if (tag.shape.unique) return;  // a unique tag holds one record per key, not every record
  for (int32_t r = 1; r <= wa.file.recordCount; ++r)
    if (!wanted[r].empty() && !seen[r]) problem("record " + std::to_string(r) + " has no entry");
}

}  // namespace

IndexCheck CheckIndex() {
  IndexCheck result;
  WorkArea* wa = CurrentWorkArea();
  IndexState* index = wa ? IndexOf(*wa) : nullptr;
  if (!index) {
    result.ok = false;
    result.problems.push_back("no index open");
    return result;
  }
  bool written = CommitIndexBatch(*index) == 0;
  try {
    WriteHeader(*index);
    for (int slot = 1; slot <= mdx::MaxTags; ++slot)
      if (TagDescriptor* tag = index->Slot(slot); tag && tag->anchorChanged)
        WriteAnchor(*index, *tag);
  } catch (const EVorelError&) {
    written = false;
  }
  result = CheckOpenFile(index->file);
  if (!written) result.problems.push_back("the index could not be written before the check");
  RefreshRecCount();
  const int32_t current = wa->file.currentRecord;
  for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
    TagDescriptor* tag = index->Slot(slot);
    if (!tag || tag->tagNumber < 1 || tag->tagNumber > result.tags.size()) continue;
    CheckTagAgainstRecords(*index, *tag, result.tags[tag->tagNumber - 1], result.problems);
  }
  Dbf4RawGo(current);
  LastError = 0;
  result.ok = result.problems.empty();
  return result;
}

}  // namespace vorel
