// Display, American and stored date forms; the century window; typed-date validation; DateFrom.
#include <string>
#include <vector>

#include "tests/runtime/timedate_fixture.h"

namespace vorel::test {
namespace {

// The tests run the date text routines over tables of cases and compare the text that comes back.
// A row's type and century go into the globals DateType and CenturyOn, which the routines read
// together with Epoch, so they must be set before each call. SetUp puts Epoch at 1956 for every
// test, so two-digit years 56 to 99 mean 1956 to 1999 and 00 to 55 mean 2000 to 2055. Conversions
// are checked in both directions through the American month/day/year form, and CheckDate and
// DateFrom are also checked for what they refuse or report.
struct FormCase {
  uint8_t type;
  uint8_t century;
  std::string input;
  std::string expected;
};

// Names the failing row in a message. std::to_string prints the uint8_t fields as numbers, where
// streaming them directly would print characters; the brackets make leading and trailing blanks
// visible.
std::string Label(const FormCase& c) {
  return "type " + std::to_string(c.type) + " century " + std::to_string(c.century) + " input [" +
         c.input + "]";
}

// The type goes in as an argument while DateType stays 0, so the layout must come from the
// argument and only the year's width from CenturyOn. Type 1 puts the year first, so its four
// blanks lead. Type 9 lies past the last type, 8, and gets the layout of type 0.
TEST_F(DatesTest, EmptyFormFollowsTypeAndCentury) {
  const std::vector<FormCase> cases = {
      {0, 0, "", "  /  /  "},   {0, 1, "", "  /  /    "}, {1, 0, "", "  .  .  "},
      {1, 1, "", "    .  .  "}, {2, 1, "", "  /  /    "}, {3, 0, "", "  -  -  "},
      {3, 1, "", "  -  -    "}, {4, 0, "", "  .  .  "},   {6, 1, "", "  .  .    "},
      {7, 0, "", "  .  .  "},   {8, 1, "", "  .  .    "}, {9, 0, "", "  /  /  "},
  };
  for (const FormCase& c : cases) {
    CenturyOn = c.century;
    EXPECT_EQ(EmptyDate(c.type), c.expected) << Label(c);
  }
}

// A two-digit year at or above the last two digits of Epoch belongs to the century of Epoch, a
// lower one to the next. With 1956, "56" gives 1900 and "55" gives 2000; with 2030, "29" gives
// 2100. Text without a number counts as 0, so "" and "x" give 2000 under 1956.
TEST_F(DatesTest, CenturyWindowStartsAtEpoch) {
  struct Case {
    uint16_t epoch;
    std::string yy;
    int century;
  };
  const std::vector<Case> cases = {
      {1956, "55", 2000}, {1956, "56", 1900}, {1956, "00", 2000}, {1956, "99", 1900},
      {1956, "", 2000},   {1956, "x", 2000},  {2000, "00", 2000}, {2000, "99", 2000},
      {1900, "00", 1900}, {1980, "79", 2000}, {1980, "80", 1900}, {2030, "29", 2100},
  };
  for (const Case& c : cases) {
    Epoch = c.epoch;
    EXPECT_EQ(CenturyFor(c.yy), c.century) << c.epoch << " " << c.yy;
    // The same century as leading digits: 2000 / 100 gives "20".
    EXPECT_EQ(CenturyDigits(c.yy), std::to_string(c.century / 100)) << c.epoch << " " << c.yy;
  }
}

// Only a two-digit year gets a century from the window. A three-digit year is a full year that is
// merely padded, "999" to "0999". With the century off even a four-digit year passes through
// unshortened.
TEST_F(DatesTest, ExpandYearOnlyWithCenturyOn) {
  CenturyOn = 1;
  EXPECT_EQ(ExpandYear("55"), "2055");
  EXPECT_EQ(ExpandYear("56"), "1956");
  EXPECT_EQ(ExpandYear("1999"), "1999");
  EXPECT_EQ(ExpandYear("999"), "0999");
  CenturyOn = 0;
  EXPECT_EQ(ExpandYear("55"), "55");
  EXPECT_EQ(ExpandYear("1999"), "1999");
}

// Parts are padded to two digits and a first part is cut to four characters, so "12345" becomes
// "1234". A text with separators but no digits becomes the empty American form, while one without
// separators comes back unchanged. The row with an embedded zero byte passes its length, 11, to
// the string constructor, which would otherwise stop at that byte; the routine itself must stop
// reading there.
TEST_F(DatesTest, DisplayToAmericanReadsPartsInTheTypesOrder) {
  const std::vector<FormCase> cases = {
      {0, 1, "12/31/55", "12/31/2055"},
      {0, 1, "01/01/56", "01/01/1956"},
      {0, 0, "12/31/55", "12/31/55"},
      {0, 0, "1/2/3", "01/02/03"},
      {0, 1, " 12 /31/ 9", "12/31/2009"},
      {0, 1, " 12 / 31 / 99 ", "12/31/2000"},  // cut to 10 characters before the parts are read
      {1, 0, "99.12.31", "12/31/99"},
      {1, 1, "99.12.31", "12/31/1999"},
      {1, 1, "1999.12.31", "12/31/1999"},
      {2, 0, "31/12/99", "12/31/99"},
      {3, 0, "31-12-99", "12/31/99"},
      {5, 0, "1.2.99", "02/01/99"},
      {5, 1, "31/12/1999", "12/31/1999"},  // the type's order, whatever the separator
      {8, 0, "31.12.99", "12/31/99"},
      {0, 0, "12/99", "12/00/99"},  // one separator: the middle part is empty
      {0, 0, "12345/1/1", "1234/01/01"},
      {0, 0, "12/31/1999123", "12/31/1999"},
      {0, 0, std::string("12/31/99\0/77", 11), "12/31/99"},
      {0, 0, "  /  /  ", "  /  /  "},
      {0, 1, "  .  .", "  /  /    "},
      {3, 0, "-", "  /  /  "},
      {0, 0, "", ""},
      {0, 0, "no date", "no date"},
  };
  for (const FormCase& c : cases) {
    Use(c.type, c.century);
    EXPECT_EQ(DateToAmerican(c.input), c.expected) << Label(c);
  }
}

// The position in fourDigits is the date type. Types 4 to 8 share one layout here, so their rows
// are equal.
TEST_F(DatesTest, AmericanToDisplayLaysOutEveryType) {
  const std::vector<std::string> fourDigits = {"12/31/1999", "1999.12.31", "31/12/1999",
                                               "31-12-1999", "31.12.1999", "31.12.1999",
                                               "31.12.1999", "31.12.1999", "31.12.1999"};
  for (uint8_t t = 0; t <= 8; ++t) {
    Use(t, 1);
    EXPECT_EQ(DateFromAmerican("12/31/1999"), fourDigits[t]) << "type " << int(t);
    // The two-digit year must reach the same text, as 99 lies in the 1956 window and expands to
    // 1999.
    EXPECT_EQ(DateFromAmerican("12/31/99"), fourDigits[t]) << "type " << int(t);
    EXPECT_EQ(DateFromAmerican("  /  /    "), EmptyDate(t)) << "type " << int(t);
    EXPECT_EQ(DateToAmerican(fourDigits[t]), "12/31/1999") << "type " << int(t);
    Use(t, 0);
    // With the century off, the single digits must come back padded after a round trip, whatever
    // order and separator the type uses in between.
    const std::string display = DateFromAmerican("2/3/4");
    EXPECT_EQ(DateToAmerican(display), "02/03/04") << "type " << int(t) << " " << display;
  }
  // The loop ends with type 8 set, so the year-first case needs its own settings.
  Use(1, 0);
  EXPECT_EQ(DateFromAmerican("12/31/99"), "99.12.31");
}

// CheckDate rewrites an accepted text in place: parts padded, the type's own separator, and a year
// as wide as CenturyOn asks. Leap years are judged on the full year, so "02/29/00" passes as 2000
// and "02/29/56" as 1956.
TEST_F(DatesTest, CheckDateNormalizesValidDates) {
  const std::vector<FormCase> cases = {
      {0, 1, "12/31/55", "12/31/2055"},   {0, 1, "01/01/56", "01/01/1956"},
      {0, 1, "12/31/99", "12/31/1999"},   {5, 1, "1.2.99", "01.02.1999"},
      {5, 0, "01.02.1999", "01.02.99"},   {0, 0, "2/29/2000", "02/29/00"},
      {0, 0, "02/29/00", "02/29/00"},     {0, 0, "02/29/56", "02/29/56"},
      {0, 1, "02/29/2000", "02/29/2000"}, {1, 1, "99.12.31", "1999.12.31"},
      {2, 0, "31/12/1999", "31/12/99"},   {3, 1, "1-2-3", "01-02-2003"},
      {8, 0, "31/12/99", "31.12.99"},     {0, 0, "  12/31/99\t ", "12/31/99"},
      {0, 1, "04/30/1999", "04/30/1999"}, {4, 1, "31.1.1900", "31.01.1900"},
      {0, 1, "01/01/0001", "01/01/0001"}, {0, 1, "12/31/9999", "12/31/9999"},
  };
  for (const FormCase& c : cases) {
    Use(c.type, c.century);
    // A copy, because CheckDate writes to its argument and the table is const.
    std::string text = c.input;
    EXPECT_TRUE(CheckDate(text)) << Label(c);
    EXPECT_EQ(text, c.expected) << Label(c);
  }
}

// Blanks with at least one separator count as a blank date, even a lone "." or the separators of
// another type. A text with no separator at all, such as "", is refused in the next test.
TEST_F(DatesTest, CheckDateAcceptsBlankDatesAsTheEmptyForm) {
  for (uint8_t t = 0; t <= 8; ++t) {
    for (uint8_t century : {0, 1}) {
      Use(t, century);
      for (std::string text : {EmptyDate(t), std::string("  /  /"), std::string(" - - "),
                               std::string("."), std::string("  /  /    ")}) {
        // Kept for the messages, since CheckDate replaces text with the empty form.
        const std::string input = text;
        EXPECT_TRUE(CheckDate(text)) << "type " << int(t) << " [" << input << "]";
        EXPECT_EQ(text, EmptyDate(t)) << "type " << int(t) << " [" << input << "]";
      }
    }
  }
}

// The expected column stays empty because a refused text is compared with its own input. Some rows
// fail only through their settings: "02/29/57" means 1957, which is no leap year, and "12/31/99"
// under type 2 reads as day 12 of month 31.
TEST_F(DatesTest, CheckDateRefusesImpossibleDatesAndKeepsTheText) {
  const std::vector<FormCase> cases = {
      {0, 1, "02/29/1999", ""},
      {0, 1, "04/31/1999", ""},
      {0, 0, "13/01/99", ""},
      {0, 0, "1/1/99x", ""},
      {0, 0, "00/10/99", ""},
      {0, 0, "10/00/99", ""},
      {0, 0, "10/32/99", ""},
      {0, 0, "06/31/99", ""},
      {0, 1, "02/30/2000", ""},
      {0, 1, "02/29/1900", ""},
      {0, 0, "02/29/57", ""},
      {0, 0, "12/31/999", ""},
      {0, 0, "12/31", ""},
      {0, 0, "+1/01/99", ""},
      {0, 0, "01/01/-1", ""},
      {0, 0, "abc", ""},
      {0, 0, "", ""},
      {5, 1, "31.4.1999", ""},
      {1, 0, "99.02.30", ""},
      {2, 0, "12/31/99", ""},
      // There is no year 0: its day numbers would be those of year 1.
      {0, 1, "01/01/0000", ""},
      {5, 1, "29.2.0000", ""},
      {1, 1, "000.1.1", ""},
  };
  for (const FormCase& c : cases) {
    Use(c.type, c.century);
    std::string text = c.input;
    EXPECT_FALSE(CheckDate(text)) << Label(c);
    EXPECT_EQ(text, c.input) << Label(c);
  }
}

// DateFrom returns the laid-out text even for an impossible date and records error 220 beside it.
// The message pads month and day to two places with a blank, hence "1999, 2,30" but "1999,13, 5".
TEST_F(DatesTest, DateFromReportsImpossibleMonthsAndDays) {
  Use(0, 1);
  EXPECT_EQ(DateFrom(1999, 2, 30), "02/30/1999");
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "[DateFrom(1999, 2,30)]");

