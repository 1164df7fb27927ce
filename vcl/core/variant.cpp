/*
 * Holds one of eight kinds of value in a std::variant and converts it on request. Type derives the
 * kind from the index of the active alternative, and the conversion methods branch on it. A kind
 * without a conversion, unreadable text or a number out of range ends in ConversionError, which
 * throws. Text to and from floating point follows the decimal separator of the format settings.
 */
#include "vcl/core/variant.h"

#include <cmath>
#include <limits>

#include "vcl/core/sysutils.h"

namespace vcl {

Variant Variant::Null() {
  Variant v;
  // Null is a value of its own, distinct from the default empty state, although AsString gives ""
  // for both.
  v.value_ = NullTag{};
  return v;
}

Variant Variant::FromDate(TDateTime value) {
  Variant v;
  // The wrapper gives dates their own alternative, so Type can tell them from plain floats.
  v.value_ = DateValue{value};
  return v;
}

Variant Variant::Array(std::vector<Variant> elements) {
  Variant v;
  v.value_ = std::move(elements);
  return v;
}

Variant VarArrayOf(std::initializer_list<Variant> elements) {
  return Variant::Array(std::vector<Variant>(elements));
}

VarType Variant::Type() const {
  // The order must match the alternatives of Storage: index 3 is int64_t, hence Integer. A new
  // alternative needs an entry at the same place here.
  static constexpr VarType kTypes[] = {VarType::Empty,   VarType::Null,  VarType::Boolean,
                                       VarType::Integer, VarType::Float, VarType::String,
                                       VarType::Date,    VarType::Array};
  return kTypes[value_.index()];
}

std::string VarTypeName(VarType type) {
  switch (type) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Boolean:
      return "Boolean";
    case VarType::Integer:
      return "Integer";
    case VarType::Float:
      return "Double";
    case VarType::String:
      return "String";
    case VarType::Date:
      return "Date";
    case VarType::Array:
      return "Array";
  }
  return "Unknown";
}

// Does not return, which is why conversions can end with this call and no return value. Converting
// null to an integer reports "(Null) into type (Integer)"; Float appears as "Double".
void Variant::ConversionError(VarType to) const {
  throw EVariantError(FormatText("Could not convert variant of type (%s) into type (%s)",
                                 {VarTypeName(Type()), VarTypeName(to)}));
}

bool Variant::AsBoolean() const {
  switch (Type()) {
    case VarType::Boolean:
      return std::get<bool>(value_);
    case VarType::Integer:
      return std::get<int64_t>(value_) != 0;
    case VarType::Float:
      return std::get<double>(value_) != 0;
    // The words are tried first, in any case, and then a number: "0" is false, "2.5" is true, and
    // "yes" raises the error.
    case VarType::String: {
      const std::string& s = std::get<std::string>(value_);
      if (SameText(s, "True")) return true;
      if (SameText(s, "False")) return false;
      double d = 0;
      if (TextToFloat(s, d)) return d != 0;
      break;
    }
    default:
      break;
  }
  ConversionError(VarType::Boolean);
}

int32_t Variant::AsInteger() const {
  double d = 0;
  switch (Type()) {
    case VarType::Boolean:
      // True converts to -1, here and in AsFloat, so code that expects 1 must go through
      // AsBoolean.
      return std::get<bool>(value_) ? -1 : 0;
    case VarType::Integer:
      d = static_cast<double>(std::get<int64_t>(value_));
      break;
    case VarType::Float:
      // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3. Dates and text are
      // rounded the same way.
      d = std::round(std::get<double>(value_));
      break;
    case VarType::Date:
      d = std::round(std::get<DateValue>(value_).value);
      break;
    case VarType::String:
      if (!TextToFloat(std::get<std::string>(value_), d)) ConversionError(VarType::Integer);
      d = std::round(d);
      break;
    default:
      ConversionError(VarType::Integer);
  }
  // The negated test also catches NaN, for which both comparisons are false. Both limits are exact
  // as doubles, so no value slips past through rounding.
  if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()))
    ConversionError(VarType::Integer);
  return static_cast<int32_t>(d);
}

int64_t Variant::AsInt64() const {
  // Integers bypass double, which has 53 bits of precision: 9007199254740993 would come back as
  // 9007199254740992.
  if (Type() == VarType::Integer) return std::get<int64_t>(value_);
  if (Type() == VarType::Boolean) return AsInteger();
  const double d = std::round(AsFloat());
  // 2^63 is the first double beyond the range.
  if (!(d >= -0x1p63 && d < 0x1p63)) ConversionError(VarType::Integer);
  return static_cast<int64_t>(d);
}

double Variant::AsFloat() const {
  switch (Type()) {
    case VarType::Boolean:
      return std::get<bool>(value_) ? -1 : 0;
    case VarType::Integer:
      return static_cast<double>(std::get<int64_t>(value_));
    case VarType::Float:
      return std::get<double>(value_);
    case VarType::Date:
      return std::get<DateValue>(value_).value;
    case VarType::String: {
      double d = 0;
      if (TextToFloat(std::get<std::string>(value_), d)) return d;
      break;
    }
    default:
      break;
  }
  ConversionError(VarType::Float);
}

std::string Variant::AsString() const {
  switch (Type()) {
    // Empty and null have a text form but no numeric one; AsInteger and AsFloat raise the error
    // for them.
    case VarType::Empty:
    case VarType::Null:
      return "";
    case VarType::Boolean:
      return std::get<bool>(value_) ? "True" : "False";
    case VarType::Integer:
      return IntToStr(std::get<int64_t>(value_));
    case VarType::Float:
      return FloatToStr(std::get<double>(value_));
    case VarType::String:
      return std::get<std::string>(value_);
    case VarType::Date:
      return DateTimeToStr(std::get<DateValue>(value_).value);
    case VarType::Array:
      break;
  }
  ConversionError(VarType::String);
}

TDateTime Variant::AsDateTime() const {
  switch (Type()) {
    case VarType::Date:
      return std::get<DateValue>(value_).value;
    // A number is taken directly as the date value, fraction included. Booleans, empty, null and
    // arrays are refused.
    case VarType::Integer:
    case VarType::Float:
      return AsFloat();
    case VarType::String: {
      TDateTime d = 0;
      if (TryStrToDate(std::get<std::string>(value_), d)) return d;
      break;
    }
    default:
      break;
  }
  ConversionError(VarType::Date);
}

const std::vector<Variant>& Variant::Elements() const {
  if (!IsArray()) throw EVariantError("Variant is not an array");
  return std::get<std::vector<Variant>>(value_);
}

const Variant& Variant::operator[](int index) const {
  // For a non-array, Elements throws before the index is looked at.
  const auto& elements = Elements();
  if (index < 0 || index >= static_cast<int>(elements.size()))
    throw EVariantError("Variant array index out of bounds");
  return elements[static_cast<size_t>(index)];
}

bool Variant::operator==(const Variant& other) const {
  auto numeric = [](VarType t) {
    return t == VarType::Integer || t == VarType::Float || t == VarType::Date;
  };
  // Numeric kinds are compared across types, so integer 2 equals float 2.0 and a date of value 2.
  if (numeric(Type()) && numeric(other.Type())) return AsFloat() == other.AsFloat();
  // Here the kinds must match as well: text "1" differs from integer 1, true from -1, and null
  // from empty, while null equals null. Arrays compare element by element through this same
  // operator.
  return value_ == other.value_;
}

}  // namespace vcl
