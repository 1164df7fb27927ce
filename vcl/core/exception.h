#pragma once
// The class library's base exception (a message text and a help context), the exception classes
// of its run-time part, and the application's handler for exceptions that reach the event loop.
#include <exception>
#include <functional>
#include <string>

namespace vcl {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, int helpContext = 0)
      : message_(std::move(message)), helpContext_(helpContext) {}

  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  int HelpContext() const { return helpContext_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  int helpContext_ = 0;
};

// A text that is not a number or a date, an invalid time stamp.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A value outside the range of the type that should hold it.
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
};

// The silent exception: ends an operation without a message.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};
[[noreturn]] void Abort();

// A list index out of bounds.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// Component names and ownership.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// Streams that cannot deliver or take the bytes asked for.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
};

// The application's exception handler. The forms layer installs one that shows the message in its
// own message box; without it the message goes to the platform's message-box hook. EAbort is
// always swallowed silently.
inline std::function<void(const std::exception& error)> ApplicationExceptionHandler;
void HandleException(std::exception_ptr error);
// Hands the exception being handled (inside a catch block) to HandleException.
void HandleCurrentException();

// Runs body, then always final, also when body throws (the exception then propagates after
// final has run; an exception from final replaces it, as a finally block does).
template <typename Body, typename Final>
void TryFinally(Body&& body, Final&& final) {
  try {
    body();
  } catch (...) {
    final();
    throw;
  }
  final();
}

}  // namespace vcl
