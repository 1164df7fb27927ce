// Start-up and shut-down of the common layer, the settings' initial values, memory blocks and the
// OEM/ANSI conversions of whole strings.
#include <cstdlib>
#include <new>

#include "platform/codepage.h"
#include "platform/system.h"
#include "runtime/hooks.h"
#include "runtime/runtime_units.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"

namespace vorel {
namespace {

// Assigns the variables directly, not through SetError, so no error handling runs during a reset.
// With Halted false again, HandleError acts on errors once more.
void ResetErrorState() {
  LastError = 0;
  LastErrorMsg.clear();
  PendingError = 0;
  HandleErrorsAtOnce = initial::HandleErrorsAtOnce;
  RaiseOnError = initial::RaiseOnError;
  ErrorProc = nullptr;
  Halted = false;
  LastIoError = 0;
}

// The alternate file name ends up empty, so alternate output switched on without setting a name
// reports code 102.
void ResetSettings() {
  AnsiData = initial::AnsiData;
  MultiUser = initial::MultiUser;
  DefaultMemoType = initial::DefaultMemoType;
  MemoBlockSize = initial::MemoBlockSize;
  CurrentArea = initial::CurrentArea;
  DecimalPoint = initial::DecimalPoint;
  ThousandsSeparator = initial::ThousandsSeparator;
  ConsoleEcho = initial::ConsoleEcho;
  AlternateOn = initial::AlternateOn;
  PrinterOn = initial::PrinterOn;
  AlternateFileName.clear();
}

// The date settings come from the user's locale and today's date (Epoch among them).
void InitCommon() {
  ResetCommonState();
  platform::InitCodePages();
  ClearHookTables();
  InitDateSettings();
}

// Only the texts are released here; the switches and error codes keep their last values.
void DoneCommon() {
  LastErrorMsg.clear();
  AlternateFileName.clear();
}

}  // namespace

constexpr Unit CommonUnit = {CommonUnitRank, InitCommon, DoneCommon};

// Leaves code pages, hook tables and date settings as they are; InitCommon sets those up after
// this call.
void ResetCommonState() {
  ResetErrorState();
  ResetSettings();
}

// The 16-bit size limits a block to 65535 bytes. Running out of memory leaves as an exception, not
// through SetError.
void GetMemory(void*& p, uint16_t size) {
  // Zero-filled, and never a null block for size 0, so that FreeMemory accepts it.
  p = std::calloc(size == 0 ? 1 : size, 1);
  if (p == nullptr) throw std::bad_alloc();
}

// Clears the caller's pointer, so freeing the same variable twice reports an error instead of
// releasing the block again. Other copies of the pointer are not cleared.
void FreeMemory(void*& p, uint16_t /*size*/) {
  if (p == nullptr) {
    SetError(platform::DosError::InvalidBlockAddress, "Attempt to free NIL pointer [FreeMem()]");
    return;
  }
  std::free(p);
  p = nullptr;
}

int32_t MaxAvail() {
  return 2147483647;
}

// Converts a copy in place, so the result has as many bytes as s.
std::string AnsiToOem(std::string_view s) {
  std::string result(s);
  platform::AnsiToOemBuffer(result.data(), result.size());
  return result;
}

std::string OemToAnsi(std::string_view s) {
  std::string result(s);
  platform::OemToAnsiBuffer(result.data(), result.size());
  return result;
}

std::string TrimBoth(std::string_view s) {
  // The cast keeps ANSI letters above 127, which are negative where char is signed, from counting
  // as blanks. Tabs, line ends and zero bytes are trimmed along with spaces.
  auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t first = 0, last = s.size();
  while (first < last && isTrimmed(s[first])) ++first;
  while (last > first && isTrimmed(s[last - 1])) --last;
  return std::string(s.substr(first, last - first));
}

// The code is returned and also kept in LastIoError; LastError is not touched, so a search that
// finds nothing raises no engine error.
uint16_t SearchFirst(std::string_view pattern, uint8_t attributes, SearchRec& record) {
  LastIoError = platform::FindFirst(pattern, attributes, record);
  return LastIoError;
}

uint16_t SearchNext(SearchRec& record) {
  LastIoError = platform::FindNext(record);
  return LastIoError;
}

// Leaves LastIoError alone, so the code of the last search step can still be read after closing.
void SearchClose(SearchRec& record) {
  platform::FindClose(record);
}

}  // namespace vorel
