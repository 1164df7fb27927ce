// Date-time values, their time-stamp forms, and date and number texts under the process-wide
// format settings.
#include <gtest/gtest.h>

#include <limits>

#include "platform/locale.h"
#include "tests/support/temp_dir.h"
#include "vcl/core/datetime.h"
#include "vcl/core/exception.h"
#include "vcl/core/sysutils.h"

namespace vorel::test {
namespace {

using namespace vcl;

// Checks date, time and number conversions against fixed values and texts, mostly as round trips
// through both directions. The text functions read the global FormatSettings, so tests that change
// it use this fixture, which copies the record before the test body and puts it back afterwards.
// Within a test, Use must come before the conversions that depend on it. The time-stamp test needs
// no settings and stands outside the fixture.
class FormatsTest : public ::testing::Test {
 protected:
  ~FormatsTest() override { FormatSettings = saved; }
  void Use(const char* shortDate, char dateSeparator, char decimal) {
    FormatSettings.shortDateFormat = shortDate;
    FormatSettings.dateSeparator = dateSeparator;
    FormatSettings.decimalSeparator = decimal;
  }
  TempDir dir;
  vorel::platform::FormatSettingsRecord saved = FormatSettings;
};

TEST_F(FormatsTest, OneProcessWideCopy) {
  // Written through one name and read through the other: both refer to the same record, so a
  // change on either side reaches DateToStr.
  vorel::platform::Formats.shortDateFormat = "yyyy-MM-dd";
  vorel::platform::Formats.dateSeparator = '-';
  EXPECT_EQ(&FormatSettings, &vorel::platform::Formats);
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 9)), "2024-03-09");
}

TEST(TimeStamps, DayNumbersAndMilliseconds) {
  TempDir dir;
  struct Case {
    int y, m, d;
    int32_t dayNumber;
    double dateTime;
  };
  // The day number is the date-time value plus 693594, so value 0 is 30 December 1899 and day 1 is
  // 1 January of year 1. The year 1900 has no 29 February: 1 March is value 61, stamp 693655.
  const Case cases[] = {{1899, 12, 30, 693594, 0},  {1, 1, 1, 1, -693593},
                        {1900, 3, 1, 693655, 61},   {2000, 2, 29, 730179, 36585},
                        {1899, 12, 29, 693593, -1}, {9999, 12, 31, 3652059, 2958465}};
  for (const Case& c : cases) {
    TDateTime value = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(value, c.dateTime) << c.y << "-" << c.m << "-" << c.d;
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    EXPECT_EQ(stamp.Date, c.dayNumber);
    EXPECT_EQ(stamp.Time, 0);
    EXPECT_EQ(TimeStampToDateTime(stamp), value);
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
  TDateTime noon = EncodeDate(2020, 6, 1) + EncodeTime(12, 0, 0, 0);
  TTimeStamp stamp = DateTimeToTimeStamp(noon);
  EXPECT_EQ(stamp.Time, 43200000);
  // Whole days are turned into milliseconds at 86400000 a day, then the time of day is added.
  EXPECT_EQ(TimeStampToMSecs(stamp), stamp.Date * 86400000.0 + 43200000);
  TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(stamp));
  EXPECT_EQ(back.Date, stamp.Date);
  EXPECT_EQ(back.Time, stamp.Time);
  // A negative value counts its time forwards from the start of its day.
  EXPECT_EQ(DateTimeToTimeStamp(-1.25).Date, 693593);
  // The day is 693594 - 1 and the quarter is 6 hours, or 21600000 ms, so -1.25 means 06:00 on 29
  // December 1899.
  EXPECT_EQ(DateTimeToTimeStamp(-1.25).Time, 21600000);
  EXPECT_EQ(TimeStampToDateTime({21600000, 693593}), -1.25);

  EXPECT_THROW(TimeStampToDateTime({0, 0}), EConvertError);
  // The time of day ends at 86399999; one millisecond more belongs to the next day and is refused,
  // as is day 0 above.
  EXPECT_THROW(TimeStampToDateTime({86400000, 5}), EConvertError);
  EXPECT_THROW(MSecsToTimeStamp(1e300), EConvertError);
  EXPECT_THROW(MSecsToTimeStamp(-5), EConvertError);
  EXPECT_THROW(DateTimeToTimeStamp(-1e12), ERangeError);  // would wrap into a real date
  // Comparisons with NaN are false, so a check of the form "below the minimum or above the
  // maximum" would let it pass.
  EXPECT_THROW(DateTimeToTimeStamp(std::numeric_limits<double>::quiet_NaN()), ERangeError);
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST_F(FormatsTest, DateTextsFollowTheShortDateFormat) {
  struct Case {
    const char* format;
    char separator;
    const char* text;         // for 24 December 1983
    const char* alternative;  // another accepted spelling
  };
  // Parsing is looser than printing: blanks around the parts, and years of two or four digits
  // whatever the format shows. The year 83 is read as 1983.
  const Case cases[] = {{"M/d/yyyy", '/', "12/24/1983", " 12 / 24 / 83 "},
                        {"dd.MM.yyyy", '.', "24.12.1983", "24.12.83"},
                        {"yyyy-MM-dd", '-', "1983-12-24", "83-12-24"},
                        {"dd/MM/yy", '/', "24/12/83", "24/12/1983"}};
  for (const Case& c : cases) {
    Use(c.format, c.separator, '.');
    TDateTime christmasEve = EncodeDate(1983, 12, 24);
    EXPECT_EQ(DateToStr(christmasEve), c.text);
    EXPECT_EQ(StrToDate(c.text), christmasEve) << c.text;
    EXPECT_EQ(StrToDate(c.alternative), christmasEve) << c.alternative;
  }
  Use("M/d/yyyy", '/', '.');
  // The separator must be the one in the settings, so the text with dots fails here. Trailing
  // characters, a five-digit year and a missing first part fail as well.
  for (const char* bad : {"", "12/32/1983", "2/29/2001", "12.24.1983", "12/24/1983x", "a/b/c",
                          "12/24/19833", "/12/24"}) {
    try {
      StrToDate(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid date");
    }
  }
  TDateTime value = 0;
  ASSERT_TRUE(TryStrToDate("3/4", value));  // day and month: this year
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  // With the month first, "3/4" is 4 March: 3 * 100 + 4 = 304.
  EXPECT_EQ(m * 100 + d, 304);
  int thisYear = 0;
  DecodeDate(Date(), thisYear, m, d);
  EXPECT_EQ(y, thisYear);

  EXPECT_EQ(DateTimeToStr(EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0)), "2/3/2001 04:05:06");
  EXPECT_EQ(StrToDateTime("2/3/2001 4:05"), EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 0, 0));
  // Quoted text is copied as it is, and mm after h means minutes. A time alone lies on day 0,
  // which gives the year 1899.
  EXPECT_EQ(FormatDateTime("yyyy\"y\" h:mm:ss.zzz", EncodeTime(7, 8, 9, 10)), "1899y 7:08:09.010");
}

