#pragma once
// Errors as values: every call of the table API answers a Result, the value or the engine's error.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vorel {

// An engine error: its code (the engine's and the system's numbers, as the command set reports
// them), the name of that code ("FileNotFound", "RecordNotLocked") and the message, the code's
// text followed by what failed ("File not found: File:  movie.dbf  [Use]").
struct Error {
  uint16_t code = 0;
  std::string name;
  std::string message;
};

namespace detail {
// value() of a Result that holds an error: a programming error, reported on standard error
// before the program aborts (as dereferencing an empty std::optional would be undefined).
[[noreturn]] void ValueOfFailedResult(const Error& error);
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& value() & { return Checked(), std::get<0>(state_); }
  const T& value() const& { return Checked(), std::get<0>(state_); }
  T&& value() && { return Checked(), std::move(std::get<0>(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

  // The error; only when !ok().
  const Error& error() const { return std::get<1>(state_); }

 private:
  void Checked() const {
    if (!ok()) detail::ValueOfFailedResult(std::get<1>(state_));
  }
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  void value() const {
    if (failed_) detail::ValueOfFailedResult(error_);
  }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace vorel
