// The typed record: layout, the 6-byte real, and the conversions from and to the raw record.
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/error_codes.h"
#include "runtime/timedate.h"
#include "runtime/vrutils.h"
#include "tables/dbf4_internal.h"

namespace vorel {

// ---- Layout ----------------------------------------------------------------------------------

uint16_t TypedMemberSize(const FieldInfo& field) {
  switch (field.type) {
    case 'C':
      return static_cast<uint16_t>(field.length + TypedTextPrefix(field.length));
    case 'D':
      return 11;
    case 'N':
    case 'F':
      return field.decimals > 0 ? 6 : 4;
    case 'L':
      return 1;
    default:
      return 4;  // memo block number
  }
}

uint32_t TypedRecordSize(std::span<const FieldInfo> fields) {
  uint32_t size = 1;
  for (const FieldInfo& field : fields) size += TypedMemberSize(field);
  return size;
}

void ComputeTypedLayout(WorkArea& wa) {
  wa.typedLayout.clear();
  uint32_t at = 1;
  for (const FieldInfo& field : wa.file.fields) {
    wa.typedLayout.push_back(TypedMember{field.type, field.length, field.decimals, field.offset,
                                         static_cast<uint16_t>(at)});
    at += TypedMemberSize(field);
  }
}

// ---- The 6-byte real -------------------------------------------------------------------------

namespace {
constexpr int Real48Bias = 129;
constexpr int Real48MantissaBits = 39;
}  // namespace

long double Real48ToDouble(const uint8_t* bytes) {
  if (bytes[0] == 0) return 0.0L;
  uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = mantissa << 8 | bytes[i];
  const bool negative = (mantissa >> Real48MantissaBits) & 1;
  mantissa &= (uint64_t{1} << Real48MantissaBits) - 1;
  const long double fraction =
      1.0L + std::ldexp(static_cast<long double>(mantissa), -Real48MantissaBits);
  const long double value = std::ldexp(fraction, bytes[0] - Real48Bias);
  return negative ? -value : value;
}

void DoubleToReal48(long double value, uint8_t* bytes) {
  std::memset(bytes, 0, 6);
  if (value == 0 || std::isnan(value)) return;
  const bool negative = value < 0;
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
  // value = 1.f x 2^(exponent - 1); the stored exponent is that power plus the bias.
  uint64_t mantissa = static_cast<uint64_t>(
      std::llroundl((fraction * 2 - 1) * (uint64_t{1} << Real48MantissaBits)));
  int stored = exponent - 1 + Real48Bias;
  if (mantissa >> Real48MantissaBits) {  // rounding carried into the implicit bit
    mantissa = 0;
    ++stored;
  }
  if (stored < 1) return;  // below the smallest magnitude: zero
  if (stored > 255 || std::isinf(value)) {
    stored = 255;
    mantissa = (uint64_t{1} << Real48MantissaBits) - 1;
  }
  bytes[0] = static_cast<uint8_t>(stored);
  for (int i = 1; i <= 5; ++i) bytes[i] = static_cast<uint8_t>(mantissa >> (8 * (i - 1)));
  if (negative) bytes[5] |= 0x80;
}

// ---- Raw text helpers ------------------------------------------------------------------------

namespace {

// The field's bytes trimmed of characters with codes 32 or below on both sides.
std::string_view TrimmedField(const char* data, size_t length) {
  size_t from = 0, to = length;
  while (from < to && static_cast<unsigned char>(data[from]) <= 32) ++from;
  while (to > from && static_cast<unsigned char>(data[to - 1]) <= 32) --to;
  return std::string_view(data + from, to - from);
}

// A signed 32-bit integer, or 0 when the text is not one.
int32_t ParseInt32(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) return 0;
  }
  value = negative ? -value : value;
  return (value < INT32_MIN || value > INT32_MAX) ? 0 : static_cast<int32_t>(value);
}

