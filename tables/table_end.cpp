// Where a table's records end in its file: whole records past the counted ones, and the bytes a
// write cut short left after them.
#include <algorithm>
#include <vector>

#include "tables/dbf_internal.h"
#include "tables/vrdbflow.h"

namespace vorel {

namespace {

// A byte at the start of a record position that ends the table: 0x1A, or this program's own
// EofMarker unless it could be a deletion flag.
bool IsEndMarker(char byte) {
  const auto b = static_cast<uint8_t>(byte);
  return b == 0x1A || (b == EofMarker && b != ActiveFlag && b != DeletedFlag);
}

}  // namespace

int32_t RecordsInFile(const DbfFile& f, int32_t counted, uint64_t fileSize) {
  if (f.recordLength == 0) return 0;
  const uint64_t data = fileSize > f.headerLength ? fileSize - f.headerLength : 0;
  const auto whole =
      static_cast<int32_t>(std::min<uint64_t>(data / f.recordLength, MaxRecordCount));
  counted = std::max(counted, 0);
  if (whole <= counted) return whole;
  // The first byte of every record past the count, read a block at a time.
  const int64_t perBlock = std::max<int64_t>(1, (64 * 1024) / f.recordLength);
  std::vector<char> bytes;
  for (int32_t first = counted + 1; first <= whole;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(perBlock, int64_t{whole} - first + 1));
    bytes.resize(static_cast<size_t>(n - 1) * f.recordLength + 1);
    size_t got = 0;
    f.file.ReadAt(f.RecordOffset(first), bytes.data(), bytes.size(), &got);
    for (int32_t i = 0; i < n; ++i) {
      const size_t at = static_cast<size_t>(i) * f.recordLength;
      if (at >= got || IsEndMarker(bytes[at])) return first + i - 1;
    }
    first += n;
  }
  return whole;
}

bool CrossesFilePage(uint64_t offset, size_t size) {
  return size > 0 && offset / FilePageSize != (offset + size - 1) / FilePageSize;
}

bool HasPartialRecord(const DbfFile& f, uint64_t fileSize) {
  if (f.recordLength == 0 || f.virt.isVirtual) return false;
  const uint64_t end = f.RecordOffset(f.recordCount + 1);
  // This program's own last append ended the file with its marker.
  if (fileSize <= end || (f.markedEnd == f.recordCount && fileSize == end + 1)) return false;
  // A whole record's length or more past the count is not what a cut write leaves.
  if (fileSize - end >= f.recordLength) return false;
  char first = 0;
  size_t got = 0;
  if (f.file.ReadAt(end, &first, 1, &got) != 0 || got != 1) return false;
  return !IsEndMarker(first);
}

uint16_t CutPartialRecord(DbfFile& f, uint64_t fileSize) {
  if (!HasPartialRecord(f, fileSize)) return 0;
  f.mapping.Reset();
  if (const uint16_t code = f.file.Truncate(f.RecordOffset(f.recordCount + 1))) return code;
  const uint16_t code = WriteEofMarker(f);
  if (code == 0) f.markedEnd = f.recordCount;
  return code;
}

}  // namespace vorel
