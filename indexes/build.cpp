// Building the tags of a production index, each from all records by the external merge sort
// (MakeIndex, which creates the file and replaces the old one, is in make_index.cpp); Reindex
// rebuilds the open index.
#include <cstring>

#include "indexes/build_sort.h"
#include "platform/names.h"
#include "platform/system.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

thread_local std::function<void()> ProgressCallback;
thread_local uint32_t ProgressSteps = 0;

// Counts the progress calls of one tag's build: exactly ProgressSteps in all.
class Progress {
 public:
  explicit Progress(int32_t records) {
    if (!ProgressCallback || ProgressSteps == 0) return;
    remaining_ = ProgressSteps;
    interval_ = std::max<int64_t>(2, int64_t{records} / ProgressSteps * 2);
  }
  void Tick() {
    if (remaining_ == 0 || ++seen_ % interval_ != 0) return;
    --remaining_;
    ProgressCallback();
  }
  void Finish() {
    for (; remaining_ > 0; --remaining_) ProgressCallback();
  }

 private:
  uint32_t remaining_ = 0;
  int64_t interval_ = 2;
  int64_t seen_ = 0;
};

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

uint64_t FreeBytes(std::string_view path) {
  platform::DiskSpace space;
  if (platform::DiskFree(path, space) != 0) return UINT64_MAX;
  return space.sectorsPerCluster * space.bytesPerSector * space.freeClusters;
}

// Raises InsufficientDiskSpace when the folder has fewer than needed bytes free.
void RequireFreeSpace(std::string_view folder, uint64_t needed) {
  const uint64_t free = FreeBytes(folder);
  if (free >= needed) return;
  SetError(ErrorCode::InsufficientDiskSpace,
           "Available disk space: " + std::to_string(free / 1024) +
               " KBytes;needed: " + std::to_string(needed / 1024) + " KBytes [MakeIndex]");
  RaiseVorelError(LastErrorText());
}

// Free space where the runs and the nodes will go (64-bit).
void CheckDiskSpace(const IndexState& index, const TagDescriptor& tag, int32_t records) {
  const uint64_t runBytes = uint64_t(tag.KeyLength() + 4u) * static_cast<uint64_t>(records);
  uint64_t nodeBytes = mdx::NodeSize;
  for (uint64_t n = static_cast<uint64_t>(records); n > 0; n /= tag.shape.maxKeys)
    nodeBytes += (n / tag.shape.maxKeys + 1) * mdx::NodeSize;
  std::string temp;
  const bool runs = static_cast<size_t>(records) > RunSorter::RunCapacity;
  if (runs && platform::TempDirectory(temp) == 0) RequireFreeSpace(temp, runBytes);
  RequireFreeSpace(SplitPath(index.path).dir, nodeBytes);
}

// Builds the tag's tree from every record; returns the root. Sets anyQualified.
uint32_t BuildTag(IndexState& index, TagDescriptor& tag, bool& anyQualified) {
  WorkArea& wa = AreaOf(index);
  DbfFile& f = wa.file;
  const int32_t records = f.recordCount;
  CheckDiskSpace(index, tag, records);
  Progress progress(records);
  RunSorter sorter(tag);
  {
    RecordBufferGuard guard{f};
    const size_t perBlock = std::max<size_t>(1, 32756 / f.recordLength);
    std::vector<char> block(perBlock * f.recordLength);
    KeyBuffer key{};
    for (int32_t first = 1; first <= records;) {
      const size_t n = std::min<size_t>(perBlock, static_cast<size_t>(records - first + 1));
      size_t got = 0;
      const uint16_t code =
          f.file.ReadAt(f.RecordOffset(first), block.data(), n * f.recordLength, &got);
      if (code != 0) RaiseIndexError(code, "File:  " + f.path + " [MakeIndex]");
      ApplyReadTransform(f, block.data(), n);
      for (size_t i = 0; i < n; ++i) {
        progress.Tick();
        f.recordBuffer = block.data() + i * f.recordLength;
        f.currentRecord = first + static_cast<int32_t>(i);
        if (!SatisfiesFor(index, tag)) continue;
        anyQualified = true;
        MakeKey(index, tag, key.data());
        sorter.Add(key.data(), f.currentRecord);
      }
      first += static_cast<int32_t>(n);
    }
  }
  TreeWriter writer(index, tag);
  KeyBuffer previous{};
  bool havePrevious = false;
  sorter.Drain([&](const uint8_t* key, int32_t record) {
    if (tag.shape.unique && havePrevious && tag.Compare(previous.data(), key) == 0) return;
    progress.Tick();
    std::memcpy(previous.data(), key, tag.KeyLength());
    havePrevious = true;
    writer.Add(key, record);
  });
  progress.Finish();
  return writer.Finish();
}

constexpr size_t MaxTagName = mdx::tag::NameCapacity - 1;

[[noreturn]] void TagFailure(uint16_t code, const std::string& message) {
  RaiseIndexError(code, message + " [AddIndexTag()]");
}

// Compiles a tag's key expression; a text that does not compile is refused with the compiler's
// own code and message and the tag's name.
CompiledExpr* CompileKey(const std::string& name, const std::string& text) {
  CompiledExpr* expr = nullptr;
  {
    const QuietErrors quiet;
    expr = AssignExpr(text);
  }
  if (expr) return expr;
  const uint16_t code = LastError != 0 ? LastError : ErrorCode::ExpressionError;
  TagFailure(code, "Invalid key expression for " + name + ": " + TakeErrorMsg());
}

}  // namespace