// A decimal number (optional sign, digits, point, exponent), or 0 when the text is not one. Read
// with from_chars, so the C library's locale has no say.
long double ParseNumber(std::string_view text) {
  if (text.empty() || text.size() > 64) return 0;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digits = true;
    else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
      return 0;
  }
  if (!digits) return 0;
  // from_chars takes no leading "+"; a sign after it is no number.
  if (text[0] == '+') {
    text.remove_prefix(1);
    if (text.empty() || text[0] == '-' || text[0] == '+') return 0;
  }
  long double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ptr != text.data() + text.size()) return 0;
  if (result.ec == std::errc::result_out_of_range) {
    // Only an exponent goes out of range: a negative one underflows to 0, else the magnitude
    // is beyond every format (saturated where it is stored).
    const size_t e = text.find_first_of("eE");
    if (e + 1 < text.size() && text[e + 1] == '-') return 0;
    return text[0] == '-' ? -HUGE_VALL : HUGE_VALL;
  }
  return result.ec == std::errc() ? value : 0;
}

void PutInt32(uint8_t* at, int32_t v) {
  PutLE32(at, static_cast<uint32_t>(v));
}
int32_t GetInt32(const uint8_t* at) {
  return static_cast<int32_t>(GetLE32(at));
}

// Field bytes -> typed member.
inline void FieldToTyped(const TypedMember& field, const char* data, uint8_t* member) {
  switch (field.type) {
    case 'C':
      SetTypedTextLength(member, field.length);
      std::memcpy(member + TypedTextPrefix(field.length), data, field.length);
      break;
    case 'D': {
      if (field.length >= 8) {
        RawDateToTyped(data, member);
        break;
      }
      char date[8];  // a short date field reads as if padded with blanks
      std::memset(date, ' ', 8);
      std::memcpy(date, data, field.length);
      RawDateToTyped(date, member);
      break;
    }
    case 'N':
    case 'F':
      if (field.decimals > 0)
        DoubleToReal48(ParseNumber(TrimmedField(data, field.length)), member);
      else
        PutInt32(member, ParseInt32(TrimmedField(data, field.length)));
      break;
    case 'L': {
      const char c = field.length > 0 ? data[0] : ' ';
      member[0] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 1 : 0;
      break;
    }
    default:
      PutInt32(member, ParseInt32(TrimmedField(data, field.length)));
      break;
  }
}

// Whether the member holds what the field's bytes read as. Such a field keeps its bytes on a
// rewrite: rendering the value again could change them (a wide integer, digits beyond the
// 6-byte real, a year outside the century window, a blank or "?" the typed form cannot tell).
// A C member renders back to its own bytes anyway.
bool MemberMatchesField(const TypedMember& field, const char* data, const uint8_t* member) {
  if (field.type == 'C') return false;
  uint8_t read[12];
  FieldToTyped(field, data, read);
  switch (field.type) {
    case 'D':
      return member[0] == read[0] && std::memcmp(member + 1, read + 1, read[0]) == 0;
    case 'L':
      return (member[0] != 0) == (read[0] != 0);
    case 'N':
    case 'F':
      return std::memcmp(member, read, field.decimals > 0 ? 6 : 4) == 0;
    default:
      return std::memcmp(member, read, 4) == 0;
  }
}

std::string IntegerText(int32_t value) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

std::string MemberText(const TypedMember& field, const uint8_t* member) {
  switch (field.type) {
    case 'C':
      return std::string(reinterpret_cast<const char*>(member + TypedTextPrefix(field.length)),
                         TypedTextLength(member, field.length));
    case 'D': {
      char date[8];
      TypedDateToRaw(member, date);
      return std::string(date, std::min<size_t>(field.length, 8));
    }
    case 'N':
    case 'F':
      if (field.decimals > 0)
        return StoredNumberText(static_cast<double>(Real48ToDouble(member)), field.decimals);
      return IntegerText(GetInt32(member));
    case 'L':
      return member[0] ? "T" : "F";
    default: {
      // No memo is stored as blanks: other programs read a stored 0 as block 0.
      const int32_t block = GetInt32(member);
      return block == 0 ? std::string() : IntegerText(block);
    }
  }
}