  EXPECT_EQ(DateFrom(1999, 13, 5), "13/05/1999");
  EXPECT_EQ(LastErrorMsg, "[DateFrom(1999,13, 5)]");

  struct Case {
    int y, m, d;
    bool valid;
  };
  // The limits are looser than those of CheckDate: month 1 to 12, day 1 to 31, and February above
  // 28 only in a leap year. So April 31 and 2000-02-31 count as valid here. Two-digit years take
  // their century first: 56 is the leap year 1956, 57 is not one.
  const std::vector<Case> cases = {
      {2001, 4, 31, true},  {2000, 2, 29, true},  {2000, 2, 31, true}, {1999, 2, 28, true},
      {1999, 2, 29, false}, {1900, 2, 29, false}, {1999, 0, 1, false}, {1999, 1, 32, false},
      {1999, 1, 0, false},  {56, 2, 29, true},    {57, 2, 29, false},
  };
  for (const Case& c : cases) {
    // A stale error code, so that a valid call passes only if DateFrom resets LastError to 0.
    LastError = 5;
    DateFrom(c.y, c.m, c.d);
    EXPECT_EQ(LastError, c.valid ? 0 : 220) << c.y << "-" << c.m << "-" << c.d;
  }
}

// The window applies to years below 100 and only with the century on: 26 becomes 2026, while 999
// stays year 999 and is padded.
TEST_F(DatesTest, DateFromGivesTwoDigitYearsTheirCentury) {
  Use(0, 1);
  EXPECT_EQ(DateFrom(26, 3, 7), "03/07/2026");
  EXPECT_EQ(DateFrom(60, 1, 1), "01/01/1960");
  EXPECT_EQ(DateFrom(999, 1, 1), "01/01/0999");
  Use(0, 0);
  EXPECT_EQ(DateFrom(26, 3, 7), "03/07/26");
  Use(5, 0);
  EXPECT_EQ(DateFrom(1999, 12, 31), "31.12.1999");  // a full year is kept as given
  Use(1, 0);
  EXPECT_EQ(DateFrom(99, 12, 31), "99.12.31");
  EXPECT_EQ(LastError, 0);
}

// With both switches on, the error that is otherwise recorded is thrown, and the exception text
// must carry the error number as well as the arguments.
TEST_F(DatesTest, DateFromRaisesInExceptionMode) {
  Use(0, 1);
  HandleErrorsAtOnce = true;
  RaiseOnError = true;
  try {
    DateFrom(1999, 2, 30);
    FAIL() << "no exception";
  } catch (const EVorelError& e) {
    const std::string message = e.Message();
    EXPECT_NE(message.find("Error # 220 (Invalid parameter)"), std::string::npos) << message;
    EXPECT_NE(message.find("[DateFrom(1999, 2,30)]"), std::string::npos) << message;
  }
}

// The parts are found by the type's order, and a blank date gives 0 for each. The year follows
// CenturyOn: "98" is 98 with it off and 1998 with it on.
TEST_F(DatesTest, PartsOfADisplayDate) {
  struct Case {
    uint8_t type, century;
    std::string text;
    int month, day, year;
  };
  const std::vector<Case> cases = {
      {0, 0, "12/31/98", 12, 31, 98},     {0, 1, "12/31/98", 12, 31, 1998},
      {0, 1, "12/31/1998", 12, 31, 1998}, {5, 0, "31.12.98", 12, 31, 98},
      {1, 0, "98.12.31", 12, 31, 98},     {0, 0, "  /  /  ", 0, 0, 0},
      {0, 0, "1x/3x/9x", 1, 0, 0},  // the month keeps what was read; day and year give 0
  };
  for (const Case& c : cases) {
    Use(c.type, c.century);
    EXPECT_EQ(MonthOf(c.text), c.month) << c.text;
    EXPECT_EQ(DayOf(c.text), c.day) << c.text;
    EXPECT_EQ(YearOf(c.text), c.year) << c.text;
  }
}

// The stored form is year, month and day in eight digits. Its year has four digits even when the
// display shows two, so "12/31/55" becomes "20551231" through the window. Blank and empty texts
// become eight spaces, which keeps the width fixed.
TEST_F(DatesTest, DisplayToStoredForm) {
  const std::vector<FormCase> cases = {
      {0, 0, "12/31/98", "19981231"},   {0, 0, "12/31/55", "20551231"},
      {0, 1, "12/31/1855", "18551231"}, {5, 0, "31.12.98", "19981231"},
      {1, 1, "1999.12.31", "19991231"}, {3, 0, "1-2-3", "20030201"},
      {0, 0, "  /  /  ", "        "},   {0, 1, "  /  /    ", "        "},
      {5, 1, "  .  .    ", "        "}, {0, 0, "", "        "},
      {0, 0, "        ", "        "},
  };
  for (const FormCase& c : cases) {
    Use(c.type, c.century);
    EXPECT_EQ(DateToDbf(c.input), c.expected) << Label(c);
    EXPECT_EQ(DisplayToDbf(c.input), c.expected) << Label(c);
    // A four-digit year is produced even when the switch is off, so the calls must leave CenturyOn
    // as the row set it.
    EXPECT_EQ(CenturyOn, c.century) << "the century switch is restored";
  }
  Use(0, 0);
  EXPECT_EQ(DisplayToDbf("02/30/99"), "19990230");  // read, not validated
}

}  // namespace
}  // namespace vorel::test
