#pragma once
// The engine's common layer: the one error channel, process-wide settings, memory blocks, OEM/ANSI
// conversion, trimming, file-name manipulation and directory search.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/search.h"
#include "runtime/error_codes.h"
#include "vcl/core/exception.h"

namespace vorel {

// Raised instead of halting when exception mode is on. Adds nothing to the base exception.
class EVorelError : public vcl::Exception {
 public:
  explicit EVorelError(std::string message) : vcl::Exception(std::move(message)) {}
};

// ---- Error state -----------------------------------------------------------------------------

// The start-up values of the error state and the settings below, written once: the variables
// begin with them and the common unit's start-up resets every one from them.
namespace initial {
constexpr bool HandleErrorsAtOnce = true;
constexpr bool RaiseOnError = false;
constexpr bool AnsiData = false;
constexpr bool MultiUser = true;
constexpr uint8_t DefaultMemoType = 0x8B;
constexpr uint16_t MemoBlockSize = 512;
constexpr uint8_t CurrentArea = 1;
constexpr char DecimalPoint = '.';
constexpr char ThousandsSeparator = ',';
constexpr bool ConsoleEcho = false;
constexpr bool AlternateOn = false;
constexpr bool PrinterOn = false;
}  // namespace initial

inline thread_local uint16_t LastError = 0;     // code of the last failure; 0 = no error
inline thread_local std::string LastErrorMsg;   // context message of the last failure
inline thread_local uint16_t PendingError = 0;  // code whose text has not been fetched yet
// SetError calls HandleError at once.
inline thread_local bool HandleErrorsAtOnce = initial::HandleErrorsAtOnce;
// HandleError raises EVorelError instead of halting.
inline thread_local bool RaiseOnError = initial::RaiseOnError;
inline thread_local std::function<void()>
    ErrorProc;                            // application handler replacing the built-in handling
inline thread_local bool Halted = false;  // the process has been told to halt
inline thread_local uint16_t LastIoError = 0;  // platform code of the last file or search operation

// Records code and message; handles the error at once when HandleErrorsAtOnce is on.
void SetError(uint16_t code, std::string_view message);
// The built-in handling: error procedure, exception, or message box and process exit.
void HandleError();
// "Error # <code> (<text>)"; empty for code 0.
std::string ErrorText(uint16_t code);
// The table text alone ("File not found"); "Undefined error" for codes without an entry.
std::string ErrorTableText(uint16_t code);
// Returns LastErrorMsg, empties it and clears PendingError.
std::string TakeErrorMsg();
// ErrorText(PendingError) + CR LF + TakeErrorMsg(); empty when nothing is pending.
std::string LastErrorText();
// The error state at one moment. Clean-up steps clear LastError as every command does; a failure
// saved before them is put back so that it stays the caller's answer.
class SavedError {
 public:
  SavedError() : code_(LastError), message_(code_ != 0 ? LastErrorMsg : std::string()) {}
  bool Failed() const { return code_ != 0; }
  // The saved failure replaces whatever came since (nothing happens when none was saved).
  void Restore() const {
    if (code_ == 0) return;
    LastError = code_;
    LastErrorMsg = message_;
  }
  // The saved failure comes back only when what came since succeeded.
  void RestoreIfCleared() const {
    if (LastError == 0) Restore();
  }

 private:
  uint16_t code_;
  std::string message_;
};

// Set a switch and return its previous value.
bool SetRaiseOnError(bool on);
bool SetHandleErrorsAtOnce(bool on);
// Switches immediate error handling off for a scope and back to what it was however the scope
// ends (steps whose failures the caller reports, or only tries).
class QuietErrors {
 public:
  QuietErrors() : previous_(SetHandleErrorsAtOnce(false)) {}
  ~QuietErrors() { SetHandleErrorsAtOnce(previous_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  bool previous_;
};
[[noreturn]] void RaiseVorelError(std::string_view message);

// ---- Engine settings -------------------------------------------------------------------------

inline thread_local bool AnsiData = initial::AnsiData;  // tables hold OEM text unless set
inline thread_local bool MultiUser = initial::MultiUser;
inline thread_local uint8_t DefaultMemoType = initial::DefaultMemoType;
inline thread_local uint16_t MemoBlockSize = initial::MemoBlockSize;
inline thread_local uint8_t CurrentArea = initial::CurrentArea;
inline thread_local char DecimalPoint = initial::DecimalPoint;
inline thread_local char ThousandsSeparator = initial::ThousandsSeparator;

// Output device switches; no alternate file at start-up.
inline thread_local bool ConsoleEcho = initial::ConsoleEcho;
inline thread_local bool AlternateOn = initial::AlternateOn;
inline thread_local bool PrinterOn = initial::PrinterOn;
inline thread_local std::string AlternateFileName;

// Resets every setting and the error state to its initial value (called by the unit start-up).
void ResetCommonState();

// ---- Memory ----------------------------------------------------------------------------------

void GetMemory(void*& p, uint16_t size);
// Releases the block and empties p; an empty p reports 9 and releases nothing.
void FreeMemory(void*& p, uint16_t size);
int32_t MaxAvail();

// ---- Strings ---------------------------------------------------------------------------------

std::string AnsiToOem(std::string_view s);
std::string OemToAnsi(std::string_view s);
// Removes leading and trailing characters with codes 32 or below.
std::string TrimBoth(std::string_view s);

// ---- File names ------------------------------------------------------------------------------
// "\" and "/" are both directory separators; directories produced here end in "\".

constexpr size_t MaxPathLength = 255;
constexpr size_t MaxNamePartLength = 64;
constexpr size_t MaxFileNameLength = 128;

struct PathParts {
  std::string dir;   // ends in "\" unless empty
  std::string name;  // without extension, up to 64 characters
  std::string ext;   // with its leading ".", up to 64 characters, empty when none
};

PathParts SplitPath(std::string_view path);
std::string DefaultExtension(std::string_view path, std::string_view ext);
std::string ForceExtension(std::string_view path, std::string_view ext);
std::string DropExtension(std::string_view path);
std::string FullPath(std::string_view path);
// Whether path, made absolute and given defaultExtension when it has none, fits the capacities:
// at most MaxPathLength characters, a name and an extension of at most MaxNamePartLength each.
// A longer name is refused, never cut: the cut name can name another file.
bool FitsPathLimits(std::string_view path, std::string_view defaultExtension);
std::string FileNameOnly(std::string_view path);
std::string BaseName(std::string_view path);

// ---- Directory search ------------------------------------------------------------------------
// Both return the platform's code (0 = a file was found) and keep it in LastIoError.

using SearchRec = platform::SearchRecord;
uint16_t SearchFirst(std::string_view pattern, uint8_t attributes, SearchRec& record);
uint16_t SearchNext(SearchRec& record);
void SearchClose(SearchRec& record);

}  // namespace vorel
