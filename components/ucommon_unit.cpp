// Unit ucommon: start-up (engine words, the platform's date and number formats) and the
// warning mode of the dataset layer.
#include "components/components_internal.h"
#include "components/ucommon.h"
#include "platform/ui.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "vcl/core/sysutils.h"

namespace vorel {

namespace {

constexpr uint8_t ShowWarnings = 2;
constexpr size_t MaxWordLength = 20;

// Starts equal to the value InitDbfDataset sets, so warnings also show before start-up has run.
uint8_t warningMode = ShowWarnings;

// Cuts longer text to its first 20 characters and leaves shorter text whole.
std::string Word(std::string_view text) {
  return std::string(text.substr(0, MaxWordLength));
}

void InitDbfDataset() {
  warningMode = ShowWarnings;
  YesWord = Word(OemToAnsi("yes"));
  NoWord = Word(OemToAnsi("no"));
  TrueWord = Word("True");
  FalseWord = Word("False");
  AdoptPlatformDateFormat();
}

}  // namespace

constexpr Unit DbfDatasetUnit = {DbfDatasetUnitRank, InitDbfDataset, nullptr};

uint8_t DbfWarningMode(uint8_t mode) {
  const uint8_t previous = warningMode;
  // Zero only queries: DbfWarningMode(0) returns the current mode and changes nothing. A caller
  // can switch modes for a while and pass the returned value back to restore the old one.
  if (mode != 0) warningMode = mode;
  return previous;
}

void ShowDbfWarning(std::string_view text, std::initializer_list<std::string_view> args) {
  // Any mode other than 2 drops the warning before its text is formatted.
  if (warningMode != ShowWarnings) return;
  const std::string message = vcl::FormatText(OemToAnsi(text), args);
  platform::ShowMessageBox(message, ds::WarningCaption, platform::MessageIcon::Warning);
}

}  // namespace vorel
