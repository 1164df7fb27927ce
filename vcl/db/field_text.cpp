// Text, number and Boolean fields.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "vcl/core/sysutils.h"
#include "vcl/db/dbconsts.h"
#include "vcl/db/fieldtypes.h"

namespace vcl {

namespace {

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, and checks the range after rounding:
// 2147483647.4 passes, 2147483647.5 raises the error. The negated test also catches NaN, so the
// cast only sees values that fit.
int32_t RoundToInt32(double value, const TField& field) {
  double r = std::round(value);
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
    DatabaseErrorFmt(SInvalidIntegerValue, {FloatToStr(value), field.DisplayName()});
  return static_cast<int32_t>(r);
}

}  // namespace

// ---- TStringField ---------------------------------------------------------------------------

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  // The default size of 20 makes the buffer 21 bytes; TFieldDef::CreateField replaces it with the
  // size of the definition.
  SetSize(20);
}

// Size 0 is allowed and still leaves a buffer of one byte for the terminator, so GetValue can rely
// on the buffer having a last element.
void TStringField::CheckTypeSize(int size) const {
  if (size < 0 || size > MaxSize) DatabaseError(SInvalidFieldSize);
}

// Returns whether the field has a value, which is how AsVariant tells null from an empty text. The
// text stops at the first zero byte.
bool TStringField::GetValue(std::string& value) {
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  bool hasValue = GetData(buffer.data());
  buffer.back() = '\0';  // whatever the dataset wrote, the text ends inside the buffer
  value = hasValue ? std::string(buffer.data()) : std::string();
  return hasValue;
}

std::string TStringField::AsString() {
  std::string value;
  GetValue(value);
  return value;
}

void TStringField::SetAsString(const std::string& value) {
  // Longer texts are cut to the field size.
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  // Copies at most Size() bytes into a zeroed buffer of Size() + 1, so the terminator is always
  // there. With size 5, "abcdefg" is stored as "abcde" and a zero. An empty text is written as a
  // value; it does not call Clear as the number fields do.
  std::memcpy(buffer.data(), value.data(), std::min(value.size(), static_cast<size_t>(Size())));
  SetData(buffer.data());
}

int32_t TStringField::AsInteger() {
  return StrToInt(AsString());
}
void TStringField::SetAsInteger(int32_t value) {
  SetAsString(IntToStr(value));
}
double TStringField::AsFloat() {
  return StrToFloat(AsString());
}
void TStringField::SetAsFloat(double value) {
  SetAsString(FloatToStr(value));
}

// Only the first character counts: "Yes" and "true" give true, while "1", a leading space or an
// empty text give false.
bool TStringField::AsBoolean() {
  std::string s = AsString();
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void TStringField::SetAsBoolean(bool value) {
  SetAsString(value ? "T" : "F");
}
TDateTime TStringField::AsDateTime() {
  return StrToDate(AsString());
}
// Only the date is kept as text; the time of day is lost, and AsDateTime reads back with the
// matching StrToDate.
void TStringField::SetAsDateTime(TDateTime value) {
  SetAsString(DateToStr(value));
}

Variant TStringField::AsVariant() {
  std::string value;
  return GetValue(value) ? Variant(value) : Variant::Null();
}

void TStringField::SetVariantValue(const Variant& value) {
  SetAsString(VarToStr(value));
}

// ---- TNumericField, TIntegerField, TFloatField ------------------------------------------------

TNumericField::TNumericField(TComponent* owner) : TField(owner) {
  SetAlignment(taRightJustify);
}

// The limits work as a pair. Setting only a maximum of 10 leaves the minimum at 0, so the range is
// 0 to 10 and -1 is refused. Both ends are allowed.
void TNumericField::CheckIntegerRange(int64_t value, int64_t min, int64_t max) const {
  if ((min == 0 && max == 0) || (value >= min && value <= max)) return;
  DatabaseErrorFmt(SFieldRangeError,
                   {IntToStr(value), DisplayName(), IntToStr(min), IntToStr(max)});
}

void TNumericField::CheckFloatRange(double value, double min, double max) const {
  // With no range set the first half returns at once, so even NaN passes then.
  if ((min == 0 && max == 0) || (value >= min && value <= max)) return;
  DatabaseErrorFmt(SFieldRangeError,
                   {FloatToStr(value), DisplayName(), FloatToStr(min), FloatToStr(max)});
}

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftInteger);
}

bool TIntegerField::GetValue(int32_t& value) {
  value = 0;
  return GetData(&value);
}

std::string TIntegerField::AsString() {
  int32_t value = 0;
  return GetValue(value) ? IntToStr(value) : std::string();
}

// Blank text makes the field null, not 0. Other text goes through SetAsInteger and so meets the
// range check.
void TIntegerField::SetAsString(const std::string& value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  int32_t number = 0;
  if (!TryStrToInt(value, number)) DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
  SetAsInteger(number);
}

