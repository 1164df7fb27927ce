// Stored numbers and dates do not depend on the C library's locale, which programs set from the
// user's environment (setlocale(LC_ALL, "")).
#include <gtest/gtest.h>

#include <string>

#include "runtime/timedate.h"
#include "tests/support/user_locale.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

class NumberLocaleTest : public TableTest {};

TEST_F(NumberLocaleTest, StoredNumbersAndDatesAreTheSameBytesUnderEveryLocale) {
  const struct {
    const char* locale;
    const char* decimalPoint;  // the C library's, to show the locale is really in force
  } locales[] = {{"C", "."}, {"en_US.UTF-8", "."}, {"de_DE.UTF-8", ","}};
  const std::vector<FieldSpec> fields = {
      {"AMOUNT", 'N', 10, 2}, {"COUNT", 'N', 8}, {"RATE", 'F', 12, 4}, {"DAY", 'D', 8}};
  for (const auto& l : locales) {
    SCOPED_TRACE(l.locale);
    UserLocale locale(dir_.Path() / "locales", l.locale);
    ASSERT_TRUE(locale.Active());
    EXPECT_EQ(locale.DecimalPoint(), l.decimalPoint);
    DateType = 0;
    CenturyOn = 1;
    CreateTable("values", fields);
    Use("values EXCLUSIVE");
    DoubleToReal48(12.5L, static_cast<uint8_t*>(FieldAddress(1)));
    SetTypedInt(2, -42);
    DoubleToReal48(-0.125L, static_cast<uint8_t*>(FieldAddress(3)));
    SetTypedText(4, "12/31/1899");
    Append();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    CloseAll();
    const std::string bytes = ReadResolved("values.dbf");
    EXPECT_EQ(bytes.substr(32 + 4 * 32 + 1, 1 + 10 + 8 + 12 + 8),
              "      12.50     -42     -0.1250" + std::string("18991231"));
    // And read back as the same values.
    Use("values EXCLUSIVE");
    GO(1);
    EXPECT_EQ(static_cast<double>(Real48ToDouble(static_cast<uint8_t*>(FieldAddress(1)))), 12.5);
    EXPECT_EQ(static_cast<double>(Real48ToDouble(static_cast<uint8_t*>(FieldAddress(3)))), -0.125);
    CloseAll();
  }
}

}  // namespace
}  // namespace vorel::test
