/*
 * Checks how the locale variables of the environment become a Windows language id and the date and
 * number formats. The tests change the variables through EnvGuard, and the lookups read them
 * afresh on each call, so a new setting counts at once. Formats is a separate copy for the whole
 * process, which ResetFormatsFromLocale rewrites.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include "tests/platform/env_guard.h"

namespace vorel::platform {
namespace {

TEST(LocaleTest, LanguageAndFormatsFromTheLocaleName) {
  // The id holds the language in its low ten bits and the variant above them: 0x0C07 is language
  // 7, variant 3. An unset variable, C and POSIX count as US English, while the unknown xx_YY gets
  // id 0 but still the US formats.
  const struct {
    const char* lang;
    uint16_t langId;
    const char* dateFormat;
    char dateSeparator, decimal, thousands;
  } cases[] = {
      {"en_US.UTF-8", 0x0409, "M/d/yyyy", '/', '.', ','},
      {nullptr, 0x0409, "M/d/yyyy", '/', '.', ','},
      {"C", 0x0409, "M/d/yyyy", '/', '.', ','},
      {"C.UTF-8", 0x0409, "M/d/yyyy", '/', '.', ','},
      {"POSIX", 0x0409, "M/d/yyyy", '/', '.', ','},
      {"en_GB.UTF-8", 0x0809, "dd/MM/yyyy", '/', '.', ','},
      {"en_CA", 0x1009, "dd/MM/yyyy", '/', '.', ','},
      {"en_AU.UTF-8", 0x0C09, "d/MM/yyyy", '/', '.', ','},
      {"de_DE.UTF-8", 0x0407, "dd.MM.yyyy", '.', ',', '.'},
      {"de_AT.UTF-8@euro", 0x0C07, "dd.MM.yyyy", '.', ',', '.'},
      {"de_CH.UTF-8", 0x0807, "dd.MM.yyyy", '.', '.', '\''},
      {"fr_FR.UTF-8", 0x040C, "dd/MM/yyyy", '/', ',', ' '},
      {"fr_CA.UTF-8", 0x0C0C, "yyyy-MM-dd", '-', ',', ' '},
      {"it_IT.UTF-8", 0x0410, "dd/MM/yyyy", '/', ',', '.'},
      {"es_ES.UTF-8", 0x0C0A, "dd/MM/yyyy", '/', ',', '.'},
      {"ru_RU.UTF-8", 0x0419, "dd.MM.yyyy", '.', ',', ' '},
      {"nl_NL.UTF-8", 0x0413, "d-M-yyyy", '-', ',', '.'},
      {"xx_YY", 0x0000, "M/d/yyyy", '/', '.', ','},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "(unset)");
    test::EnvGuard env;
    env.SetLocale(nullptr, nullptr, nullptr, c.lang);
    EXPECT_EQ(UserDefaultLangID(), c.langId);
    const FormatSettingsRecord formats = LocaleFormatSettings();
    EXPECT_EQ(formats.shortDateFormat, c.dateFormat);
    EXPECT_EQ(formats.dateSeparator, c.dateSeparator);
    EXPECT_EQ(formats.decimalSeparator, c.decimal);
    EXPECT_EQ(formats.thousandSeparator, c.thousands);
  }
}

TEST(LocaleTest, VariablesAreConsultedInPosixOrder) {
  // One guard serves all the changes below; it undoes them newest first, so the values from before
  // the test are the last to be put back.
  test::EnvGuard env;
  env.SetLocale("de_DE.UTF-8", "fr_FR.UTF-8", "it_IT.UTF-8", "en_GB.UTF-8");
  EXPECT_EQ(LocaleName(), "de_DE.UTF-8");
  // An empty LC_ALL counts as unset and the search moves on to the next variable.
  env.SetLocale("", "fr_FR.UTF-8", "it_IT.UTF-8", "en_GB.UTF-8");
  EXPECT_EQ(LocaleName(), "fr_FR.UTF-8");
  EXPECT_EQ(UserDefaultLangID(), Lang::Make(Lang::French, 1));
  env.SetLocale(nullptr, nullptr, "it_IT.UTF-8", "en_GB.UTF-8");
  EXPECT_EQ(LocaleName(), "it_IT.UTF-8");
  env.SetLocale(nullptr, nullptr, nullptr, "en_GB.UTF-8");
  EXPECT_EQ(LocaleName(), "en_GB.UTF-8");
  env.SetLocale(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(LocaleName(), "C");
}

TEST(LocaleTest, ResetFormatsRewritesTheProcessWideCopy) {
  // EnvGuard restores only the environment, so Formats is saved and put back by hand. The checks
  // in between use EXPECT, which does not leave the test early and skip that.
  const FormatSettingsRecord saved = Formats;
  test::EnvGuard env;
  env.SetLocale(nullptr, nullptr, nullptr, "de_DE.UTF-8");
  Formats.shortDateFormat = "changed";
  ResetFormatsFromLocale();
  EXPECT_EQ(Formats.shortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(Formats.decimalSeparator, ',');
  Formats = saved;
}

}  // namespace
}  // namespace vorel::platform
