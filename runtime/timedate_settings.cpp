// Date settings: start-up values from the user's language, the platform's date format in both
// directions, and the seconds counter.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/locale.h"
#include "platform/system.h"
#include "runtime/runtime_units.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"

namespace vorel {
namespace {

// Part order of the platform's short date format for a date type, with the year as given.
std::string PlatformShortDateFormat(uint8_t type, const std::string& year) {
  switch (type) {
    case 0:
      return "MM/dd/" + year;
    case 1:
      return year + ".MM.dd";
    case 2:
      return "dd/MM/" + year;
    case 3:
      return "dd-MM-" + year;
    default:
      return "dd.MM." + year;
  }
}

char PlatformDateSeparator(uint8_t type) {
  switch (type) {
    case 0:
    case 2:
      return '/';
    case 3:
      return '-';
    default:
      return '.';
  }
}

// The engine's number characters that go with a date type at start-up.
void SetNumberCharsFor(uint8_t type) {
  if (type >= 3 && type <= 6) {
    DecimalPoint = ',';
    ThousandsSeparator = '.';
  } else {
    DecimalPoint = '.';
    ThousandsSeparator = type == 8 ? ' ' : ',';
  }
}

// The date unit's own start-up: the platform's formats begin from the user's locale again, so
// that a format written by an earlier SetDateType does not outlive the engine run that wrote it.
void DatesInit() {
  platform::ResetFormatsFromLocale();
}

}  // namespace

constexpr Unit DatesUnit = {DatesUnitRank, DatesInit, nullptr};

void InitDateSettings() {
  DateType = LocaleDateType();
  DefaultDateType = DateType;
  SetNumberCharsFor(DateType);
  CenturyOn = initial::CenturyOn;
  Epoch = static_cast<uint16_t>(platform::Today().year - EpochYearsBack);
}

void SetDateType(uint8_t t) {
  DateType = t > 8 ? 0 : t;
  platform::Formats.shortDateFormat = PlatformShortDateFormat(DateType, CenturyOn ? "yyyy" : "yy");
  platform::Formats.dateSeparator = PlatformDateSeparator(DateType);
}

uint8_t LocaleDateType() {
  const uint16_t id = platform::UserDefaultLangID();
  const uint16_t primary = id & 0x3FF;
  const uint16_t sub = id >> 10;
  switch (primary) {
    case platform::Lang::German:
      return 5;
    case platform::Lang::English:
      return sub == 1 ? 0 : 2;
    case platform::Lang::Spanish:
      return 6;
    case platform::Lang::French:
      return sub == 3 ? 7 : 4;
    case platform::Lang::Italian:
      return 3;
    case platform::Lang::Russian:
      return 8;
    default:
      return 0;
  }
}

void AdoptPlatformDateFormat() {
  const platform::FormatSettingsRecord& formats = platform::Formats;
  DecimalPoint = formats.decimalSeparator;
  ThousandsSeparator = formats.thousandSeparator;

  std::string upper = formats.shortDateFormat;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  CenturyOn = upper.find("YYYY") != std::string::npos ? 1 : 0;

  uint8_t type = 0;
  const char first = formats.shortDateFormat.empty() ? '\0' : formats.shortDateFormat[0];
  if (first == 'D' || first == 'd') {
    type = formats.dateSeparator == '-' ? 3 : formats.dateSeparator == '.' ? 5 : 2;
  } else if (first == 'Y' || first == 'y') {
    type = 1;
  }
  SetDateType(type);
}

int64_t TickSeconds() {
  return static_cast<int64_t>(platform::TickCountMs() / 1000);
}

}  // namespace vorel
