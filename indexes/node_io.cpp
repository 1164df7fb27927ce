// Index state, the shared path stack, and node, anchor and header input/output. Nothing read
// from the file is trusted: node counts and child pointers are checked before they are used.
#include <algorithm>
#include <cstring>

#include "indexes/index_internal.h"
#include "runtime/byte_coding.h"

namespace vorel {

TagDescriptor::~TagDescriptor() {
  FreeExpr(keyExpr);
  FreeExpr(forExpr);
}

// Only a tag with a FOR condition can report itself empty; for the others the byte is not
// consulted and the answer is false.
bool TagDescriptor::Empty() const {
  return hasFor && anchor[mdx::anchor::KeysPresent] == 0;
}

IndexState::~IndexState() {
  // A work area closed without CloseIndex (an index without tags) still leaves the semaphore.
  if (ownsSemaphore) SemaphoreLogout(area);
}

std::string DescribeTag(const IndexState& index, const TagDescriptor& tag) {
  return index.path + " [tag: " + tag.name + "]";
}

// Does not return. Commands such as Set_Order_To catch the exception and leave the code in
// LastError for their caller.
void RaiseIndexError(uint16_t code, std::string_view message) {
  SetError(code, message);
  // The message stays in LastErrorMsg for callers that catch and go on.
  throw EVorelError(ErrorText(code) + "\r\n" + std::string(message));
}

// ---- Path stack ---------------------------------------------------------------------------

PathStack& SharedPath() {
  thread_local PathStack stack;
  return stack;
}

uint64_t NextTagSerial() {
  thread_local uint64_t serial = 0;
  return ++serial;
}

const PathFrame* PathStack::Find(uint32_t node) const {
  for (const PathFrame& f : frames)
    if (f.node == node) return &f;
  return nullptr;
}

PathFrame* PathStack::Find(uint32_t node) {
  for (PathFrame& f : frames)
    if (f.node == node) return &f;
  return nullptr;
}

// ---- Nodes --------------------------------------------------------------------------------

void RefreshFileBlocks(IndexState& index) {
  const IndexJournal& j = index.journal;
  // An exclusive index keeps the length it had when its update or batch began until the commit:
  // nobody else writes it, and its own writes wait in memory.
  if (WritesPending(j) && !SharedUse(index)) {
    index.fileBlocks = std::max(j.startSize / mdx::BlockSize, j.blocks);
    return;
  }
  uint64_t size = 0;
  if (index.file.Size(size) == 0) index.fileBlocks = size / mdx::BlockSize;
  // The nodes an update or a batch appended reach the file at its commit.
  if (WritesPending(index.journal))
    index.fileBlocks = std::max(index.fileBlocks, index.journal.blocks);
}

namespace {

constexpr size_t MaxCachedBranches = 8192;

// In a file of 10 blocks the last node number that fits is 8, as a node takes two blocks. Numbers
// 0 to 3 are the header's.
bool NodeNumberFits(const IndexState& index, uint32_t node) {
  return mdx::BlockInFile(node, index.fileBlocks);
}

void ReportDamagedNode(const IndexState& index, const TagDescriptor& tag, uint32_t node,
                       const char* what) {
  RaiseIndexError(ErrorCode::CorruptedIndexFile, "Corrupted index file: " + std::string(what) +
                                                     " in node " + std::to_string(node) + " " +
                                                     DescribeTag(index, tag) + " [SeekAndRead]");
}

// Checks an image fresh from the file before it is handed out or cached; ReadNode takes images
// from the path or the cache without checking them again.
void CheckNode(IndexState& index, const TagDescriptor& tag, uint32_t node, mdx::NodeImage& image) {
  mdx::NodeView view(image.data(), tag.shape.entryLength);
  // This test must come first: IsLeaf reads the pointer behind the last entry, and only a count up
  // to maxKeys keeps that pointer inside the image, as ReadKeyShape made sure.
  if (view.Count() > tag.shape.maxKeys) ReportDamagedNode(index, tag, node, "entry count");
  if (view.IsLeaf()) return;
  // The loop includes Count() itself, because a branch has one more child than it has entries, the
  // trailing pointer.
  for (int i = 0; i <= view.Count(); ++i) {
    const uint32_t child = view.Pointer(i);
    if (!NodeNumberFits(index, child) || child == node)
      ReportDamagedNode(index, tag, node, "child pointer");
  }
}

void KeepNode(IndexState& index, const TagDescriptor& tag, uint32_t node,
              const mdx::NodeImage& image) {
  // The view wants a writable pointer, but IsLeaf only reads, so the image stays as it is.
  const bool leaf =
      mdx::NodeView(const_cast<uint8_t*>(image.data()), tag.shape.entryLength).IsLeaf();
  index.nodeCache.Keep(node, image, leaf, leaf ? IndexCacheLeaves : MaxCachedBranches);
}

// Reads the node from the file's mapping when it lies in it; a leaf read there is not kept in the
// cache too.
bool ReadMappedNode(IndexState& index, const TagDescriptor& tag, uint32_t node,
                    mdx::NodeImage& image) {
  if (!NodeNumberFits(index, node) ||
      !index.mapping.Read(index.file, index.fileBlocks * mdx::BlockSize,
                          uint64_t{node} * mdx::BlockSize, image.data(), mdx::NodeSize))
    return false;
  CheckNode(index, tag, node, image);
  if (!mdx::NodeView(image.data(), tag.shape.entryLength).IsLeaf())
    KeepNode(index, tag, node, image);
  return true;
}

}  // namespace

const uint8_t* ReadNodeInPlace(IndexState& index, const TagDescriptor& tag, uint32_t node,
                               mdx::NodeImage& spare) {
  PathStack& path = SharedPath();
  if (const PathFrame* frame = path.owner == tag.serial ? path.Find(node) : nullptr;
      frame && frame->held)
    return frame->image.data();
  if (const mdx::NodeImage* cached = index.nodeCache.Find(node)) return cached->data();
  if (index.journal.hot)
    RaiseIndexError(ErrorCode::CorruptedIndexFile, "Index file not rolled back from its journal: " +
                                                       DescribeTag(index, tag) + " [SeekAndRead]");
  if (const uint8_t* written =
          PendingIndexBytes(index, uint64_t{node} * mdx::BlockSize, mdx::NodeSize))
    return written;
  if (ReadMappedNode(index, tag, node, spare)) return spare.data();
  ReadNodeFromFile(index, tag, node, spare);
  return spare.data();
}

void ReadNode(IndexState& index, const TagDescriptor& tag, uint32_t node, mdx::NodeImage& image) {
  const uint8_t* bytes = ReadNodeInPlace(index, tag, node, image);
  if (bytes != image.data()) std::memcpy(image.data(), bytes, mdx::NodeSize);
}

void ReadNodeFromFile(IndexState& index, const TagDescriptor& tag, uint32_t node,
                      mdx::NodeImage& image) {
  if (!NodeNumberFits(index, node)) RefreshFileBlocks(index);
  if (!NodeNumberFits(index, node)) ReportDamagedNode(index, tag, node, "node number");
  size_t got = 0;
  const uint16_t code =
      index.file.ReadAt(uint64_t{node} * mdx::BlockSize, image.data(), mdx::NodeSize, &got);
  if (code != 0)
    RaiseIndexError(code,
                    "Error reading index file: " + DescribeTag(index, tag) + " [SeekAndRead]");
  CheckNode(index, tag, node, image);
  KeepNode(index, tag, node, image);
}

namespace {

[[noreturn]] void ReportWriteFailure(IndexState& index, const TagDescriptor& tag, uint16_t code) {
  // What the file holds now is unknown.
  index.nodeCache.Clear();
  RaiseIndexError(code, "Error writing index file: " + DescribeTag(index, tag) + " [SeekAndWrite]");
}

}  // namespace

void WriteNode(IndexState& index, const TagDescriptor& tag, uint32_t node,
               const mdx::NodeImage& image) {
  if (node < mdx::FirstNodeBlock)
    RaiseIndexError(ErrorCode::InternalError, "Invalid Node Number (" + std::to_string(node) +
                                                  ") in DBF Area " + std::to_string(index.area) +
                                                  " " + DescribeTag(index, tag) + " [GetNode]");
  PathStack& path = SharedPath();
  // The inserters edit the path's own image in place: nothing to copy then.
  if (PathFrame* frame = path.owner == tag.serial ? path.Find(node) : nullptr;
      frame && &frame->image != &image) {
    frame->image = image;
    frame->held = true;
  }
  // The cache holds what the file holds: only this program writes it, or the semaphore showed
  // no other writer since the change began.
  const mdx::NodeImage* old = index.nodeCache.Find(node);
  const uint16_t code = WriteIndexBytes(index, uint64_t{node} * mdx::BlockSize, image.data(),
                                        mdx::NodeSize, old ? old->data() : nullptr);
  if (code != 0) ReportWriteFailure(index, tag, code);
  KeepNode(index, tag, node, image);
}

uint8_t* KeptNodeToEdit(IndexState& index, uint32_t node) {
  if (SharedUse(index)) return nullptr;
  mdx::NodeImage* kept = index.nodeCache.FindToEdit(node);
  if (!kept || !PendingIndexBytes(index, uint64_t{node} * mdx::BlockSize, mdx::NodeSize))
    return nullptr;
  return kept->data();
}

void WriteKeptNode(IndexState& index, const TagDescriptor& tag, uint32_t node) {
  // The batch's write of the node took its old image when it began.
  const mdx::NodeImage* kept = index.nodeCache.Find(node);
  const uint16_t code =
      WriteIndexBytes(index, uint64_t{node} * mdx::BlockSize, kept->data(), mdx::NodeSize);
  if (code != 0) ReportWriteFailure(index, tag, code);
}

// The last node boundary that passes is 8388604; from 8388606 on, the end of the node would exceed
// a 32-bit byte offset.
void RequireNodeRoom(const IndexState& index, uint64_t block) {
  if (!mdx::NodeAddressable(block))
    RaiseIndexError(ErrorCode::InsufficientDiskSpace, "Index file full: " + index.path);
}

uint32_t AppendNodeBlock(IndexState& index) {
  RefreshFileBlocks(index);
  // A file whose length is not a whole number of nodes grows from the next node boundary.
  index.fileBlocks = mdx::NodeBoundary(index.fileBlocks);
  const uint64_t block = index.fileBlocks;
  RequireNodeRoom(index, block);
  index.fileBlocks += 2;
  index.journal.blocks = index.fileBlocks;
  mdx::SetNextFreeBlock(index.header, static_cast<uint32_t>(index.fileBlocks));
  index.headerChanged = true;
  return static_cast<uint32_t>(block);
}

// ---- Anchors and header -------------------------------------------------------------------

void WriteAnchor(IndexState& index, TagDescriptor& tag) {
  const uint16_t code = WriteIndexBytes(index, uint64_t{tag.anchorBlock} * mdx::BlockSize,
                                        tag.anchor.data(), mdx::AnchorKeptSize);
  if (code != 0)
    RaiseIndexError(code,
                    "Error writing index file:  " + DescribeTag(index, tag) + " [WriteAnchor]");
  if (IndexFlushes() && index.journal.depth == 0) FlushFile(index.file);
  tag.anchorChanged = false;
}

void WriteHeader(IndexState& index) {
  if (!index.headerChanged) return;
  const uint16_t code = WriteIndexBytes(index, 0, index.header.data(), mdx::HeaderSize);
  if (code != 0)
    RaiseIndexError(code, "Error writing index file:  " + index.path + " [WriteHeader]");
  index.headerChanged = false;
}

void ReadAnchorNodes(IndexState& index) {
  index.journal.sizeKnown = false;
  SharedPath().Reset(0);
  index.nodeCache.Clear();
  RefreshFileBlocks(index);
  for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
    TagDescriptor* tag = index.Slot(slot);
    if (!tag) continue;
    mdx::AnchorImage image{};
    size_t got = 0;
    uint16_t code = ReadIndexBytes(index, uint64_t{tag->anchorBlock} * mdx::BlockSize, image.data(),
                                   image.size(), &got);
    mdx::KeyShape shape;
    if (code == 0 && (!mdx::ReadKeyShape(image, shape) || shape.keyLength != tag->KeyLength()))
      code = ErrorCode::CorruptedIndexFile;
    if (code != 0)
      RaiseIndexError(
          code, "Error reading index file:  " + DescribeTag(index, *tag) + " [ReadAnchorNodes]");
    tag->anchor = image;
    tag->anchorChanged = false;
    tag->recordBound = -1;
  }
  // The header's next free block may have moved too.
  mdx::HeaderImage header{};
  if (ReadIndexBytes(index, 0, header.data(), header.size()) == 0 && !index.headerChanged)
    index.header = header;
}

}  // namespace vorel
