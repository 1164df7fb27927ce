// Date settings: the user's language, the platform's date format in both directions, today's
// date and the seconds counter.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/locale.h"
#include "platform/system.h"
#include "tests/runtime/timedate_fixture.h"

namespace vorel::test {
namespace {

// Sets LC_ALL for its lifetime and restores the previous value.
class LocaleOverride {
 public:
  // The old value is copied into a string because the pointer from getenv may no longer be valid
  // after setenv.
  explicit LocaleOverride(const std::string& name) {
    if (const char* old = std::getenv("LC_ALL")) saved_ = old;
    setenv("LC_ALL", name.c_str(), 1);
  }
  // A variable that was not set before is removed again, not left behind as an empty one.
  ~LocaleOverride() {
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  // A copy would restore the variable a second time, possibly in the middle of another override.
  LocaleOverride(const LocaleOverride&) = delete;
  LocaleOverride& operator=(const LocaleOverride&) = delete;

 private:
  // Empty when LC_ALL was not set, which differs from holding an empty string.
  std::optional<std::string> saved_;
};

// Builds the expected texts without the runtime's own padding, so that the two can be compared.
std::string TwoDigits(int v) {
  return (v < 10 ? "0" : "") + std::to_string(v);
}

// SetDateType also replaces the platform's format string and separator. Types above 8 are stored
// as 0, as the rows for 9 and 255 show.
TEST_F(DatesTest, SetDateTypeWritesThePlatformFormat) {
  struct Case {
    uint8_t type, century;
    std::string format;
    char separator;
    uint8_t storedType;
  };
  const std::vector<Case> cases = {
      {0, 0, "MM/dd/yy", '/', 0},   {0, 1, "MM/dd/yyyy", '/', 0}, {1, 0, "yy.MM.dd", '.', 1},
      {1, 1, "yyyy.MM.dd", '.', 1}, {2, 0, "dd/MM/yy", '/', 2},   {3, 1, "dd-MM-yyyy", '-', 3},
      {4, 0, "dd.MM.yy", '.', 4},   {5, 1, "dd.MM.yyyy", '.', 5}, {6, 0, "dd.MM.yy", '.', 6},
      {7, 1, "dd.MM.yyyy", '.', 7}, {8, 0, "dd.MM.yy", '.', 8},   {9, 1, "MM/dd/yyyy", '/', 0},
      {255, 0, "MM/dd/yy", '/', 0},
  };
  for (const Case& c : cases) {
    // Has to come before SetDateType, which reads it to choose between "yy" and "yyyy".
    CenturyOn = c.century;
    SetDateType(c.type);
    EXPECT_EQ(DateType, c.storedType) << int(c.type);
    EXPECT_EQ(platform::Formats.shortDateFormat, c.format) << int(c.type);
    EXPECT_EQ(platform::Formats.dateSeparator, c.separator) << int(c.type);
  }
}

// The order of the parts picks the type. For day-first formats the separator decides further: "/"
// gives 2, "-" gives 3 and "." gives 5. Letter case is ignored, four year letters turn the century
// on, and an empty format falls back to type 0. The format is then rewritten in the type's own
// layout, so "yyyy-MM-dd" becomes "yyyy.MM.dd".
TEST_F(DatesTest, AdoptPlatformDateFormatDerivesTheSettings) {
  struct Case {
    std::string format;
    char separator, decimal, thousands;
    uint8_t type, century;
    std::string rewritten;
  };
  const std::vector<Case> cases = {
      {"M/d/yyyy", '/', '.', ',', 0, 1, "MM/dd/yyyy"},
      {"dd.MM.yyyy", '.', ',', '.', 5, 1, "dd.MM.yyyy"},
      {"d.M.yy", '.', ',', ' ', 5, 0, "dd.MM.yy"},
      {"dd/MM/yy", '/', ',', ' ', 2, 0, "dd/MM/yy"},
      {"dd-MM-yyyy", '-', ',', '.', 3, 1, "dd-MM-yyyy"},
      {"yyyy-MM-dd", '-', '.', ',', 1, 1, "yyyy.MM.dd"},
      {"YY/MM/DD", '/', '.', ',', 1, 0, "yy.MM.dd"},
      {"DD/MM/YYYY", '/', '.', ',', 2, 1, "dd/MM/yyyy"},
      {"", '/', '.', ',', 0, 0, "MM/dd/yy"},
  };
  for (const Case& c : cases) {
    platform::Formats.shortDateFormat = c.format;
    platform::Formats.dateSeparator = c.separator;
    platform::Formats.decimalSeparator = c.decimal;
    platform::Formats.thousandSeparator = c.thousands;
    AdoptPlatformDateFormat();
    EXPECT_EQ(DateType, c.type) << c.format;
    EXPECT_EQ(CenturyOn, c.century) << c.format;
    EXPECT_EQ(DecimalPoint, c.decimal) << c.format;
    EXPECT_EQ(ThousandsSeparator, c.thousands) << c.format;
    EXPECT_EQ(platform::Formats.shortDateFormat, c.rewritten) << c.format;
  }
}

TEST_F(DatesTest, PlatformFormatWrittenForATypeIsReadBackAsThatLayout) {
  const uint8_t readBack[9] = {0, 1, 2, 3, 5, 5, 5, 5, 5};  // every "." day-first type reads as 5
  for (uint8_t t = 0; t <= 8; ++t) {
    for (uint8_t century : {0, 1}) {
      CenturyOn = century;
      SetDateType(t);
      // Flipped so that the right value can only come from reading the format string back.
      CenturyOn = century ? 0 : 1;
      AdoptPlatformDateFormat();
      EXPECT_EQ(DateType, readBack[t]) << int(t);
      EXPECT_EQ(CenturyOn, century) << int(t);
    }
  }
}

// Country matters as well as language: fr_FR gives type 4 and fr_CA type 7, with different number
// characters. A language without names of its own, such as Japanese, gets type 0.
TEST_F(DatesTest, LocaleGivesTheStartUpDateTypeAndNumberCharacters) {
  struct Case {
    std::string locale;
    uint8_t type;
    char decimal, thousands;
  };
  const std::vector<Case> cases = {
      {"en_US.UTF-8", 0, '.', ','}, {"C", 0, '.', ','},           {"en_GB.UTF-8", 2, '.', ','},
      {"de_DE.UTF-8", 5, ',', '.'}, {"fr_FR.UTF-8", 4, ',', '.'}, {"fr_CA.UTF-8", 7, '.', ','},
      {"it_IT.UTF-8", 3, ',', '.'}, {"es_ES.UTF-8", 6, ',', '.'}, {"ru_RU.UTF-8", 8, '.', ' '},
      {"ja_JP.UTF-8", 0, '.', ','},
  };
  for (const Case& c : cases) {
    LocaleOverride locale(c.locale);
    EXPECT_EQ(LocaleDateType(), c.type) << c.locale;
    // Values that no row expects, so each check passes only if InitDateSettings really sets the
    // variable.
    DateType = 99;
    CenturyOn = 1;
    Epoch = 1;
    InitDateSettings();
    EXPECT_EQ(DateType, c.type) << c.locale;
    EXPECT_EQ(DefaultDateType, c.type) << c.locale;
    EXPECT_EQ(DecimalPoint, c.decimal) << c.locale;
    EXPECT_EQ(ThousandsSeparator, c.thousands) << c.locale;
    EXPECT_EQ(CenturyOn, 0) << c.locale;
    // The window starts 70 years back; in 2026 it would run from 1956 to 2055.
    EXPECT_EQ(Epoch, platform::Today().year - 70) << c.locale;
  }
}

TEST_F(DatesTest, EachEngineRunStartsFromTheLocalesFormats) {
  LocaleOverride locale("de_DE.UTF-8");
  // The fixture's engine was started before the locale was overridden, so it has to be restarted
  // to pick up the German formats.
  StopUnits();
  StartUnits();
  const platform::FormatSettingsRecord expected = platform::LocaleFormatSettings();
  CenturyOn = 0;
  // Moves the global formats away from the German ones. The ASSERT below confirms the change, as
  // otherwise the comparison after the restart would prove nothing.
  SetDateType(0);
  ASSERT_EQ(platform::Formats.shortDateFormat, "MM/dd/yy");
  StopUnits();
  StartUnits();
  EXPECT_EQ(platform::Formats.shortDateFormat, expected.shortDateFormat);
  EXPECT_EQ(platform::Formats.dateSeparator, expected.dateSeparator);
  EXPECT_EQ(DateType, 5);
}

TEST_F(DatesTest, TodayFromThePlatformClock) {
  const platform::CalendarDate today = platform::Today();
  const DateParts parts = TodayParts();
  EXPECT_EQ(parts.year, today.year);
  EXPECT_EQ(parts.month, today.month);
  EXPECT_EQ(parts.day, today.day);
  // The platform counts weekdays from 0, the runtime from 1.
  EXPECT_EQ(parts.dow, today.dayOfWeek + 1);

  // Keeps the current year inside the window whenever the test runs. With the fixed 1956, a
  // two-digit "56" in the year 2056 would be read back as 1956.
  Epoch = static_cast<uint16_t>(today.year - 70);
  Use(0, 1);
  EXPECT_EQ(TodayText(),
            TwoDigits(today.month) + "/" + TwoDigits(today.day) + "/" + std::to_string(today.year));
  Use(5, 0);
  EXPECT_EQ(TodayText(), TwoDigits(today.day) + "." + TwoDigits(today.month) + "." +
                             TwoDigits(today.year % 100));
  // The text has a two-digit year at this point, so reading it back to today's day number also
  // tests the window.
  EXPECT_EQ(DisplayToDayNumber(TodayText()), DayNumberOf(today.year, today.month, today.day));
  EXPECT_EQ(LastError, 0);
}

// The second may change between calls, so the result is checked against a reading taken before and
// one taken after, not for equality.
TEST_F(DatesTest, TickSecondsFollowsThePlatformTickCount) {
  const uint64_t before = platform::TickCountMs() / 1000;
  const int64_t seconds = TickSeconds();
  const uint64_t after = platform::TickCountMs() / 1000;
  EXPECT_GE(static_cast<uint64_t>(seconds), before);
  EXPECT_LE(static_cast<uint64_t>(seconds), after);
}

}  // namespace
}  // namespace vorel::test
