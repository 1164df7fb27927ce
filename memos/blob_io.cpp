// The byte transfers of BLOB descriptors: plain positioned I/O, or whole 512-byte units through
// the table's transforms, and the code-page translation of stream text.
#include <algorithm>
#include <cstring>

#include "memos/blob_internal.h"
#include "platform/codepage.h"

namespace vorel {

namespace {

// Text is translated when every byte of the first piece is a printable or layout character.
int32_t DecideTranslation(const char* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = static_cast<uint8_t>(data[i]);
    if (c < 32 && c != 9 && c != 10 && c != 13 && c != 15 && c != 20 && c != 21) return 0;
  }
  return 1;
}

uint64_t DataOffset(const BlobDescriptor& d, int64_t position) {
  return static_cast<uint64_t>(d.dataStart + position);
}

// Bytes of the memo's data that exist from position on (bounded by the length and the file).
int64_t DataAvailable(const MemoFileRecord& m, int64_t position) {
  const BlobDescriptor& d = m.blob;
  int64_t end = static_cast<int64_t>(MemoFileSize(m)) - d.dataStart;
  if (d.length >= 0) end = std::min<int64_t>(end, d.length);
  if (d.mode == BlobMode::Write) end = std::min<int64_t>(end, d.highestWritten);
  return std::max<int64_t>(end - position, 0);
}

// Loads the plain bytes of the unit at unitStart into the unit buffer.
uint16_t LoadUnit(const WorkArea& wa, MemoFileRecord& m, int32_t unitStart) {
  BlobDescriptor& d = m.blob;
  const int64_t present = std::min<int64_t>(BlobTransferUnit, DataAvailable(m, unitStart));
  char* unit = reinterpret_cast<char*>(d.unitBuffer.get());
  std::memset(unit, 0, BlobTransferUnit);
  if (present > 0) {
    if (const uint16_t code =
            m.file.ReadAt(DataOffset(d, unitStart), unit, static_cast<size_t>(present)))
      return code;
    if (wa.file.readHook) wa.file.readHook(unit, static_cast<uint16_t>(present));
  }
  d.unitStart = unitStart;
  d.unitFill = static_cast<uint16_t>(present);
  return 0;
}

// Calls step(unit start, offset in the unit, bytes done, piece length) for each piece of the
// range [position, position + count) that lies in one 512-byte unit; stops at a failing step.
template <typename Step>
uint16_t ForEachUnit(int32_t position, int32_t count, Step step) {
  for (int32_t done = 0; done < count;) {
    const int32_t at = position + done;
    const int32_t unitStart = at - at % BlobTransferUnit;
    const int32_t n = std::min(count - done, unitStart + BlobTransferUnit - at);
    if (const uint16_t code = step(unitStart, at - unitStart, done, n)) return code;
    done += n;
  }
  return 0;
}

}  // namespace

uint16_t ReadBlobPiece(const WorkArea& wa, MemoFileRecord& m, char* out, int32_t count) {
  BlobDescriptor& d = m.blob;
  if (!wa.file.readHook)
    return m.file.ReadAt(DataOffset(d, d.position), out, static_cast<size_t>(count));
  const uint16_t code = ForEachUnit(
      d.position, count, [&](int32_t unitStart, int32_t offset, int32_t done, int32_t n) {
        if (const uint16_t loaded = LoadUnit(wa, m, unitStart)) return loaded;
        std::memcpy(out + done, d.unitBuffer.get() + offset, static_cast<size_t>(n));
        return uint16_t{0};
      });
  d.unitStart = BlobNoUnit;
  d.unitFill = 0;
  return code;
}

uint16_t WriteBlobPiece(const WorkArea& wa, MemoFileRecord& m, const char* data, int32_t count) {
  BlobDescriptor& d = m.blob;
  if (!wa.file.writeHook)
    return m.file.WriteAt(DataOffset(d, d.position), data, static_cast<size_t>(count));
  return ForEachUnit(
      d.position, count, [&](int32_t unitStart, int32_t offset, int32_t done, int32_t n) {
        if (d.unitStart != unitStart) {
          if (const uint16_t code = FlushBlobUnit(wa, m)) return code;
          if (const uint16_t code = LoadUnit(wa, m, unitStart)) return code;
        }
        std::memcpy(d.unitBuffer.get() + offset, data + done, static_cast<size_t>(n));
        d.unitFill = static_cast<uint16_t>(std::max<int32_t>(d.unitFill, offset + n));
        return uint16_t{0};
      });
}

uint16_t FlushBlobUnit(const WorkArea& wa, MemoFileRecord& m) {
  BlobDescriptor& d = m.blob;
  if (d.unitStart == BlobNoUnit || d.unitFill == 0 || !d.unitBuffer) return 0;
  std::string stored(reinterpret_cast<const char*>(d.unitBuffer.get()), d.unitFill);
  if (wa.file.writeHook) wa.file.writeHook(stored.data(), static_cast<uint16_t>(stored.size()));
  const uint16_t code = m.file.WriteAt(DataOffset(d, d.unitStart), stored.data(), stored.size());
  d.unitStart = BlobNoUnit;
  d.unitFill = 0;
  return code;
}

uint16_t FindBlobLength(MemoFileRecord& m) {
  BlobDescriptor& d = m.blob;
  uint64_t end = 0;
  const uint64_t from = static_cast<uint64_t>(d.dataStart);
  if (const uint16_t code = FindEndOfText(m, from, MemoFileSize(m), end)) return code;
  d.length = static_cast<int32_t>(std::min<uint64_t>(end - from, INT32_MAX));
  return 0;
}

void TranslateIncoming(BlobDescriptor& d, char* data, size_t count) {
  if (count == 0) return;
  if (d.translation == -1) d.translation = DecideTranslation(data, count);
  if (d.translation == 1) platform::OemToAnsiBuffer(data, count);
}

void TranslateOutgoing(BlobDescriptor& d, char* data, size_t count) {
  if (count == 0) return;
  if (d.translation == -1) d.translation = DecideTranslation(data, count);
  if (d.translation == 1) platform::AnsiToOemBuffer(data, count);
}

}  // namespace vorel
