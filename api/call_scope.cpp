// The bracket of every API call and the engine errors it turns into values.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "api/api_internal.h"
#include "expressions/vrparser.h"
#include "indexes/vrndx.h"
#include "memos/memo.h"
#include "runtime/timedate.h"
#include "runtime/units.h"

namespace vorel {

namespace detail {

void ValueOfFailedResult(const Error& error) {
  std::fprintf(stderr, "vorel::Result::value() of a failed result: %s\n", error.message.c_str());
  std::abort();
}

Error MakeError(uint16_t code, std::string_view context) {
  std::string message = ErrorTableText(code);
  if (!context.empty()) message += ": " + std::string(context);
  return Error{code, ErrorCodeName(code), std::move(message)};
}

Error LastEngineError() {
  const uint16_t code = LastError != 0 ? LastError : ErrorCode::InternalError;
  const std::string context = TakeErrorMsg();
  return MakeError(code, context);
}

CallScope::CallScope(const TableState* table)
    : handleAtOnce_(HandleErrorsAtOnce),
      raise_(RaiseOnError),
      errorProc_(std::move(ErrorProc)),
      currentArea_(CurrentArea),
      retryCount_(RetryCount),
      retryWait_(RetryWait),
      centuryOn_(CenturyOn) {
  HandleErrorsAtOnce = false;
  RaiseOnError = false;
  ErrorProc = nullptr;
  LastError = 0;
  if (table == nullptr) return;
  CurrentArea = table->slot;
  // The wait as attempts a second apart.
  const auto seconds = table->options.lockWait.count();
  RetryWait = seconds > 0 ? 1 : 0;
  RetryCount = static_cast<uint8_t>(seconds < 0 ? 0 : seconds > 255 ? 255 : seconds);
}

CallScope::~CallScope() {
  HandleErrorsAtOnce = handleAtOnce_;
  RaiseOnError = raise_;
  ErrorProc = std::move(errorProc_);
  CurrentArea = currentArea_;
  RetryCount = retryCount_;
  RetryWait = retryWait_;
  CenturyOn = centuryOn_;
}

std::optional<Error> Refusal(const TableState* table) {
  if (table == nullptr || !table->open)
    return MakeError(ErrorCode::NoDatabaseInUse, "the table is not open");
  if (table->owner != std::this_thread::get_id())
    return MakeError(ErrorCode::InvalidOperation,
                     "the table " + table->path + " belongs to the thread that opened it");
  // The command set of the same thread closed the work area or opened another table in it.
  if (WorkAreaAt(table->slot) != table->area)
    return MakeError(ErrorCode::NoDatabaseInUse,
                     "the work area of " + table->path + " was closed by the command set");
  return std::nullopt;
}

namespace {

// Trivially destructible: nothing of it runs at the end of the thread.
struct ThreadEngine {
  bool ours = false;  // the units were started by the API
  int tables = 0;     // open tables of the thread
};
thread_local ThreadEngine engine;

}  // namespace

void HoldEngine() {
  if (!UnitsStarted()) {
    StartUnits();
    engine.ours = true;
  }
  ++engine.tables;
}

void ReleaseEngine() {
  if (--engine.tables > 0 || !engine.ours) return;
  engine.ours = false;
  if (UnitsStarted()) StopUnits();
}

}  // namespace detail

}  // namespace vorel
