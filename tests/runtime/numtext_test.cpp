// Number text in the engine's decimal notation.
#include <string>

#include "runtime/vrutils.h"
#include "runtime_fixture.h"

namespace vorel::test {
namespace {

// Checks both directions of number text: StrInt and StrNum write it, and ValInt16, CleanNumText
// and ValIntPart read what a user may have typed. They depend on the global DecimalPoint and
// ThousandsSeparator, so set-up selects the point notation for each test, and a test that switches
// to the comma does so after its point cases.
class NumberTextTest : public RuntimeTest {
 protected:
  void SetUp() override { UsePoint(); }
  static void UsePoint() {
    DecimalPoint = '.';
    ThousandsSeparator = ',';
  }
  static void UseComma() {
    DecimalPoint = ',';
    ThousandsSeparator = '.';
  }
};

TEST_F(NumberTextTest, FormatsIntegersRightAligned) {
  EXPECT_EQ(StrInt(42, 5), "   42");
  EXPECT_EQ(StrInt(-42, 5), "  -42");
  EXPECT_EQ(StrInt(123456, 3), "123456");  // never cut
  EXPECT_EQ(StrInt(0, 0), "0");
  EXPECT_EQ(StrInt(INT32_MIN, 1), "-2147483648");
}

struct NumCase {
  double x;
  int32_t width, decimals;
  const char* text;
};

TEST_F(NumberTextTest, FormatsFixedPointRoundingHalvesAwayFromZero) {
  // Rounding works on the exact binary value: 0.125 is a true half and goes up to 0.13, while
  // 1.005 and 9.995 are stored slightly below the half and go down. A negative value that rounds
  // to zero loses its sign, negative decimals count as none, and a result wider than its field is
  // not cut.
  const NumCase cases[] = {
      {3.14159, 8, 2, "    3.14"},
      {2.5, 4, 0, "   3"},
      {-2.5, 4, 0, "  -3"},
      {0.125, 0, 2, "0.13"},
      {-0.125, 0, 2, "-0.13"},
      {1.005, 0, 2, "1.00"},
      {9.995, 0, 2, "9.99"},
      {9.9951, 0, 2, "10.00"},
      {99.5, 2, 0, "100"},
      {-0.001, 6, 2, "  0.00"},
      {1e15, 0, 1, "1000000000000000.0"},
      {0.0, 5, 3, "0.000"},
      {123.0, 6, 0, "   123"},
      {1.5, 0, -1, "2"},
      {0.5, 0, 0, "1"},
      {1e-300, 0, 2, "0.00"},
  };
  for (const NumCase& c : cases)
    EXPECT_EQ(StrNum(c.x, c.width, c.decimals), c.text)
        << c.x << " width " << c.width << " decimals " << c.decimals;
}

TEST_F(NumberTextTest, WritesTheEnginesDecimalPoint) {
  UseComma();
  EXPECT_EQ(StrNum(1234.5, 8, 2), " 1234,50");
  EXPECT_EQ(StrNum(7.0, 3, 0), "  7");
}

struct IntCase {
  const char* text;
  int32_t value;
};

TEST_F(NumberTextTest, ReadsSixteenBitIntegers) {
  // Reading stops at the first character that cannot continue the number, so "5-3" gives 5 and
  // "--5" gives 0. Values beyond 16 bits are clamped, not wrapped: "99999" gives 32767.
  const IntCase cases[] = {
      {"+1,234", 1234}, {"99999", 32767}, {"-99999", -32768}, {"-5x", -5},
      {"", 0},          {"   12", 12},    {"$15", 15},        {"1 2", 1},
      {"abc", 0},       {"--5", 0},       {"5-3", 5},         {"  +$1,000,000", 32767},
      {"10", 10},       {"1.5", 1},
  };
  for (const IntCase& c : cases) EXPECT_EQ(ValInt16(c.text), c.value) << "'" << c.text << "'";
  UseComma();
  EXPECT_EQ(ValInt16("1.234"), 1234);
  EXPECT_EQ(ValInt16("1,5"), 1);
}

struct CleanCase {
  const char* text;
  const char* cleaned;
};

TEST_F(NumberTextTest, CleansTypedNumberText) {
  // In " $-.5" the blank and the currency sign go, the minus stays and a zero is put before the
  // point. The result need not be a valid number: "-" and "1.2.3" pass through.
  const CleanCase cases[] = {
      {" $-.5", "-0.5"},  {"+12.50", "12.50"}, {"1,234.5", "1234.5"}, {"- + -3", "-3"},
      {".25", "0.25"},    {"12.", "12"},       {"12 34", "12"},       {"3-4", "3"},
      {"", ""},           {"abc", ""},         {"$$7$", "7"},         {"-", "-"},
      {"1.2.3", "1.2.3"}, {"  - .5", "-0.5"},
  };
  for (const CleanCase& c : cases) {
    std::string s = c.text;
    CleanNumText(s);
    EXPECT_EQ(s, c.cleaned) << "'" << c.text << "'";
  }
  UseComma();
  const CleanCase commaCases[] = {{"1.234,5", "1234.5"}, {"-,5", "-0.5"}, {",5", "0.5"}};
  for (const CleanCase& c : commaCases) {
    std::string s = c.text;
    CleanNumText(s);
    EXPECT_EQ(s, c.cleaned) << "'" << c.text << "'";
  }
}

TEST_F(NumberTextTest, ReadsTheIntegerPart) {
  // The fraction is cut off, not rounded, and a value too large for 32 bits becomes INT32_MAX.
  EXPECT_EQ(ValIntPart(" $1,234.99"), 1234);
  EXPECT_EQ(ValIntPart("-.5"), 0);
  EXPECT_EQ(ValIntPart("-12.5"), -12);
  EXPECT_EQ(ValIntPart(""), 0);
  EXPECT_EQ(ValIntPart("99999999999"), INT32_MAX);
  UseComma();
  // The cleaned text carries "." as its point whatever the engine's point is.
  EXPECT_EQ(ValIntPart("1.234,56"), 1234);
}

}  // namespace
}  // namespace vorel::test
