#pragma once
// One record of a table as a value: its number, its deletion flag and its fields, read by name.
#include <vorel/result.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

namespace detail {
struct TableShape;
struct TableState;
}  // namespace detail

// Whether get<std::string> keeps the blanks that pad a character field.
enum class Blanks : uint8_t { Trimmed, Kept };

// What get<T> answers: the type asked for, except that a date may be blank.
template <class T>
struct FieldResult {
  using type = T;
};
template <>
struct FieldResult<std::chrono::year_month_day> {
  using type = std::optional<std::chrono::year_month_day>;
};

class Record {
 public:
  Record() = default;

  int32_t number() const { return number_; }
  bool deleted() const { return !bytes_.empty() && bytes_[0] == '*'; }

  // A field by name (any case). T is one of:
  //   std::string            C: the text in UTF-8 from the table's code page, trailing blanks
  //                          trimmed unless Blanks::Kept; M: the memo's text; others: the stored
  //                          text
  //   int64_t, double        N and F (a blank number is 0; int64_t refuses a fraction)
  //   bool                   L (T, t, Y, y are true; a blank or unknown logical is false)
  //   std::chrono::year_month_day, std::optional<...>   D, a blank date as an empty optional
  //   std::vector<std::byte> M: the memo's bytes as stored
  template <class T>
  Result<typename FieldResult<T>::type> get(std::string_view field,
                                            Blanks blanks = Blanks::Trimmed) const;

  // The field names in table order.
  std::vector<std::string> fields() const;

 private:
  friend struct detail::TableState;
  std::shared_ptr<const detail::TableShape> shape_;
  std::shared_ptr<detail::TableState> table_;  // for memos
  std::string bytes_;                          // the stored record, deletion flag first
  int32_t number_ = 0;
};

template <>
Result<std::string> Record::get<std::string>(std::string_view, Blanks) const;
template <>
Result<int64_t> Record::get<int64_t>(std::string_view, Blanks) const;
template <>
Result<double> Record::get<double>(std::string_view, Blanks) const;
template <>
Result<bool> Record::get<bool>(std::string_view, Blanks) const;
template <>
Result<std::optional<std::chrono::year_month_day>> Record::get<std::chrono::year_month_day>(
    std::string_view, Blanks) const;
template <>
Result<std::optional<std::chrono::year_month_day>>
    Record::get<std::optional<std::chrono::year_month_day>>(std::string_view, Blanks) const;
template <>
Result<std::vector<std::byte>> Record::get<std::vector<std::byte>>(std::string_view, Blanks) const;

}  // namespace vorel
