// Expression texts against one record: result type, width, decimals and value, and the errors
// an evaluation reports while it goes on.
#include "expressions/vrndxlow.h"
#include "tests/expressions/expr_fixture.h"
#include "tests/support/user_locale.h"

namespace vorel::test {
namespace {

// One text with everything it must yield. The code stays zero unless the row names an error that
// evaluation reports while still giving a value: 5 / 0 compiles, leaves 358 and results in 1e+250.
struct Case {
  const char* text;
  char type;
  uint16_t width;
  uint8_t decimals;
  const char* value;
  uint16_t code = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.text;
}

class ExpressionCaseTest : public ExprTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ExpressionCaseTest, CompilesAndEvaluates) {
  const Case& c = GetParam();
  const Outcome outcome = Compute(c.text);
  // A refused text has no type or value, so the remaining checks would only add noise.
  ASSERT_TRUE(outcome.compiled) << outcome.message;
  EXPECT_EQ(outcome.type, c.type);
  EXPECT_EQ(outcome.width, c.width);
  EXPECT_EQ(outcome.decimals, c.decimals);
  EXPECT_EQ(outcome.value, c.value);
  EXPECT_EQ(outcome.code, c.code) << outcome.message;
}

// Fields of the record: NAME "ABCDE     ", PRICE 12.50, YR 1998, BORN 1998-12-31, OK .T.
const Case NumericCases[] = {
    {"1E3", 'N', 13, 2, "1000"},
    {"2^3^2", 'N', 13, 2, "64"},
    {"2**3", 'N', 13, 2, "8"},
    {"-2^2", 'N', 13, 2, "4"},
    {"7 - 2 * 3", 'N', 13, 2, "1"},
    {"5 / 0", 'N', 13, 2, "1e+250", 358},
    {"MOD(-7, 3)", 'N', 13, 2, "-1"},
    {"MOD(7, 0)", 'N', 13, 2, "0", 358},
    {"MOD(-2147483648, -1)", 'N', 13, 2, "0"},
    {"INT(-7.89)", 'N', 13, 2, "-7"},
    {"INT(3E9)", 'N', 13, 2, "3e+09"},
    {"ROUND(-7.89, 0)", 'N', 13, 2, "-7"},
    {"ROUND(2.567, 2)", 'N', 13, 2, "2.56"},
    {"ROUND(-2.567, 2)", 'N', 13, 2, "-2.56"},
    {"ROUND(1.005, 2)", 'N', 13, 2, "1"},
    {"ROUND(1E300, 5)", 'N', 13, 2, "1e+300"},
    {"ABS(-3)", 'N', 13, 2, "3"},
    {"VAL('  12.5  ')", 'N', 13, 2, "12.5"},
    {"VAL('')", 'N', 13, 2, "0"},
    {"VAL('-3E2x')", 'N', 13, 2, "-300"},
    {"VAL('12345678901234567890123')", 'N', 13, 2, "1.2345678901234568e+22"},
    {"LEN(NAME)", 'N', 10, 2, "10"},
    {"AT('C', 'ABC')", 'N', 13, 2, "3"},
    {"AT('', 'ABC')", 'N', 13, 2, "0"},
    {"ASC('A')", 'N', 13, 2, "65"},
    {"ASC('')", 'N', 13, 2, "0"},
    {"MAX(3, 4) + MIN(3, 4)", 'N', 13, 2, "7"},
    {"PRICE", 'N', 10, 2, "12.5"},
    {"PRICE * 2", 'N', 13, 2, "25"},
    {"YR", 'N', 4, 0, "1998"},
    {"people->YR", 'N', 4, 0, "1998"},
    {"RECNO()", 'N', 13, 2, "1"},
    {"-YR", 'N', 4, 0, "-1998"},
    {"+YR", 'N', 4, 0, "1998"},
    {"-"
     "-"
     "-3",
     'N', 13, 2, "-3"},
};

// The minus operator joins two texts and moves the trailing blanks of the first to the end. CHR
// keeps the low byte, so 321 becomes 65, the letter A. STR without a width uses 10 characters and
// no decimals, and it fills the field with stars when the number does not fit: 1 with 5 decimals
// needs 7 characters, not 3. In SOUNDEX the H of ASHCRAFT separates S and C, so both are coded and
// the result is A226.
const Case TextCases[] = {
    {"NAME", 'C', 10, 0, "ABCDE     "},
    {"name", 'C', 10, 0, "ABCDE     "},
    {"UPPER(NAME)", 'C', 10, 0, "ABCDE     "},
    {"LEFT(NAME, 5)", 'C', 0, 0, "ABCDE"},
    {"NAME + 'X'", 'C', 0, 0, "ABCDE     X"},
    {"NAME - 'X'", 'C', 0, 0, "ABCDEX     "},
    {"'ab   ' - 'cd'", 'C', 0, 0, "abcd   "},
    {"'   ' - 'x'", 'C', 0, 0, "x   "},
    {"CHR(65.9)", 'C', 0, 0, "A"},
    {"CHR(321)", 'C', 0, 0, "A"},
    {"CHR(0)", 'C', 0, 0, ""},
    {"LEFT('ABC', 5)", 'C', 0, 0, "ABC"},
    {"LEFT('ABC', 0)", 'C', 0, 0, ""},
    {"LEFT('ABC', -1)", 'C', 0, 0, ""},
    {"RIGHT('ABC', 2)", 'C', 0, 0, "BC"},
    {"RIGHT('ABC', -2)", 'C', 0, 0, ""},
    {"SUBSTR('ABCDEF', 0, 2)", 'C', 0, 0, "AB"},
    {"SUBSTR('ABC', 4, 1)", 'C', 0, 0, ""},
    {"SUBSTR('ABC', 2, -1)", 'C', 0, 0, ""},
    {"SUBSTR('ABCDEF', 3, 99)", 'C', 0, 0, "CDEF"},
    {"STUFF('ABCDEF', 2, 3, 'xy')", 'C', 0, 0, "AxyEF"},
    {"STUFF('ABC', 9, 0, 'Z')", 'C', 0, 0, "ABCZ"},
    {"STUFF('ABC', 0, 2, 'Z')", 'C', 0, 0, "ZABC"},
    {"STUFF('ABCDEF', 5, 9, '')", 'C', 0, 0, "ABCD"},
    {"STR(3.14159)", 'C', 0, 0, "         3"},
    {"STR(3.14159, 6, 2)", 'C', 0, 0, "  3.14"},
    {"STR(123456, 3)", 'C', 0, 0, "***"},
    {"STR(-12, 4)", 'C', 0, 0, " -12"},
    {"STR(-0.001, 5, 2)", 'C', 0, 0, " 0.00"},
    {"STR(1, 0)", 'C', 0, 0, ""},
    {"STR(1, 3, 5)", 'C', 0, 0, "***"},
    {"STR(1, 5, 2147483647)", 'C', 0, 0, "*****"},
    {"STR(5 / 0)", 'C', 0, 0, "**********", 358},
    {"STR(YR, 4)", 'C', 0, 0, "1998"},
    {"SOUNDEX('Robert')", 'C', 0, 0, "R163"},
    {"SOUNDEX('Rupert')", 'C', 0, 0, "R163"},
    {"SOUNDEX('ASHCRAFT')", 'C', 0, 0, "A226"},
    {"SOUNDEX('SMYTHE')", 'C', 0, 0, "S530"},
    {"SOUNDEX('')", 'C', 0, 0, "0000"},
    {"IIF(.T., 'A', 'B')", 'C', 0, 0, "A"},
    {"IIF(OK, 'yes', 'no')", 'C', 0, 0, "yes"},
    {"REPLICATE('ab', 3)", 'C', 0, 0, "ababab"},
    {"REPLICATE('', 1E9)", 'C', 0, 0, ""},
    {"SPACE(-1)", 'C', 0, 0, ""},
    {"LOWER('ABC')", 'C', 0, 0, "abc"},
    {"LTRIM('  a ')", 'C', 0, 0, "a "},
    {"TRIM(' a  ')", 'C', 0, 0, " a"},
    {"RTRIM(NAME) + '|'", 'C', 0, 0, "ABCDE|"},
    {"DATE", 'C', 8, 0, "datefld "},
    {"DTOS(BORN)", 'C', 8, 0, "19981231"},
    {"DTOC(BORN)", 'C', 0, 0, "12/31/98"},
    {"CDOW(CTOD('01/01/2000'))", 'C', 0, 0, "Saturday "},
    {"DTOS(CTOD(''))", 'C', 0, 0, "        "},
};

// A single = asks whether the left text starts with the right one, so NAME = 'AB' holds and 'AB' =
// NAME does not. It is not the opposite of <>, which is true for the first pair as well. Both
// sides of .AND. are evaluated: .F. .AND. 1/0 > 1 still reports 358. The blank date ranks after
// today, as CTOD('') > DATE() shows.
const Case LogicalCases[] = {
    {"NAME = 'AB'", 'L', 1, 0, "T"},
    {"NAME == 'AB'", 'L', 1, 0, "F"},
    {"NAME <> 'AB'", 'L', 1, 0, "T"},
    {"NAME # 'AB'", 'L', 1, 0, "T"},
    {"'AB' = NAME", 'L', 1, 0, "F"},
    {"NAME = ''", 'L', 1, 0, "F"},
    {"'B' $ 'ABC'", 'L', 1, 0, "T"},
    {"'' $ 'ABC'", 'L', 1, 0, "F"},
    {"'ab' < 'abc'", 'L', 1, 0, "T"},
    {"CHR(200) > 'z'", 'L', 1, 0, "T"},
    {"'b' >= 'a' .AND. 'a' <= 'a'", 'L', 1, 0, "T"},
    {"DELETED()", 'L', 1, 0, "F"},
    {"OK", 'L', 1, 0, "T"},
    {".F. .AND. 1/0 > 1", 'L', 1, 0, "F", 358},
    {".T. .OR. .F.", 'L', 1, 0, "T"},
    {"YR > 1 .AND. PRICE < 20", 'L', 1, 0, "T"},
    {".NOT. (YR > 5)", 'L', 1, 0, "F"},
    {".NOT. OK = .F.", 'L', 1, 0, "T"},
    {"OK = NAME == NAME", 'L', 1, 0, "T"},
    {"OK <> .F.", 'L', 1, 0, "T"},
    {"BORN = CTOD('12/31/98')", 'L', 1, 0, "T"},
    {"CTOD('') = CTOD('')", 'L', 1, 0, "T"},
    {"CTOD('') > DATE()", 'L', 1, 0, "T"},
    {"BORN < DATE() .AND. BORN <> CTOD('')", 'L', 1, 0, "T"},
};

const Case DateCases[] = {
    {"CTOD('01/01/2000') + 31", 'D', 8, 0, "20000201"},
    {"31 + CTOD('01/01/2000')", 'D', 8, 0, "20000201"},
    {"CTOD('03/01/2000') - 1", 'D', 8, 0, "20000229"},
    {"BORN", 'D', 8, 0, "19981231"},
    {"CTOD('13/45/99')", 'D', 8, 0, "        "},
    {"MIN(CTOD('01/02/99'), CTOD('01/01/99'))", 'D', 8, 0, "19990101"},
    {"MAX(BORN, CTOD('01/01/99'))", 'D', 8, 0, "19990101"},
    {"BORN - CTOD('12/30/1998')", 'N', 13, 2, "1"},
    {"YEAR(BORN)", 'N', 8, 2, "1998"},
    {"MONTH(BORN) * 100 + DAY(BORN)", 'N', 8, 2, "1231"},
    {"DOW(CTOD('01/01/2000'))", 'N', 13, 2, "7"},
    {"YEAR(CTOD(''))", 'N', 13, 2, "0"},
};

// The four tables share one suite, so each needs its own prefix. Among the numeric rows, powers
// group from the left, so 2^3^2 is 8^2 = 64, and a leading minus binds before the power, so -2^2
// is 4. ROUND cuts toward zero: 2.567 to two decimals is 2.56.
INSTANTIATE_TEST_SUITE_P(Numeric, ExpressionCaseTest, ::testing::ValuesIn(NumericCases));
INSTANTIATE_TEST_SUITE_P(Text, ExpressionCaseTest, ::testing::ValuesIn(TextCases));
INSTANTIATE_TEST_SUITE_P(Logical, ExpressionCaseTest, ::testing::ValuesIn(LogicalCases));
INSTANTIATE_TEST_SUITE_P(Date, ExpressionCaseTest, ::testing::ValuesIn(DateCases));

// Beyond the classic language: date literals, EMPTY() and FOUND().
const Case AdditionCases[] = {
    {"{^2002-05-27}", 'D', 8, 0, "20020527"},
    {"{^2002/5/7}", 'D', 8, 0, "20020507"},
    {"{ ^2000-02-29 }", 'D', 8, 0, "20000229"},
    {"{12/31/98}", 'D', 8, 0, "19981231"},  // the display form of the date settings
    {"{}", 'D', 8, 0, "        "},
    {"BORN = {^1998-12-31}", 'L', 1, 0, "T"},
    {"{^2000-03-01} - {^2000-02-01}", 'N', 13, 2, "29"},
    {"{^2000-01-31} + 1", 'D', 8, 0, "20000201"},
    {"DTOS({^1999-01-02})", 'C', 0, 0, "19990102"},
    {"EMPTY('')", 'L', 1, 0, "T"},
    {"EMPTY('   ')", 'L', 1, 0, "T"},
    {"EMPTY(NAME)", 'L', 1, 0, "F"},
    {"EMPTY(SPACE(3) + 'x')", 'L', 1, 0, "F"},
    {"EMPTY(0)", 'L', 1, 0, "T"},
    {"EMPTY(PRICE)", 'L', 1, 0, "F"},
    {"EMPTY({})", 'L', 1, 0, "T"},
    {"EMPTY(CTOD('') + 3)", 'L', 1, 0, "T"},
    {"EMPTY(BORN)", 'L', 1, 0, "F"},
    {"EMPTY(.F.)", 'L', 1, 0, "T"},
    {"EMPT(OK)", 'L', 1, 0, "F"},
    {".NOT. EMPTY(NAME) .AND. YR > 0", 'L', 1, 0, "T"},
    {"FOUND()", 'L', 1, 0, "F"},  // no index layer, no search
};

INSTANTIATE_TEST_SUITE_P(Additions, ExpressionCaseTest, ::testing::ValuesIn(AdditionCases));

// FOUND() reads the found flag the index layer publishes, at each evaluation.
TEST_F(ExprTest, FoundReadsTheIndexLayersFoundFlag) {
  bool found = true;
  IndexHooks.FoundFlag = &found;
  CompiledExpr* expr = AssignExpr("FOUND()");
  ASSERT_NE(expr, nullptr) << LastErrorMsg;
  EXPECT_EQ(DescribeValue(*expr, Evaluate(expr)), "T");
  found = false;
  EXPECT_EQ(DescribeValue(*expr, Evaluate(expr)), "F");
  FreeExpr(expr);
  IndexHooks.FoundFlag = nullptr;
}

// Four digits as every other xBase computes it, so that a condition or an index key on YEAR()
// means the same whatever CenturyOn says.
TEST_F(ExprTest, YearIsTheFullYearWhateverCenturyOn) {
  for (const uint8_t century : {uint8_t{1}, uint8_t{0}}) {
    CenturyOn = century;
    EXPECT_EQ(Compute("YEAR(CTOD('12/31/1998'))").value, "1998");
    EXPECT_EQ(Compute("YEAR(BORN) > 1980").value, "T");
  }
}

TEST_F(ExprTest, LongResultsAreCutAt255Bytes) {
  // Without the limit these lengths would be 2000, 1000, 300, 400 and 400.
  EXPECT_EQ(Compute("LEN(REPLICATE('ab', 1000))").value, "255");
  EXPECT_EQ(Compute("LEN(SPACE(1000))").value, "255");
  EXPECT_EQ(Compute("LEN(STR(1, 300))").value, "255");
  EXPECT_EQ(Compute("LEN(REPLICATE('x', 200) + REPLICATE('y', 200))").value, "255");
  EXPECT_EQ(Compute("LEN(REPLICATE('x', 200) - REPLICATE('y', 200))").value, "255");
  const Outcome big = Compute("STUFF(REPLICATE('x', 200), 1, 0, REPLICATE('y', 200))");
  EXPECT_EQ(big.value.size(), 255u);
  // The inserted 200 y come first and are kept whole; of the 200 x only 55 still fit.
  EXPECT_EQ(big.value.substr(0, 200), std::string(200, 'y'));
}

TEST_F(ExprTest, RoundWithAHugeDecimalCountStaysFinite) {
  // Ten to the power of 1E9 is beyond a double, so a scale factor taken straight from the argument
  // would be infinite and the result not a number.
  const Outcome outcome = Compute("ROUND(0.5, 1E9)");
  ASSERT_TRUE(outcome.compiled);
  EXPECT_NEAR(std::stod(outcome.value), 0.5, 1e-9);
}

TEST_F(ExprTest, NumberTextsIgnoreTheCLocale) {
  for (const char* name : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    UserLocale locale(dir_.Path() / "locales", name);
    // Without this check a missing locale could let the test pass under the default one.
    ASSERT_TRUE(locale.Active());
    // German uses a comma as decimal mark; a routine that obeyed the C locale would print 3,14 or
    // stop reading 12.5 at the point.
    EXPECT_EQ(Compute("STR(3.14159, 6, 2) + STR(VAL('12.5') * 2, 5, 1)").value, "  3.14 25.0");
    EXPECT_EQ(Compute("PRICE * 2").value, "25");
    EXPECT_EQ(Compute("1.5 * 2").value, "3");
    BcdKey key;
    NumberToBcdKey(key, 2, 123.45);
    // These five bits hold the digit count: 123.45 has five digits, and a misread decimal mark
    // would change that.
    EXPECT_EQ((key[1] >> 2) & 0x1F, 5);
  }
}

}  // namespace
}  // namespace vorel::test
