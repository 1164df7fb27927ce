#pragma once
// Text of one code page, named by its number, to UTF-8 and back, whatever pages the ANSI/OEM
// pair in force names: a table's own page (from its language-driver byte) read by a program that
// speaks UTF-8. Single-byte pages convert through a table of their 256 characters; the
// double-byte pages and UTF-8 through codepage_text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorel::platform {

class PageText {
 public:
  // The conversions of page, built on first use and shared by every thread from then on;
  // nullptr for a page the system does not know.
  static const PageText* Of(uint16_t page);

  uint16_t Page() const { return page_; }
  // A byte without a character stands for the code point of its own value, as in AnsiToUtf8.
  std::string ToUtf8(std::string_view bytes) const;
  // nullopt when a byte has no character in the page (the bytes are not text of it).
  std::optional<std::string> StrictToUtf8(std::string_view bytes) const;
  // The page's bytes of utf8; false (out unspecified) when a character has no byte in the page or
  // the text is not UTF-8: a replacement would store another text than the one asked for.
  bool FromUtf8(std::string_view utf8, std::string& out) const;

  explicit PageText(uint16_t page) : page_(page) {}
  bool Load();

 private:
  // The conversions of page from the shared table, under its lock.
  static const PageText* Find(uint16_t page);

  uint16_t page_;
  // Double-byte pages and UTF-8 convert whole texts through codepage_text, not byte by byte.
  bool wholeText_ = false;
  bool asciiIdentity_ = false;       // bytes 0..127 are the characters U+0000..U+007F
  std::array<bool, 256> defined_{};  // the byte has a character of its own in the page
  std::array<char32_t, 256> characters_{};
  std::unordered_map<char32_t, unsigned char> bytes_;
};

}  // namespace vorel::platform
