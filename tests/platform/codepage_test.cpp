/*
 * Checks the translation between the ANSI and OEM code pages, the case of letters, and the
 * conversion to and from UTF-8, mostly one byte at a time. The selected pair of pages is state
 * shared by the whole process: a test picks it with SelectCodePages, or through the locale
 * variables and InitCodePages, and the conversions that follow depend on it. The fixture selects
 * 1252 and 437 again after each test, so a test that switches to the Cyrillic pages does not
 * affect the next one.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "tests/platform/env_guard.h"

namespace vorel::platform {
namespace {

char B(int byte) {
  return static_cast<char>(byte);
}
// Goes through unsigned char because plain char may be signed: 0xE9 would then widen to -23 and
// never equal the 0xE9 of a table.
int U(char c) {
  return static_cast<unsigned char>(c);
}

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { SelectCodePages(1252, 437); }
};

TEST_F(CodePageTest, WesternPagesTranslateBetweenAnsiAndOem) {
  SelectCodePages(1252, 437);
  EXPECT_EQ(AnsiCodePage(), 1252);
  EXPECT_EQ(OemCodePage(), 437);
  const struct {
    int ansi, oem;
  } pairs[] = {{0xE9, 0x82} /* é */, {0xC4, 0x8E} /* Ä */, {0xFC, 0x81} /* ü */,
               {0xF1, 0xA4} /* ñ */, {0xDF, 0xE1} /* ß */, {0x41, 0x41}};
  for (const auto& p : pairs) {
    EXPECT_EQ(U(AnsiToOemChar(B(p.ansi))), p.oem) << p.ansi;
    EXPECT_EQ(U(OemToAnsiChar(B(p.oem))), p.ansi) << p.oem;
  }
  // No character at all (0x81 of 1252) or none in the other page (the euro sign): unchanged.
  EXPECT_EQ(U(AnsiToOemChar(B(0x81))), 0x81);
  EXPECT_EQ(U(AnsiToOemChar(B(0x80))), 0x80);

  std::string buffer = "M\xFCller \xE9t\xE9";
  AnsiToOemBuffer(buffer.data(), buffer.size());
  EXPECT_EQ(buffer, "M\x81ller \x82t\x82");
  OemToAnsiBuffer(buffer.data(), buffer.size());
  EXPECT_EQ(buffer, "M\xFCller \xE9t\xE9");
}

TEST_F(CodePageTest, EveryCharacterSharedByBothPagesSurvivesTheRoundTrip) {
  for (auto [ansi, oem] : {std::pair{1252, 437}, std::pair{1251, 866}}) {
    SelectCodePages(static_cast<uint16_t>(ansi), static_cast<uint16_t>(oem));
    int shared = 0;
    for (int byte = 0; byte < 256; ++byte) {
      const char there = AnsiToOemChar(B(byte));
      // An unchanged high byte is taken to have no counterpart, so a character with the same code
      // in both pages is skipped too and not counted as shared.
      if (U(there) == byte && byte >= 0x80) continue;  // no counterpart
      EXPECT_EQ(U(OemToAnsiChar(there)), byte) << ansi << " byte " << byte;
      ++shared;
    }
    // The 128 ASCII bytes are counted in either case, so the floors demand at least 43 shared high
    // characters for 1252/437 and 63 for 1251/866. Without them a table that translated nothing
    // would pass.
    EXPECT_GT(shared, ansi == 1251 ? 190 : 170);
  }
}

