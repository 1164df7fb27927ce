#pragma once
// Helpers shared inside the table layer: little-endian fields, date digits, descriptor lists.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "runtime/vrcommon.h"
#include "tables/vrdbflow.h"

namespace vorel {

inline uint16_t GetLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// Eight digits YYYYMMDD (each part zero-padded, taken modulo its width).
std::string DateDigits(int year, int month, int day);
// Today's date as eight digits.
std::string TodayDigits();

// B, G and P (either case) are memo fields.
char MapFieldType(char type);
bool IsReadableFieldType(char type);

// Walks up to maxFields descriptors in data (size bytes), stopping at the terminator. Returns 0,
// 222 when the terminator comes first, or 211 after reporting an invalid type.
uint16_t DecodeFieldList(DbfFamily family, const uint8_t* data, size_t size, size_t maxFields,
                         std::string_view path, std::vector<FieldInfo>& fields);

// Rewrites the prolog with today's date and the record count (bytes 16-27 re-read from the
// file first); returns the platform code.
uint16_t RewriteProlog(DbfFile& f);
// Writes EofMarker right after the last record; returns the platform code.
uint16_t WriteEofMarker(DbfFile& f);
// The initial header of a new memo file of the kind that memoType selects.
std::vector<uint8_t> NewMemoHeader(uint8_t memoType, uint16_t blockSize,
                                   std::string_view tableName);

// Whether the current code pages map 0..127 to themselves in both directions.
bool CodePagesKeepAscii();
// The end of a record read: a short record is 213; on success record n is current and the
// read transform has run.
inline uint16_t FinishRecordRead(DbfFile& f, int32_t n, uint16_t code, size_t got) {
  if (got < f.recordLength && (code == 0 || code == platform::DosError::ShortRead)) code = 213;
  if (code != 0) return code;
  f.currentRecord = n;
  ApplyReadTransform(f, f.recordBuffer, 1);
  return 0;
}

// LoadRecord with appends waiting, a virtual table or the read-ahead block.
uint16_t LoadRecordSpecial(DbfFile& f, int32_t n);

// Reads record n into the record buffer without reporting (read transform applied); 0, 212 for
// a number outside the table, 213 for a short record, or the platform's code. Inline, so that
// a record step returns from the read through as few frames as possible.
inline uint16_t LoadRecord(DbfFile& f, int32_t n) {
  if (n < 1 || n > f.recordCount) return 212;
  if (f.pending.count != 0 || f.virt.isVirtual || f.readAhead.enabled)
    return LoadRecordSpecial(f, n);
  f.atEnd = f.atStart = false;
  size_t got = 0;
  const uint16_t code = f.file.ReadAt(f.RecordOffset(n), f.recordBuffer, f.recordLength, &got);
  return FinishRecordRead(f, n, code, got);
}
// GetDbfRecord's report of a LoadRecord failure.
void ReportGetDbfRecordFailure(const DbfFile& f, int32_t n, uint16_t code);
// Hands an operation (with its record number) to the virtual-table handler, when one exists.
void HandToVirtualHandler(DbfFile& f, uint8_t operation, int32_t record);

}  // namespace vorel
