// The language-driver table and the conversions of every page it names.
#include "platform/language_drivers.h"

#include <gtest/gtest.h>

#include "platform/codepage_text.h"

namespace vorel::platform {
namespace {

TEST(LanguageDriverTest, EveryDriverNamesAPageThatConverts) {
  const uint16_t pages[] = {437, 620, 737, 850, 852,  857,  861,  865,  866,  874,  895,
                            932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256};
  for (const uint16_t page : pages) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(IsKnownCodePage(page));
    const uint8_t driver = LanguageDriverOfCodePage(page);
    ASSERT_NE(driver, 0);
    EXPECT_EQ(CodePageOfLanguageDriver(driver), page);
  }
  int known = 0;
  for (int driver = 1; driver < 256; ++driver) {
    const uint16_t page = CodePageOfLanguageDriver(static_cast<uint8_t>(driver));
    if (page == 0) continue;
    ++known;
    EXPECT_TRUE(IsKnownCodePage(page)) << driver;
  }
  EXPECT_EQ(known, 62);
  // Drivers of the wild tables and of the issue: 852, 1250, Mazovia, and the Macintosh and
  // Baltic ids (and 0xF0, which no table names) that stay unknown.
  EXPECT_EQ(CodePageOfLanguageDriver(0x64), 852);
  EXPECT_EQ(CodePageOfLanguageDriver(0xC8), 1250);
  EXPECT_EQ(CodePageOfLanguageDriver(0x69), 620);
  EXPECT_EQ(CodePageOfLanguageDriver(0x4F), 950);
  for (const uint8_t unknown : {0x00, 0x04, 0x96, 0xCC, 0xF0}) {
    EXPECT_EQ(CodePageOfLanguageDriver(unknown), 0) << int{unknown};
  }
  EXPECT_EQ(LanguageDriverOfCodePage(1252), 0x03);
  EXPECT_EQ(LanguageDriverOfCodePage(866), 0x65);
  EXPECT_EQ(LanguageDriverOfCodePage(1251), 0xC9);
  EXPECT_EQ(LanguageDriverOfCodePage(65001), 0);
}

TEST(CodePageTextTest, PagesDecodeAndEncodeTheirText) {
  const struct {
    uint16_t page;
    std::string stored, utf8;
  } cases[] = {
      {1251, "\xD1\xE5\xF0\xE3\xE5\xE9", "Сергей"},
      {866, "\x90\xE3\xE1\xE1\xAA\xA8\xA9", "Русский"},
      {852, "\xA5\xA9\x88", "ąęł"},
      {1250, "\xB9\xEA\xB3", "ąęł"},
      {620, "\x86\x91\x92\x9E", "ąęłś"},        // Mazovia
      {895, "\x87\x9F\x80", "čťČ"},             // Kamenicky
      {950, "\xA4\xA4\xA4\xE5 AB", "中文 AB"},  // Big5
      {932, "\x93\xFA\x96\x7B\xB1", "日本ｱ"},   // Shift-JIS with a half-width katakana
      {936, "\xD6\xD0\xCE\xC4", "中文"},
      {949, "\xC7\xD1\xB1\xDB", "한글"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(CodePageToUtf8(c.stored, c.page), c.utf8);
    EXPECT_EQ(StrictCodePageToUtf8(c.stored, c.page), c.utf8);
    EXPECT_EQ(Utf8ToCodePage(c.utf8, c.page), c.stored);
  }
}

TEST(CodePageTextTest, WhatDoesNotConvertIsToldNotReplaced) {
  // 0x81 has no character in 1252: kept as U+0081 by the lenient decoder, refused by the strict.
  EXPECT_EQ(CodePageToUtf8("a\x81", 1252), "a\xC2\x81");
  EXPECT_EQ(StrictCodePageToUtf8("a\x81", 1252), std::nullopt);
  // A Big5 lead byte without its trail byte.
  EXPECT_EQ(StrictCodePageToUtf8("\xA4", 950), std::nullopt);
  EXPECT_EQ(CodePageToUtf8("x\xA4", 950), "x\xC2\xA4");
  // A character the page lacks, and malformed UTF-8.
  EXPECT_EQ(Utf8ToCodePage("Ж", 1252), std::nullopt);
  EXPECT_EQ(Utf8ToCodePage("Ж€", 874), std::nullopt);
  EXPECT_EQ(Utf8ToCodePage("\xC3", 950), std::nullopt);
  EXPECT_EQ(Utf8ToCodePage("a", 9999), std::nullopt);
}

}  // namespace
}  // namespace vorel::platform
