// Keys of the current record: evaluating the key and FOR expressions and encoding the value in
// the stored form of the tag's type; key texts for messages and the hooks.
#include <cstring>

#include "expressions/vrndxlow.h"
#include "indexes/index_internal.h"
#include "platform/codepage.h"
#include "runtime/byte_coding.h"
#include "runtime/timedate.h"
#include "runtime/vrutils.h"

namespace vorel {

void* EvaluateIn(const IndexState& index, CompiledExpr* expr) {
  const AreaSelection selection(AreaOf(index));
  return Evaluate(expr);
}

size_t CharacterValueLength(const IndexState& index, const TagDescriptor& tag) {
  const char* value = static_cast<const char*>(EvaluateIn(index, tag.keyExpr));
  return value ? strnlen(value, tag.keyExpr->poolSize) : 0;
}

void MakeKey(IndexState& index, TagDescriptor& tag, uint8_t* key) {
  const uint16_t k = tag.KeyLength();
  std::memset(key, 0, k + 1);
  const void* value = EvaluateIn(index, tag.keyExpr);
  switch (tag.shape.type) {
    case 'N':
    case 'F': {
      BcdKey bcd{};
      NumberToBcdKey(bcd, tag.keyExpr->decimals, value ? *static_cast<const double*>(value) : 0.0);
      std::memcpy(key, bcd.data(), bcd.size());
      break;
    }
    case 'D':
      PutDoubleLE(key, value ? *static_cast<const double*>(value) : 0.0);
      break;
    default: {
      const char* text = static_cast<const char*>(value);
      const size_t length = text ? strnlen(text, tag.keyExpr->poolSize) : 0;
      // A value shorter than the key (a trimmed text) is padded with blanks.
      const size_t used = std::min<size_t>(length, k);
      if (used > 0) std::memcpy(key, text, used);
      std::memset(key + used, ' ', k - used);
      if (AreaOf(index).file.oemTranslation)
        platform::AnsiToOemBuffer(reinterpret_cast<char*>(key), k);
    }
  }
}

bool SatisfiesFor(IndexState& index, TagDescriptor& tag) {
  if (!tag.forExpr) return true;
  const void* value = EvaluateIn(index, tag.forExpr);
  return value != nullptr && *static_cast<const int32_t*>(value) != 0;
}

std::string KeyAsText(const TagDescriptor& tag, const uint8_t* key) {
  return TrimEnd(KeyDisplayText(tag, key));
}

namespace {

// The number a numeric key stands for, as text with the given decimals.
double BcdKeyValue(const uint8_t* key) {
  const int digits = (key[1] >> 2) & 0x1F;
  if (digits == 0) return 0;
  double mantissa = 0;
  for (int i = 0; i < digits; ++i) {
    const uint8_t byte = key[2 + i / 2];
    mantissa = mantissa * 10 + ((i % 2 == 0) ? byte >> 4 : byte & 0x0F);
  }
  // The first digit stands (exponent - 52) places before the point.
  const int pointAfter = key[0] - BcdExponentBase;
  double value = mantissa;
  for (int i = digits; i > pointAfter; --i) value /= 10;
  for (int i = digits; i < pointAfter; ++i) value *= 10;
  return (key[1] & 0x80) ? -value : value;
}

}  // namespace

std::string KeyDisplayText(const TagDescriptor& tag, const uint8_t* key) {
  switch (tag.shape.type) {
    case 'N':
    case 'F': {
      const uint8_t decimals = tag.keyExpr ? tag.keyExpr->decimals : 0;
      const uint16_t width = tag.keyExpr && tag.keyExpr->width ? tag.keyExpr->width : 10;
      return StrNum(BcdKeyValue(key), width, decimals);
    }
    case 'D':
      return DayNumberToDisplay(GetDoubleLE(key));
    default:
      return std::string(reinterpret_cast<const char*>(key), tag.KeyLength());
  }
}

}  // namespace vorel
