// The engine's one error channel: record a code and a context message, then handle it by the
// application's procedure, by an exception, or by a message box and the end of the process.
#include <cstdlib>

#include "platform/ui.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"

namespace vorel {
namespace {

constexpr size_t MessageBoxTextLimit = 255;
constexpr const char* HaltCaption = "Program halted.";
constexpr const char* LineBreak = "\r\n";

// A process status has 8 bits: a code above 255 would be read modulo 256 (1280 as 0, success),
// so every code that does not fit ends the process with 255.
int ExitStatusFor(uint16_t code) {
  return code >= 1 && code <= 255 ? code : 255;
}

[[noreturn]] void Halt(const std::string& fullText) {
  platform::ShowMessageBox(std::string_view(fullText).substr(0, MessageBoxTextLimit), HaltCaption,
                           platform::MessageIcon::Error, platform::MessageButtons::Ok);
  Halted = true;
  const int status = ExitStatusFor(LastError);
  // A program that halts still ends as one that returns from main: the units' shut-down closes
  // every work area, so headers reach the files. Errors during it are not
  // handled again (Halted), and an exception cannot stop the process from ending.
  try {
    StopUnits();
  } catch (...) {
  }
  std::exit(status);
}

}  // namespace

void SetError(uint16_t code, std::string_view message) {
  LastError = code;
  PendingError = code;
  LastErrorMsg.assign(message);
  if (HandleErrorsAtOnce) HandleError();
}

void HandleError() {
  if (Halted) return;
  PendingError = LastError;
  if (ErrorProc) {
    ErrorProc();
    return;
  }
  if (LastError == 0) return;
  std::string fullText = ErrorText(LastError) + LineBreak + TakeErrorMsg();
  if (RaiseOnError) throw EVorelError(std::move(fullText));
  Halt(fullText);
}

std::string TakeErrorMsg() {
  std::string message = std::move(LastErrorMsg);
  LastErrorMsg.clear();
  PendingError = 0;
  return message;
}

std::string LastErrorText() {
  if (PendingError == 0) return {};
  std::string text = ErrorText(PendingError) + LineBreak;
  return text + TakeErrorMsg();
}

bool SetRaiseOnError(bool on) {
  bool previous = RaiseOnError;
  RaiseOnError = on;
  return previous;
}

bool SetHandleErrorsAtOnce(bool on) {
  bool previous = HandleErrorsAtOnce;
  HandleErrorsAtOnce = on;
  return previous;
}

void RaiseVorelError(std::string_view message) {
  throw EVorelError(std::string(message));
}

}  // namespace vorel