TEST_F(CodePageTest, CyrillicPagesUnderARussianLocale) {
  test::EnvGuard env;
  env.SetLocale(nullptr, nullptr, nullptr, "ru_RU.UTF-8");
  // The pages follow the environment only when this is called, so it has to come after SetLocale,
  // here and again for the German locale below.
  InitCodePages();
  EXPECT_EQ(AnsiCodePage(), 1251);
  EXPECT_EQ(OemCodePage(), 866);
  EXPECT_EQ(U(AnsiToOemChar(B(0xC0))), 0x80);  // А
  EXPECT_EQ(U(AnsiToOemChar(B(0xFF))), 0xEF);  // я
  EXPECT_EQ(U(AnsiToOemChar(B(0xA8))), 0xF0);  // Ё
  EXPECT_EQ(U(OemToAnsiChar(B(0xF1))), 0xB8);  // ё
  // The distance between the cases is not constant: 0x20 for я, 0x10 for ё and 0x0F for ґ, so
  // clearing one bit would not do.
  EXPECT_EQ(U(AnsiUpperChar(B(0xFF))), 0xDF);  // я -> Я
  EXPECT_EQ(U(AnsiUpperChar(B(0xB8))), 0xA8);  // ё -> Ё
  EXPECT_EQ(U(AnsiUpperChar(B(0xB4))), 0xA5);  // ґ -> Ґ
  EXPECT_EQ(U(AnsiLowerChar(B(0xC0))), 0xE0);
  EXPECT_TRUE(IsAnsiAlpha(B(0xC0)));
  EXPECT_EQ(AnsiToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");

  env.SetLocale(nullptr, nullptr, nullptr, "de_DE.UTF-8");
  InitCodePages();
  EXPECT_EQ(AnsiCodePage(), 1252);
  EXPECT_EQ(OemCodePage(), 437);
}

TEST_F(CodePageTest, UnknownPagesLeaveTheSelectionAlone) {
  SelectCodePages(1251, 866);
  // 437 is a known page, but the pair is taken or refused as a whole: the OEM page stays 866 as
  // well.
  SelectCodePages(9999, 437);
  EXPECT_EQ(AnsiCodePage(), 1251);
  EXPECT_EQ(OemCodePage(), 866);
}

TEST_F(CodePageTest, CaseAndLettersOfTheWesternPage) {
  SelectCodePages(1252, 437);
  // ß, µ and ª count as letters although both case calls return them unchanged, so alpha cannot be
  // derived from a difference between upper and lower.
  const struct {
    int c, upper, lower;
    bool alpha;
  } cases[] = {
      {'a', 'A', 'a', true},     {'Z', 'Z', 'z', true},     {'1', '1', '1', false},
      {0xE9, 0xC9, 0xE9, true},  {0xC9, 0xC9, 0xE9, true},  {0xFF, 0x9F, 0xFF, true},   // ÿ Ÿ
      {0x9A, 0x8A, 0x9A, true},  {0xDF, 0xDF, 0xDF, true},  {0xB5, 0xB5, 0xB5, true},   // š ß µ
      {0xAA, 0xAA, 0xAA, true},  {0xD7, 0xD7, 0xD7, false}, {0x81, 0x81, 0x81, false},  // ª × -
      {0x80, 0x80, 0x80, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(U(AnsiUpperChar(B(c.c))), c.upper) << c.c;
    EXPECT_EQ(U(AnsiLowerChar(B(c.c))), c.lower) << c.c;
    EXPECT_EQ(IsAnsiAlpha(B(c.c)), c.alpha) << c.c;
  }
  EXPECT_EQ(AnsiUpperString("m\xFCller-1\xE9"), "M\xDCLLER-1\xC9");
  EXPECT_EQ(AnsiLowerString("M\xDCLLER"), "m\xFCller");
}

TEST_F(CodePageTest, Utf8BoundaryKeepsEveryAnsiByte) {
  for (auto [ansi, oem] : {std::pair{1252, 437}, std::pair{1251, 866}}) {
    SelectCodePages(static_cast<uint16_t>(ansi), static_cast<uint16_t>(oem));
    std::string all;
    // Byte 0 is left out; the other 255 values include those to which 1252 assigns no character.
    for (int byte = 1; byte < 256; ++byte) all += B(byte);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all) << ansi;
  }
  SelectCodePages(1252, 437);
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "café €");
  // A byte without a character becomes the control code of the same number, U+0081, which is C2 81
  // in UTF-8. That is how such bytes survive the round trip above.
  EXPECT_EQ(AnsiToUtf8("\x81"), "\xC2\x81");
  EXPECT_EQ(Utf8ToAnsi("café €"), "caf\xE9 \x80");
  EXPECT_EQ(OemToUtf8("\xC9\xCD\x82"), "╔═é");
}

TEST_F(CodePageTest, Utf8WithoutAnAnsiFormBecomesQuestionMarks) {
  SelectCodePages(1252, 437);
  const struct {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"中文", "??"},
      {"\xFF", "?"},                 // never valid
      {"\xC0\xAF", "??"},            // overlong "/"
      {"\xED\xA0\x80", "???"},       // surrogate
      {"a\xE2\x82", "a??"},          // cut short
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x80", "?"},     // a valid character outside the page
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

}  // namespace
}  // namespace vorel::platform