bool PutFieldBytes(const TypedMember& field, std::string_view text, char* data) {
  if (text.size() > field.length) return false;
  const size_t pad = field.length - text.size();
  const bool rightAligned = field.type == 'N' || field.type == 'F' || field.type == 'M';
  std::memset(rightAligned ? data : data + text.size(), ' ', pad);
  std::memcpy(rightAligned ? data + pad : data, text.data(), text.size());
  return true;
}

void FieldToTypedIn(WorkArea& wa, size_t index) {
  const TypedMember& field = wa.typedLayout[index];
  FieldToTyped(field, wa.file.recordBuffer + field.rawOffset, wa.typedRecord + field.typedOffset);
}

bool TypedMatchesRaw(const WorkArea& wa, size_t index) {
  const TypedMember& field = wa.typedLayout[index];
  return MemberMatchesField(field, wa.file.recordBuffer + field.rawOffset,
                            wa.typedRecord + field.typedOffset);
}

// ---- Conversions -----------------------------------------------------------------------------

void RawToTypedIn(WorkArea& wa) {
  const DbfFile& f = wa.file;
  if (f.virt.isVirtual) return;
  const char* raw = f.recordBuffer;
  uint8_t* typed = wa.typedRecord;
  typed[0] = raw[0] == '*' ? 1 : 0;
  for (const TypedMember& field : wa.typedLayout)
    FieldToTyped(field, raw + field.rawOffset, typed + field.typedOffset);
}

bool TypedToRawIn(WorkArea& wa, std::string_view command) {
  DbfFile& f = wa.file;
  if (f.virt.isVirtual) return true;
  char* raw = f.recordBuffer;
  const uint8_t* typed = wa.typedRecord;
  raw[0] = typed[0] ? '*' : ' ';
  for (size_t i = 0; i < wa.typedLayout.size(); ++i) {
    const TypedMember& field = wa.typedLayout[i];
    char* data = raw + field.rawOffset;
    const uint8_t* member = typed + field.typedOffset;
    if (field.length == 0 || MemberMatchesField(field, data, member)) continue;
    const std::string text = MemberText(field, member);
    // A number cut or starred would be another number: the write is refused instead. The record
    // is not written, and the fields rendered so far read back as the typed record says.
    if (!PutFieldBytes(field, text, data)) {
      SetError(ErrorCode::RangeCheck, "Value " + text + " does not fit field " + f.fields[i].name +
                                          " [" + std::string(command) + "]");
      return false;
    }
  }
  return true;
}

void ClearRecordIn(WorkArea& wa) {
  DbfFile& f = wa.file;
  if (!f.recordBuffer) return;
  if (f.virt.isVirtual) {
    if (f.fields.empty()) std::memset(f.recordBuffer, 0, f.recordLength);
    return;
  }
  std::memset(f.recordBuffer, ' ', f.recordLength);
  RawToTypedIn(wa);
  // The blank record as a write would render it (0, F), so that an append of fields left blank
  // stores what it always did; a value that does not fit its field stays blank.
  for (const TypedMember& field : wa.typedLayout)
    if (field.type != 'C' && field.type != 'D')
      PutFieldBytes(field, MemberText(field, wa.typedRecord + field.typedOffset),
                    f.recordBuffer + field.rawOffset);
}

void RawToTyped() {
  if (WorkArea* wa = CurrentWorkArea()) RawToTypedIn(*wa);
}

void TypedToRaw() {
  if (WorkArea* wa = CurrentWorkArea()) TypedToRawIn(*wa, "TypedToRaw");
}

void ClearRecord() {
  if (WorkArea* wa = CommandArea("ClearRecord")) ClearRecordIn(*wa);
}

}  // namespace vorel