bool AddIndexTag(IndexState& index, const TagDefinition& def) {
  LastError = 0;
  const std::string name = AnsiUpper(TrimBoth(def.name));
  // The tag table keeps 10 characters: a longer name would be cut into another one.
  if (name.size() > MaxTagName)
    TagFailure(ErrorCode::InvalidParameter,
               "Tag name longer than " + std::to_string(MaxTagName) + " characters: " + name);
  bool replaces = false;
  for (int i = 1; i <= mdx::TagCount(index.header); ++i)
    replaces = replaces || mdx::TagName(index.header, i) == name;
  if (!replaces && mdx::TagCount(index.header) >= mdx::MaxTags)
    TagFailure(ErrorCode::InvalidParameter, "Too many tags (47) for tag " + name);
  std::string forText = TrimBoth(def.forCondition);
  if (!forText.empty())
    if (const uint16_t code = CheckExpr(forText, false))
      TagFailure(code, "Invalid FOR expression for " + name);
  TagDescriptor tag;
  tag.name = name;
  tag.keyExpr = CompileKey(name, def.keyExpression);
  const char type = tag.keyExpr->resultType;
  if (type != 'C' && type != 'N' && type != 'D')
    TagFailure(ErrorCode::InternalError, "Wrong parser return type");
  const size_t length = type == 'C' ? CharacterValueLength(index, tag) : type == 'N' ? 12 : 8;
  if (length < 1 || length > mdx::MaxKeyLength)
    TagFailure(ErrorCode::InvalidSize, "Incorrect key length: Must be 1 to 100.");
  tag.shape.type = type;
  tag.shape.keyLength = static_cast<uint16_t>(length);
  tag.shape.entryLength = mdx::EntryLengthFor(tag.shape.keyLength);
  tag.shape.maxKeys = mdx::MaxKeysFor(tag.shape.entryLength);
  tag.shape.descending = def.descending;
  tag.shape.unique = def.unique;
  if (!forText.empty()) {
    tag.forExpr = AssignExpr(forText);
    if (!tag.forExpr) return false;
    tag.hasFor = true;
  }
  bool anyQualified = false;
  const uint32_t root = BuildTag(index, tag, anyQualified);
  mdx::NodeImage anchor{};
  mdx::AnchorImage& kept = tag.anchor;
  kept.fill(0);
  mdx::SetAnchorRoot(kept, root);
  mdx::WriteKeyShape(kept, tag.shape);
  mdx::SetAnchorText(kept, mdx::anchor::KeyText, def.keyExpression);
  if (tag.hasFor) {
    kept[mdx::anchor::HasFor] = 1;
    kept[mdx::anchor::KeysPresent] = anyQualified ? 1 : 0;
    mdx::SetAnchorText(kept, mdx::anchor::ForText, forText);
  }
  std::memcpy(anchor.data(), kept.data(), kept.size());
  const uint32_t block = AppendNodeBlock(index);
  if (const uint16_t code =
          index.file.WriteAt(uint64_t{block} * mdx::BlockSize, anchor.data(), anchor.size()))
    RaiseIndexError(code, " [MakeIndex]");
  mdx::AddTagEntry(index.header, name, block, type);
  index.headerChanged = true;
  return true;
}

// Creates the file with an empty header.
uint16_t CreateMdxHeader(IndexState& index, const WorkArea& wa) {
  if (const uint16_t code = index.file.Create(index.path, platform::Share::DenyAll)) return code;
  const platform::CalendarDate today = platform::Today();
  mdx::InitHeader(index.header, BaseName(wa.file.path), today.year, today.month, today.day);
  const uint16_t code = index.file.WriteAt(0, index.header.data(), index.header.size());
  index.fileBlocks = mdx::FirstNodeBlock;
  index.headerChanged = false;
  return code;
}

void SetIndexProgress(std::function<void()> callback, uint32_t steps) {
  ProgressCallback = std::move(callback);
  ProgressSteps = steps;
}

void Reindex() {
  LastError = 0;
  if (CheckInUse("Reindex")) return;
  WorkArea& wa = *CurrentWorkArea();
  IndexState* index = IndexOf(wa);
  if (!index || !index->Slot(1)) {
    SetError(ErrorCode::IndexFileNotOpen, "Index not open. (DBF=" + wa.file.path + ") [Reindex]");
    return;
  }
  const std::string path = index->path;
  const std::string controlling = index->Slot(1)->name;
  std::vector<TagDefinition> list;
  for (int i = 1; i <= mdx::TagCount(index->header); ++i) {
    const TagDescriptor* tag = nullptr;
    for (int slot = 1; slot <= mdx::MaxTags; ++slot)
      if (index->Slot(slot) && index->Slot(slot)->tagNumber == i) tag = index->Slot(slot);
    if (!tag) continue;
    list.push_back(
        {tag->name, tag->keyText, tag->forText, tag->shape.descending, tag->shape.unique});
  }
  if (MakeIndex(list, path) && SetIndexTo(path)) SetOrderToTag(controlling);
}

}  // namespace vorel
