// The typed record: layout, the 6-byte real, and the conversions from and to the raw record.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/timedate.h"
#include "tables/dbf4_internal.h"

namespace vorel {

// ---- Layout ----------------------------------------------------------------------------------

uint16_t TypedMemberSize(const FieldInfo& field) {
  switch (field.type) {
    case 'C':
      return static_cast<uint16_t>(field.length + 1);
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

// A decimal number (optional sign, digits, point, exponent), or 0 when the text is not one.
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
  char buffer[72];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  char* end = nullptr;
  const long double value = std::strtold(buffer, &end);
  return end == buffer + text.size() ? value : 0;
}

void PutInt32(uint8_t* at, int32_t v) {
  PutLE32(at, static_cast<uint32_t>(v));
}
int32_t GetInt32(const uint8_t* at) {
  return static_cast<int32_t>(GetLE32(at));
}

// Raw YYYYMMDD -> the display form of DateType and CenturyOn (characters moved, not checked).
void RawDateToTyped(const char* raw8, uint8_t* member) {
  const bool century = CenturyOn != 0;
  const char* year = century ? raw8 : raw8 + 2;
  const size_t y = century ? 4 : 2;
  const char* month = raw8 + 4;
  const char* day = raw8 + 6;
  char* out = reinterpret_cast<char*>(member + 1);
  auto put = [&out](const char* from, size_t count) {
    std::memcpy(out, from, count);
    out += count;
  };
  auto sep = [&out](char c) { *out++ = c; };
  switch (DateType) {
    case 0:
      put(month, 2);
      sep('/');
      put(day, 2);
      sep('/');
      put(year, y);
      break;
    case 1:
      put(year, y);
      sep('.');
      put(month, 2);
      sep('.');
      put(day, 2);
      break;
    case 2:
      put(day, 2);
      sep('/');
      put(month, 2);
      sep('/');
      put(year, y);
      break;
    case 3:
      put(day, 2);
      sep('-');
      put(month, 2);
      sep('-');
      put(year, y);
      break;
    default:
      put(day, 2);
      sep('.');
      put(month, 2);
      sep('.');
      put(year, y);
      break;
  }
  member[0] = static_cast<uint8_t>(y + 6);
}

bool IsBlankDatePicture(std::string_view text) {
  static constexpr std::string_view pictures[] = {"        ",   "          ", "  /  /  ",
                                                  "  /  /    ", "  -  -  ",   "  -  -    ",
                                                  "  .  .  ",   "  .  .    "};
  for (std::string_view picture : pictures)
    if (text == picture) return true;
  return false;
}

// The display form in a typed member -> eight stored characters (eight blanks for no date).
void TypedDateToRaw(const uint8_t* member, char* raw8) {
  const size_t y = CenturyOn ? 4 : 2;
  std::string text(reinterpret_cast<const char*>(member + 1), std::min<size_t>(member[0], 10));
  if (!text.empty() && text.size() != y + 6 && !CheckDate(text)) text.clear();
  if (text.empty() || text.size() != y + 6 || IsBlankDatePicture(text)) {
    std::memset(raw8, ' ', 8);
    return;
  }
  size_t yearAt, monthAt, dayAt;  // positions counted from 0
  switch (DateType) {
    case 0:
      yearAt = 6;
      monthAt = 0;
      dayAt = 3;
      break;
    case 1:
      yearAt = 0;
      monthAt = y + 1;
      dayAt = y + 4;
      break;
    default:
      yearAt = 6;
      monthAt = 3;
      dayAt = 0;
      break;
  }
  std::string stored = text.substr(yearAt, y) + text.substr(monthAt, 2) + text.substr(dayAt, 2);
  if (stored.size() == 6) stored = CenturyDigits(stored.substr(0, 2)) + stored;
  std::memcpy(raw8, stored.data(), std::min<size_t>(stored.size(), 8));
  if (stored.size() < 8) std::memset(raw8 + stored.size(), ' ', 8 - stored.size());
}

// Right-aligned text in the field; asterisks when it does not fit.
void PutRightAligned(const char* text, int length, char* field, size_t width) {
  if (length < 0 || static_cast<size_t>(length) > width) {
    std::memset(field, '*', width);
    return;
  }
  std::memset(field, ' ', width - length);
  std::memcpy(field + (width - length), text, length);
}

}  // namespace

// ---- Conversions -----------------------------------------------------------------------------

void RawToTypedIn(WorkArea& wa) {
  const DbfFile& f = wa.file;
  if (f.virt.isVirtual) return;
  const char* raw = f.recordBuffer;
  uint8_t* typed = wa.typedRecord;
  typed[0] = raw[0] == '*' ? 1 : 0;
  for (const TypedMember& field : wa.typedLayout) {
    const char* data = raw + field.rawOffset;
    uint8_t* member = typed + field.typedOffset;
    switch (field.type) {
      case 'C':
        member[0] = field.length;
        std::memcpy(member + 1, data, field.length);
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
}

void TypedToRawIn(WorkArea& wa) {
  DbfFile& f = wa.file;
  if (f.virt.isVirtual) return;
  char* raw = f.recordBuffer;
  const uint8_t* typed = wa.typedRecord;
  raw[0] = typed[0] ? '*' : ' ';
  char text[340];
  for (const TypedMember& field : wa.typedLayout) {
    char* data = raw + field.rawOffset;
    const uint8_t* member = typed + field.typedOffset;
    switch (field.type) {
      case 'C': {
        const size_t n = std::min<size_t>(member[0], field.length);
        std::memcpy(data, member + 1, n);
        std::memset(data + n, ' ', field.length - n);
        break;
      }
      case 'D': {
        char date[8];
        TypedDateToRaw(member, date);
        std::memcpy(data, date, std::min<size_t>(field.length, 8));
        if (field.length > 8) std::memset(data + 8, ' ', field.length - 8);
        break;
      }
      case 'N':
      case 'F': {
        int n;
        if (field.decimals > 0)
          n = std::snprintf(text, sizeof text, "%.*Lf", int{field.decimals},
                            Real48ToDouble(member));
        else
          n = std::snprintf(text, sizeof text, "%d", GetInt32(member));
        PutRightAligned(text, n >= static_cast<int>(sizeof text) ? -1 : n, data, field.length);
        break;
      }
      case 'L':
        if (field.length > 0) {
          data[0] = member[0] ? 'T' : 'F';
          std::memset(data + 1, ' ', field.length - 1);
        }
        break;
      default: {
        const int n = std::snprintf(text, sizeof text, "%d", GetInt32(member));
        PutRightAligned(text, n, data, field.length);
        break;
      }
    }
  }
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
}

void RawToTyped() {
  if (WorkArea* wa = CurrentWorkArea()) RawToTypedIn(*wa);
}

void TypedToRaw() {
  if (WorkArea* wa = CurrentWorkArea()) TypedToRawIn(*wa);
}

void ClearRecord() {
  if (WorkArea* wa = CommandArea("ClearRecord")) ClearRecordIn(*wa);
}

}  // namespace vorel