int32_t TIntegerField::AsInteger() {
  int32_t value = 0;
  GetValue(value);
  return value;
}

// The check raises before SetData, so a refused value leaves the stored one untouched.
void TIntegerField::SetAsInteger(int32_t value) {
  CheckIntegerRange(value, minValue_, maxValue_);
  SetData(&value);
}
double TIntegerField::AsFloat() {
  return AsInteger();
}
// Two limits apply in turn: the rounded value must fit in 32 bits, then lie within the field's own
// range.
void TIntegerField::SetAsFloat(double value) {
  SetAsInteger(RoundToInt32(value, *this));
}

Variant TIntegerField::AsVariant() {
  int32_t value = 0;
  return GetValue(value) ? Variant(value) : Variant::Null();
}

void TIntegerField::SetVariantValue(const Variant& value) {
  SetAsInteger(value.AsInteger());
}

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftFloat);
}

// The zero set here is what AsFloat returns for a null field; AsString and AsVariant use the
// result instead, to give an empty text and Null.
bool TFloatField::GetValue(double& value) {
  value = 0;
  return GetData(&value);
}

std::string TFloatField::AsString() {
  double value = 0;
  return GetValue(value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  double number = 0;
  if (!TextToFloat(value, number)) DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
  SetAsFloat(number);
}

// Rounds and does not truncate, so a stored 2.7 reads as 3. A value beyond 32 bits raises the
// error, and null reads as 0.
int32_t TFloatField::AsInteger() {
  return RoundToInt32(AsFloat(), *this);
}
void TFloatField::SetAsInteger(int32_t value) {
  SetAsFloat(value);
}

double TFloatField::AsFloat() {
  double value = 0;
  GetValue(value);
  return value;
}

// SetAsString, SetAsInteger and SetVariantValue all pass through here, which keeps the range check
// in one place.
void TFloatField::SetAsFloat(double value) {
  CheckFloatRange(value, minValue_, maxValue_);
  SetData(&value);
}

Variant TFloatField::AsVariant() {
  double value = 0;
  return GetValue(value) ? Variant(value) : Variant::Null();
}

void TFloatField::SetVariantValue(const Variant& value) {
  SetAsFloat(value.AsFloat());
}

// ---- TBooleanField ----------------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
  SetDataType(ftBoolean);
}

// The buffer matches the 2 bytes of DataSize. Any non-zero first byte counts as true, though
// SetAsBoolean writes only 1.
bool TBooleanField::GetValue(bool& value) {
  unsigned char data[2] = {0, 0};
  bool hasValue = GetData(data);
  value = hasValue && data[0] != 0;
  return hasValue;
}

// Null gives an empty text, distinct from the false text, and SetAsString turns an empty text back
// into null.
std::string TBooleanField::AsString() {
  bool value = false;
  if (!GetValue(value)) return std::string();
  return value ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(const std::string& value) {
  std::string text = Trim(value);
  if (text.empty()) {
    Clear();
    return;
  }
  // True when the entered text is a prefix of the full one: "t" and "TRU" match "True", "Truely"
  // does not. The empty text would match everything, which is why it is handled above.
  auto startsText = [&](const std::string& full) {
    return text.size() <= full.size() && SameText(full.substr(0, text.size()), text);
  };
  // The true text is tried first, so an entry that begins both texts is taken as true.
  if (startsText(trueText_))
    SetAsBoolean(true);
  else if (startsText(falseText_))
    SetAsBoolean(false);
  else
    DatabaseErrorFmt(SInvalidBoolValue, {value, DisplayName()});
}

bool TBooleanField::AsBoolean() {
  bool value = false;
  GetValue(value);
  return value;
}

void TBooleanField::SetAsBoolean(bool value) {
  unsigned char data[2] = {static_cast<unsigned char>(value ? 1 : 0), 0};
  SetData(data);
}

Variant TBooleanField::AsVariant() {
  bool value = false;
  return GetValue(value) ? Variant(value) : Variant::Null();
}

void TBooleanField::SetVariantValue(const Variant& value) {
  SetAsBoolean(value.AsBoolean());
}

// Splits at the first semicolon: "Yes;No" gives "Yes" and "No", and any later semicolon stays in
// the false text.
void TBooleanField::SetDisplayValues(const std::string& values) {
  size_t semicolon = values.find(';');
  std::string trueText = values.substr(0, semicolon);
  std::string falseText =
      semicolon == std::string::npos ? std::string() : values.substr(semicolon + 1);
  // Without a semicolon the false text is empty, so that case fails here as well. Both parts are
  // checked before either member changes, so an error keeps the old pair.
  if (trueText.empty() || falseText.empty())
    DatabaseErrorFmt("'%s' is not a valid boolean display value", {values});
  trueText_ = trueText;
  falseText_ = falseText;
  PropertyChanged(true);
}

}  // namespace vcl
