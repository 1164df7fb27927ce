#pragma once
// Values written into fields, field definitions for new tables and tag definitions.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorel {

// What a write puts into a field: text (UTF-8) for C and M fields, a number for N and F, a
// Boolean for L, a date for D, or Blank for any field.
struct Blank {};

class Value {
 public:
  using Variant =
      std::variant<Blank, std::string, int64_t, double, bool, std::chrono::year_month_day>;

  Value(Blank = {}) {}
  Value(std::string text) : value_(std::move(text)) {}
  Value(std::string_view text) : value_(std::string(text)) {}
  Value(const char* text) : value_(std::string(text)) {}
  Value(int number) : value_(int64_t{number}) {}
  Value(long number) : value_(int64_t{number}) {}
  Value(long long number) : value_(int64_t{number}) {}
  Value(double number) : value_(number) {}
  Value(bool logical) : value_(logical) {}
  Value(std::chrono::year_month_day date) : value_(date) {}

  const Variant& get() const { return value_; }

 private:
  Variant value_;
};

// One field of a write: append({{"TITLE", "Alien"}, {"YEAR", 1979}}).
struct FieldValue {
  std::string field;
  Value value;
};
using FieldValues = std::vector<FieldValue>;

// One field of a new table: type C, N, F, D, L or M; the length of D (8), L (1) and M (10) is
// implied when given as 0.
struct FieldDef {
  std::string name;
  char type = 'C';
  uint16_t length = 0;  // C fields of FoxPro and Clipper tables may pass 255; created ones may not
  uint8_t decimals = 0;
};

// One tag of the production index: a dBASE key expression, an optional FOR condition.
struct TagDef {
  std::string name;
  std::string key;
  std::string forCondition{};
  bool descending = false;
  bool unique = false;
};

}  // namespace vorel
