// The record transforms: the read and write hooks and the OEM/ANSI code-page conversion.
#include <array>
#include <cstring>

#include "platform/codepage.h"
#include "tables/dbf_internal.h"
#include "tables/vrdbflow.h"

namespace vorel {

namespace {

// Whether every byte is below 0x80, eight at a time.
bool IsAscii(const char* data, size_t length) {
  uint64_t bits = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    bits |= word;
  }
  for (; i < length; ++i) bits |= static_cast<uint8_t>(data[i]);
  return (bits & 0x8080808080808080ull) == 0;
}

// Text with only ASCII bytes reads the same in both code pages when they agree on 0..127.
bool NeedsCodePageConversion(const DbfFile& f, const char* data, size_t length) {
  return f.oemTranslation && !(f.asciiIdentity && IsAscii(data, length));
}

}  // namespace

bool CodePagesKeepAscii() {
  for (int c = 0; c < 0x80; ++c) {
    const char ch = static_cast<char>(c);
    if (platform::OemToAnsiChar(ch) != ch || platform::AnsiToOemChar(ch) != ch) return false;
  }
  return true;
}

void ApplyReadTransform(const DbfFile& f, char* records, size_t count) {
  if (!f.readHook && !f.oemTranslation) return;
  const uint16_t dataLength = static_cast<uint16_t>(f.recordLength - 1);
  for (size_t i = 0; i < count; ++i) {
    char* data = records + i * f.recordLength + 1;
    if (f.readHook) f.readHook(data, dataLength);
    if (NeedsCodePageConversion(f, data, dataLength)) platform::OemToAnsiBuffer(data, dataLength);
  }
}

void ApplyRecordReadTransform(DbfFile& f) {
  char* data = f.recordBuffer + 1;
  const uint16_t dataLength = static_cast<uint16_t>(f.recordLength - 1);
  if (f.readHook) f.readHook(data, dataLength);
  f.storedCopy.valid = NeedsCodePageConversion(f, data, dataLength);
  if (!f.storedCopy.valid) return;
  f.storedCopy.bytes.assign(f.recordBuffer, f.recordBuffer + f.recordLength);
  platform::OemToAnsiBuffer(data, dataLength);
}

namespace {

// The write transform of one record (record points at its deletion flag).
void ApplyWriteTransform(const DbfFile& f, char* record) {
  if (!f.writeHook && !f.oemTranslation) return;
  char* data = record + 1;
  const uint16_t dataLength = static_cast<uint16_t>(f.recordLength - 1);
  if (NeedsCodePageConversion(f, data, dataLength)) platform::AnsiToOemBuffer(data, dataLength);
  if (f.writeHook) f.writeHook(data, dataLength);
}

// One flag per field (a table has at most 255).
using FieldFlags = std::array<bool, 256>;

// Marks the fields of record (ANSI) whose text is what the kept stored bytes read as.
void FieldsReadingAsStored(const DbfFile& f, const char* record, FieldFlags& same) {
  same.fill(false);
  char text[256];
  for (size_t i = 0; i < f.fields.size(); ++i) {
    const FieldInfo& field = f.fields[i];
    if (field.offset + field.length > f.recordLength) continue;
    std::memcpy(text, f.storedCopy.bytes.data() + field.offset, field.length);
    platform::OemToAnsiBuffer(text, field.length);
    same[i] = std::memcmp(text, record + field.offset, field.length) == 0;
  }
}

}  // namespace

void ApplyRecordWriteTransform(const DbfFile& f, char* record) {
  if (!f.storedCopy.valid || f.storedCopy.bytes.size() != f.recordLength) {
    ApplyWriteTransform(f, record);
    return;
  }
  FieldFlags same;
  FieldsReadingAsStored(f, record, same);
  char* data = record + 1;
  const uint16_t dataLength = static_cast<uint16_t>(f.recordLength - 1);
  if (NeedsCodePageConversion(f, data, dataLength)) platform::AnsiToOemBuffer(data, dataLength);
  for (size_t i = 0; i < f.fields.size(); ++i)
    if (same[i])
      std::memcpy(record + f.fields[i].offset, f.storedCopy.bytes.data() + f.fields[i].offset,
                  f.fields[i].length);
  if (f.writeHook) f.writeHook(data, dataLength);
}

}  // namespace vorel
