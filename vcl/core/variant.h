#pragma once
// The variant type for locate and lookup values: empty, null, Boolean, integer, float, text,
// date, and arrays of them.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "vcl/core/datetime.h"
#include "vcl/core/exception.h"

namespace vcl {

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

enum class VarType { Empty, Null, Boolean, Integer, Float, String, Date, Array };

class Variant {
 public:
  Variant() = default;  // empty (unassigned)
  Variant(bool value) : value_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Variant(T value)
      : value_(static_cast<int64_t>(value)) {}
  Variant(double value) : value_(value) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(const char* value) : value_(std::string(value)) {}

  static Variant Null();
  static Variant FromDate(TDateTime value);
  static Variant Array(std::vector<Variant> elements);

  VarType Type() const;
  bool IsEmpty() const { return Type() == VarType::Empty; }
  bool IsNull() const { return Type() == VarType::Null; }
  bool IsArray() const { return Type() == VarType::Array; }

  // Conversions raise EVariantError "Could not convert variant of type (%s) into type (%s)".
  bool AsBoolean() const;
  int32_t AsInteger() const;
  // Integers as they are; other types as AsInteger converts them, in the 64-bit range.
  int64_t AsInt64() const;
  double AsFloat() const;
  // Empty and null give ""; numbers and dates in the format settings' forms.
  std::string AsString() const;
  TDateTime AsDateTime() const;

  // Elements of an array (EVariantError for other types).
  const std::vector<Variant>& Elements() const;
  int ElementCount() const { return IsArray() ? static_cast<int>(Elements().size()) : 0; }
  const Variant& operator[](int index) const;

  // Same type and value; integers, floats and dates compare by their numeric value.
  bool operator==(const Variant& other) const;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  struct DateValue {
    TDateTime value;
    bool operator==(const DateValue&) const = default;
  };
  using Storage = std::variant<std::monostate, NullTag, bool, int64_t, double, std::string,
                               DateValue, std::vector<Variant>>;
  [[noreturn]] void ConversionError(VarType to) const;

  Storage value_;
};

std::string VarTypeName(VarType type);
inline bool VarIsNull(const Variant& v) {
  return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
  return v.IsEmpty();
}
inline bool VarIsArray(const Variant& v) {
  return v.IsArray();
}
// Text of a variant; "" for empty and null. EVariantError for an array.
inline std::string VarToStr(const Variant& v) {
  return v.AsString();
}
Variant VarArrayOf(std::initializer_list<Variant> elements);

}  // namespace vcl
