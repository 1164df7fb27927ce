// The engine's number texts do not depend on the C library's locale, which programs set from the
// user's environment (setlocale(LC_ALL, "")).
#include <gtest/gtest.h>

#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/user_locale.h"

namespace vorel::test {
namespace {

class NumberLocaleTest : public RuntimeTest {};

TEST_F(NumberLocaleTest, NumberTextsFollowTheEngineNotTheCLibrary) {
  for (const char* name : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    UserLocale locale(dir_.Path() / "locales", name);
    ASSERT_TRUE(locale.Active());
    DecimalPoint = '.';
    EXPECT_EQ(StrNum(12.5, 8, 2), "   12.50");
    EXPECT_EQ(StrNum(0.125, 0, 2), "0.13");  // halves away from zero on the exact value
    EXPECT_EQ(StrNum(-2.5, 0, 0), "-3");
    EXPECT_EQ(StoredNumberText(1234.5678, 3), "1234.568");
    DecimalPoint = ',';
    EXPECT_EQ(StrNum(12.5, 0, 2), "12,50");
    EXPECT_EQ(StoredNumberText(12.5, 2), "12.50");
  }
}

}  // namespace
}  // namespace vorel::test
