// Reading memos: where a memo's data lies, its bytes (every read bounded by the file size) and
// the line view.
#include <algorithm>

#include "memos/memo_internal.h"

namespace vorel {

namespace {
constexpr size_t TransformUnit = 512;
constexpr size_t ScanPiece = 32768;
constexpr size_t HeadRead = 4096;
}  // namespace

uint16_t FindEndOfText(const MemoFileRecord& m, uint64_t from, uint64_t size, uint64_t& end) {
  std::string piece(ScanPiece, '\0');
  for (uint64_t at = from; at < size; at += piece.size()) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - at));
    if (const uint16_t code = m.file.ReadAt(at, piece.data(), count)) return code;
    const size_t mark = std::string_view(piece.data(), count).find('\x1A');
    if (mark != std::string_view::npos) {
      end = at + mark;
      return 0;
    }
  }
  end = size;
  return 0;
}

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
    const size_t mark = data.find('\x1A');
    uint64_t end = extent.dataStart + mark;
    if (mark == std::string::npos) {
      if (const uint16_t code = FindEndOfText(m, headEnd, MemoFileSize(m), end)) {
        data.clear();
        return code;
      }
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

void SplitIntoLines(std::string_view text) {
  MemoLines.Clear();
  const size_t limit = MemoWordWrap ? size_t{MemoWidth} + 1 : MemoLineLength;
  std::string line;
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
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line.push_back(static_cast<char>(c));
    if (line.size() < limit || i + 1 == text.size()) continue;
    const uint8_t following = static_cast<uint8_t>(text[i + 1]);
    if (following == HardBreak || following == SoftBreak) continue;
    // A full line breaks after its last blank; the rest moves to the next line.
    const size_t blank = line.rfind(' ');
    std::string rest;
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
