#pragma once
// Helpers shared inside the table layer: date digits, descriptor lists, record reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "runtime/byte_coding.h"
#include "runtime/vrcommon.h"
#include "tables/vrdbflow.h"

namespace vorel {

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
// file first, unless othersMayWrite is false: a table in exclusive use); returns the platform code.
uint16_t RewriteProlog(DbfFile& f, bool othersMayWrite = true);
// Writes EofMarker right after the last record; returns the platform code.
uint16_t WriteEofMarker(DbfFile& f);
// WriteEofMarker unless this program's last append wrote it after the last record already.
uint16_t WriteEofMarkerUnlessThere(DbfFile& f);
// A commit point: when the state is 2 or 3, the prolog (and for 3 the end-of-file marker) is
// written and the state becomes 1; the platform code.
uint16_t CommitDbfFile(DbfFile& f);
// The index's changes for the table reach its file (exclusive use keeps them in memory between
// commit points); the code of a failure, after which the records whose keys were lost are gone.
uint16_t CommitIndexFor(DbfFile& f);

// Whether the current code pages map 0..127 to themselves in both directions.
bool CodePagesKeepAscii();
// Hands an operation (with its record number) to the virtual-table handler, when one exists.
void HandToVirtualHandler(DbfFile& f, uint8_t operation, int32_t record);

}  // namespace vorel