TEST_F(FormatsTest, NumberTexts) {
  Use("M/d/yyyy", '/', '.');
  struct Case {
    double value;
    const char* text;
  };
  // Texts carry at most 15 significant digits: 123456789012345 just fits, while one digit more is
  // rounded and moves to the exponent form. Small values change form too, between 0.00001 and
  // 1.5E-7.
  const Case cases[] = {{0, "0"},
                        {1.5, "1.5"},
                        {-2, "-2"},
                        {0.1, "0.1"},
                        {1e20, "1E20"},
                        {1.5e-7, "1.5E-7"},
                        {0.00001, "0.00001"},
                        {123456789012345.0, "123456789012345"},
                        {1234567890123456.0, "1.23456789012346E15"},
                        {2.0 / 3, "0.666666666666667"}};
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text);
  // The double nearest to 1.005 lies slightly below it, so it rounds down; 2.5 is an exact tie and
  // goes to the even digit.
  EXPECT_EQ(FloatToStrFixed(1.005, 2), "1.00");
  EXPECT_EQ(FloatToStrFixed(2.5, 0), "2");

  Use("dd.MM.yyyy", '.', ',');
  EXPECT_EQ(FloatToStr(-1234.5), "-1234,5");
  double v = 0;
  EXPECT_TRUE(TextToFloat(" 1234,5 ", v));
  EXPECT_EQ(v, 1234.5);
  EXPECT_TRUE(TextToFloat("+2,5e3", v));
  EXPECT_EQ(v, 2500);
  // With a decimal comma the point is no longer accepted. Blanks may surround a number but not
  // split the sign from the digits.
  for (const char* bad : {"1.5", "1,2,3", "", ",", "1e", "12a", "- 1"})
    EXPECT_FALSE(TextToFloat(bad, v)) << bad;
  EXPECT_THROW(StrToFloat("x"), EConvertError);

  int32_t n = 0;
  EXPECT_TRUE(TryStrToInt(" -2147483648 ", n));
  EXPECT_EQ(n, INT32_MIN);
  // One above the largest 32-bit value: refused instead of wrapping to a negative number.
  EXPECT_FALSE(TryStrToInt("2147483648", n));
  try {
    StrToInt("12x");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
  }
  // Arguments are passed as texts, even for %d, and %% gives a single percent sign.
  EXPECT_EQ(FormatText("Field '%s' of %d%%", {"a", "5"}), "Field 'a' of 5%");
}

}  // namespace
}  // namespace vorel::test
