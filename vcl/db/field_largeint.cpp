// The 64-bit integer field.
#include <charconv>
#include <cmath>

#include "vcl/core/sysutils.h"
#include "vcl/db/dbconsts.h"
#include "vcl/db/fieldtypes.h"

namespace vcl {

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftLargeint);
}

// Value is zeroed first, which lets AsLargeInt ignore the result and still give 0 for null.
bool TLargeintField::GetValue(int64_t& value) {
  value = 0;
  return GetData(&value);
}

std::string TLargeintField::AsString() {
  int64_t value = 0;
  return GetValue(value) ? IntToStr(value) : std::string();
}

// Blank text means null. Everything else must be one whole number in 64 bits: "12x" stops before
// the end and "9223372036854775808" overflows, and both raise the error.
void TLargeintField::SetAsString(const std::string& value) {
  const std::string text = Trim(value);
  if (text.empty()) {
    Clear();
    return;
  }
  // from_chars takes no leading plus, so it is stepped over here. The last test below then rejects
  // "+-5", which would otherwise read as -5.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  int64_t number = 0;
  const auto result = std::from_chars(first, last, number);
  if (result.ec != std::errc() || result.ptr != last || (first != text.data() && *first == '-'))
    DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
  SetAsLargeInt(number);
}

int64_t TLargeintField::AsLargeInt() {
  int64_t value = 0;
  GetValue(value);
  return value;
}

// The other setters end here, so the range check covers them all and runs before the buffer is
// written.
void TLargeintField::SetAsLargeInt(int64_t value) {
  CheckIntegerRange(value, minValue_, maxValue_);
  SetData(&value);
}

int32_t TLargeintField::AsInteger() {
  const int64_t value = AsLargeInt();
  if (value < INT32_MIN || value > INT32_MAX)
    DatabaseErrorFmt(SInvalidIntegerValue, {IntToStr(value), DisplayName()});
  return static_cast<int32_t>(value);
}

void TLargeintField::SetAsInteger(int32_t value) {
  SetAsLargeInt(value);
}

// A double holds integers exactly only up to 2^53; larger values may come back rounded.
double TLargeintField::AsFloat() {
  return static_cast<double>(AsLargeInt());
}

void TLargeintField::SetAsFloat(double value) {
  const double rounded = std::round(value);
  // 2^63 is the first double beyond the range.
  if (!(rounded >= -0x1p63 && rounded < 0x1p63))
    DatabaseErrorFmt(SInvalidIntegerValue, {FloatToStr(value), DisplayName()});
  SetAsLargeInt(static_cast<int64_t>(rounded));
}

Variant TLargeintField::AsVariant() {
  int64_t value = 0;
  return GetValue(value) ? Variant(value) : Variant::Null();
}

void TLargeintField::SetVariantValue(const Variant& value) {
  SetAsLargeInt(value.AsInt64());
}

}  // namespace vcl
