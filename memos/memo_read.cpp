// Reading memos: where a memo's data lies, its bytes (every read bounded by the file size) and
// the line view.
#include <algorithm>
#include <optional>

#include "memos/memo_internal.h"

namespace vorel {

namespace {
// Both reading and writing pass through TransformMemoData, so a memo is cut into the same units,
// counted from its first data byte, in both directions.
constexpr size_t TransformUnit = 512;
constexpr size_t ScanPiece = 32768;
constexpr size_t HeadRead = 4096;
}  // namespace

namespace {

// The file's bytes [from, to): from bytes (which hold the file from offset start on) where they
// reach, else read.
uint16_t BytesAt(const MemoFileRecord& m, std::string_view bytes, uint64_t start, uint64_t from,
                 uint64_t to, std::string& out) {
  if (from >= start && to <= start + bytes.size()) {
    out.assign(bytes.substr(static_cast<size_t>(from - start), static_cast<size_t>(to - from)));
    return 0;
  }
  out.resize(static_cast<size_t>(to - from));
  return m.file.ReadAt(from, out.data(), out.size());
}

// Whether the 0x1A at offset at surely ends a headerless memo. dBASE III ends a memo with two of
// them; writers that end it with one leave only zero bytes after it up to the end of its block, or
// end the file there. A lone 0x1A among other bytes may be data: binary memos (images) hold many.
uint16_t SurelyEndsHeaderlessMemo(const MemoFileRecord& m, std::string_view bytes, uint64_t start,
                                  uint64_t at, uint64_t size, bool& ends) {
  ends = true;
  if (at + 1 >= size) return 0;
  const uint64_t blockSize = std::max<uint64_t>(m.blockSize, 1);
  const uint64_t blockEnd = std::min<uint64_t>((at / blockSize + 1) * blockSize, size);
  std::string after;
  if (const uint16_t code = BytesAt(m, bytes, start, at + 1, std::max(blockEnd, at + 2), after))
    return code;
  if (after[0] == '\x1A') return 0;
  ends = at + 1 < blockEnd && after.find_first_not_of('\0') == std::string::npos;
  return 0;
}

}  // namespace

uint16_t FindEndOfText(const MemoFileRecord& m, uint64_t from, uint64_t size, uint64_t& end,
                       std::string_view known) {
  std::string piece;
  std::optional<uint64_t> firstMark;
  for (uint64_t at = from; at < size;) {
    // The bytes already read serve first, then pieces of the file.
    std::string_view bytes = known;
    if (at != from || known.empty()) {
      piece.resize(static_cast<size_t>(std::min<uint64_t>(ScanPiece, size - at)));
      if (const uint16_t code = m.file.ReadAt(at, piece.data(), piece.size())) return code;
      bytes = piece;
    }
    bytes = bytes.substr(0, static_cast<size_t>(std::min<uint64_t>(bytes.size(), size - at)));
    for (size_t mark = bytes.find('\x1A'); mark != std::string_view::npos;
         mark = bytes.find('\x1A', mark + 1)) {
      bool ends = false;
      if (const uint16_t code = SurelyEndsHeaderlessMemo(m, bytes, at, at + mark, size, ends))
        return code;
      if (ends) {
        end = at + mark;
        return 0;
      }
      if (!firstMark) firstMark = at + mark;
    }
    if (bytes.empty()) break;
    at += bytes.size();
  }
  // Nothing after it ends the memo surely: its first 0x1A does (the end of the file without one).
  end = firstMark.value_or(size);
  return 0;
}

// Works in place, and an empty hook leaves the bytes as they are. The last unit may be shorter:
// 1200 bytes go to the hook as 512, 512 and 176.
void TransformMemoData(const RecordTransform& transform, char* data, size_t length) {
  if (!transform) return;
  for (size_t at = 0; at < length; at += TransformUnit)
    transform(data + at, static_cast<uint16_t>(std::min(TransformUnit, length - at)));
}

uint16_t LocateMemo(const MemoFileRecord& m, int32_t block, MemoExtent& extent, std::string* head) {
  // The size last seen serves while the memo lies inside it; files only grow under readers.
  uint64_t size = m.knownSize;
  const uint64_t start = uint64_t(std::abs(int64_t{block})) * m.blockSize;
  if (start + 1 >= size) size = m.knownSize = MemoFileSize(m);
  if (block == 0 || start + 1 >= size) return ErrorCode::InvalidMemoAddress;
  std::string local;
  std::string& bytes = head ? *head : local;
  bytes.resize(static_cast<size_t>(
      std::min<uint64_t>(head ? HeadRead : memo_format::BlockHeaderSize, size - start)));
  if (m.file.ReadAt(start, bytes.data(), bytes.size()) != 0) return MemoCode::ReadFault;
  const memo_format::BlockHeader header =
      bytes.size() >= memo_format::BlockHeaderSize
          ? memo_format::DecodeBlockHeader(KindOf(m),
                                           reinterpret_cast<const uint8_t*>(bytes.data()))
          : memo_format::BlockHeader{};
  if (!header.present) {
    if (KindOf(m) == memo_format::Kind::Fpt) return ErrorCode::InvalidMemoAddress;
    extent = MemoExtent{start, 0, 0, false, memo_format::FptTextType};
    return 0;
  }
  extent = MemoExtent{start + memo_format::BlockHeaderSize, memo_format::BlockHeaderSize,
                      header.dataLength, true, header.recordType};
  if (extent.dataStart + header.dataLength > size) size = m.knownSize = MemoFileSize(m);
  if (extent.dataStart + header.dataLength > size) return ErrorCode::InvalidMemoAddress;
  return 0;
}

uint16_t ReadMemoData(const WorkArea& wa, MemoFileRecord& m, int32_t block, std::string& data,
                      uint32_t* recordType) {
  // The first bytes at the block, read into data, hold the header and most memos whole.
  MemoExtent extent;
  if (const uint16_t code = LocateMemo(m, block, extent, &data)) {
    data.clear();
    m.knownSize = 0;  // measured afresh next time
    return code;
  }
  const uint64_t headEnd = extent.dataStart - extent.headerSize + data.size();
  if (!extent.lengthKnown) {
    // A headerless memo: the head read holds the file from its data start on.
    uint64_t end = 0;
    if (const uint16_t code = FindEndOfText(m, extent.dataStart, MemoFileSize(m), end, data)) {
      data.clear();
      return code;
    }
    extent.length = static_cast<uint32_t>(end - extent.dataStart);
  }
  const size_t inHead = data.size() - extent.headerSize;
  if (extent.length > inHead) {
    data.resize(extent.headerSize + extent.length);
    if (m.file.ReadAt(headEnd, data.data() + extent.headerSize + inHead, extent.length - inHead) !=
        0) {
      data.clear();
      m.knownSize = 0;
      return MemoCode::ReadFault;
    }
  }
  data.resize(extent.headerSize + extent.length);
  data.erase(0, extent.headerSize);
  if (recordType) *recordType = extent.recordType;
  TransformMemoData(wa.file.readHook, data.data(), data.size());
  m.blocksLastRead =
      memo_format::BlocksFor(uint64_t{extent.headerSize} + extent.length, m.blockSize);
  return 0;
}

// With wrapping, limit is one more than MemoWidth, leaving room for the blank at which a line
// breaks. With width 10, "hello world again today" fills 11 characters at "hello world"; "hello "
// is stored with a SoftBreak and "world" starts the next line.
void SplitIntoLines(std::string_view text) {
  MemoLines.Clear();
  const size_t limit = MemoWordWrap ? size_t{MemoWidth} + 1 : MemoLineLength;
  std::string line;
  // Lines and breaks grow together, so one index serves both. Beyond MemoLineLimit lines are
  // dropped, but line is still cleared so that the scan can go on.
  auto store = [&](uint8_t breakKind) {
    if (MemoLines.lines.size() < MemoLineLimit) {
      MemoLines.lines.push_back(std::move(line));
      MemoLines.breaks.push_back(breakKind);
    }
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == HardBreak || c == SoftBreak) {
      store(c);
      // A line feed after a break byte belongs to that break and starts no line of its own.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line.push_back(static_cast<char>(c));
    if (line.size() < limit || i + 1 == text.size()) continue;
    const uint8_t following = static_cast<uint8_t>(text[i + 1]);
    // The coming break will end this line itself; storing it now would add an empty line after it.
    if (following == HardBreak || following == SoftBreak) continue;
    // A full line breaks after its last blank; the rest moves to the next line.
    const size_t blank = line.rfind(' ');
    std::string rest;
    // Without a blank, or with the blank in last place, the line is stored whole and nothing is
    // carried over.
    if (blank != std::string::npos && blank + 1 < line.size()) {
      rest = line.substr(blank + 1);
      line.resize(blank + 1);
    }
    store(SoftBreak);
    line = std::move(rest);
  }
  if (!line.empty()) store(HardBreak);
}

// ---- Commands --------------------------------------------------------------------------------

void GetMemo(int32_t block) {
  LastError = 0;
  // Cleared before the checks, so block 0 or a failed read leaves an empty view and not the
  // previous memo's lines.
  MemoLines.Clear();
  WorkArea* wa = MemoAreaOrReport("GetMemo");
  if (!wa || block == 0) return;
  MemoFileRecord& m = *MemoOf(*wa);
  std::string data;
  if (const uint16_t code = ReadMemoData(*wa, m, block, data)) {
    SetError(code, m.name + " Record # " + std::to_string(wa->file.currentRecord) + " [GetMemo]");
    return;
  }
  SplitIntoLines(data);
}

std::string MemoText(int32_t block, uint32_t* recordType) {
  LastError = 0;
  if (recordType) *recordType = memo_format::FptTextType;
  WorkArea* wa = MemoAreaOrReport("MemoText");
  if (!wa || block == 0) return {};
  MemoFileRecord& m = *MemoOf(*wa);
  std::string data;
  if (const uint16_t code = ReadMemoData(*wa, m, block, data, recordType))
    SetError(code, m.name + " Record # " + std::to_string(wa->file.currentRecord) + " [MemoText]");
  return data;
}

}  // namespace vorel
