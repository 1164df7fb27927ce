// Conversions between a table's code page and UTF-8. Single-byte pages go through their 256
// characters (PageText, built once per page); double-byte pages through glibc's iconv, one
// character at a time so that a broken sequence costs only its own byte.
#include "platform/codepage_text.h"

#include <errno.h>
#include <iconv.h>

#include "platform/codepage_internal.h"
#include "platform/page_text.h"

namespace vorel::platform {
namespace {

// Characters of the upper half that a DOS page changes against 437.
struct Override {
  uint8_t byte;
  char32_t character;
};

// Mazovia (Polish DOS, 620): 437 with the Polish letters in place of some accented ones.
constexpr Override MazoviaOverrides[] = {
    {0x86, 0x0105}, {0x8D, 0x0107}, {0x8F, 0x0104}, {0x90, 0x0118}, {0x91, 0x0119}, {0x92, 0x0142},
    {0x95, 0x0106}, {0x98, 0x015A}, {0x9C, 0x0141}, {0x9E, 0x015B}, {0xA0, 0x0179}, {0xA1, 0x017B},
    {0xA2, 0x00F3}, {0xA3, 0x00D3}, {0xA4, 0x0144}, {0xA5, 0x0143}, {0xA6, 0x017A}, {0xA7, 0x017C},
};

// Kamenicky (Czech and Slovak DOS, 895): 437 with 0x80..0xAD replaced.
constexpr Override KamenickyOverrides[] = {
    {0x80, 0x010C}, {0x81, 0x00FC}, {0x82, 0x00E9}, {0x83, 0x010F}, {0x84, 0x00E4}, {0x85, 0x010E},
    {0x86, 0x0164}, {0x87, 0x010D}, {0x88, 0x011B}, {0x89, 0x011A}, {0x8A, 0x0139}, {0x8B, 0x00CD},
    {0x8C, 0x013E}, {0x8D, 0x013A}, {0x8E, 0x00C4}, {0x8F, 0x00C1}, {0x90, 0x00C9}, {0x91, 0x017E},
    {0x92, 0x017D}, {0x93, 0x00F4}, {0x94, 0x00F6}, {0x95, 0x00D3}, {0x96, 0x016F}, {0x97, 0x00DA},
    {0x98, 0x00FD}, {0x99, 0x00D6}, {0x9A, 0x00DC}, {0x9B, 0x0160}, {0x9C, 0x013D}, {0x9D, 0x00DD},
    {0x9E, 0x0158}, {0x9F, 0x0165}, {0xA0, 0x00E1}, {0xA1, 0x00ED}, {0xA2, 0x00F3}, {0xA3, 0x00FA},
    {0xA4, 0x0148}, {0xA5, 0x0147}, {0xA6, 0x016E}, {0xA7, 0x00D4}, {0xA8, 0x0161}, {0xA9, 0x0159},
    {0xAA, 0x0155}, {0xAB, 0x0154}, {0xAC, 0x00BC}, {0xAD, 0x00A7},
};

bool LoadFromIconv(uint16_t page, PageMap& map) {
  const std::string name = "CP" + std::to_string(page);
  iconv_t converter = ::iconv_open("UTF-32LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const bool converted =
        ::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
        outLeft == 0;
    map[byte] = converted
                    ? static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24)
                    : InvalidCharacter;
  }
  ::iconv_close(converter);
  return true;
}

template <size_t N>
bool LoadFrom437(const Override (&overrides)[N], PageMap& map) {
  if (!LoadFromIconv(437, map)) return false;
  for (const Override& entry : overrides) map[entry.byte] = entry.character;
  return true;
}

// An iconv converter that closes itself.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Valid()) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  // Converts a whole piece; false when some byte does not convert.
  bool Convert(std::string_view in, std::string& out) {
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[64];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t result = ::iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<size_t>(outPtr - buffer));
      if (result == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (::iconv(handle_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
      return false;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return true;
  }

 private:
  iconv_t handle_;
};

std::string PageName(uint16_t page) {
  return "CP" + std::to_string(page);
}

// The length of the double-byte character starting with lead (1 for single bytes): in all four
// pages a lead byte lies in 0x81..0xFE, except the single-byte katakana 0xA1..0xDF of 932.
size_t SequenceLength(uint16_t page, unsigned char lead) {
  if (lead < 0x81 || lead == 0xFF) return 1;
  if (page == 932 && lead >= 0xA0 && lead <= 0xDF) return 1;
  if (page == 932 && lead == 0x80) return 1;
  return 2;
}

std::optional<std::string> MultiByteToUtf8(std::string_view bytes, uint16_t page, bool strict) {
  Converter converter("UTF-8", PageName(page));
  if (!converter.Valid()) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t run = at;  // ASCII runs convert as they are
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.substr(at, run - at));
    at = run;
    if (at == bytes.size()) break;
    const size_t length =
        std::min(SequenceLength(page, static_cast<unsigned char>(bytes[at])), bytes.size() - at);
    if (!converter.Convert(bytes.substr(at, length), out)) {
      if (strict) return std::nullopt;
      AppendUtf8(out, static_cast<unsigned char>(bytes[at]));
      ++at;
      continue;
    }
    at += length;
  }
  return out;
}

// UTF-8 text (names of some tables are stored so, under no language driver): checked, and in
// the lenient form a malformed byte stands for its own code point.
std::optional<std::string> Utf8ToUtf8(std::string_view bytes, bool strict) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const size_t start = at;
    const char32_t c = NextUtf8(bytes, at);
    if (c != InvalidCharacter) {
      out.append(bytes.substr(start, at - start));
      continue;
    }
    if (strict) return std::nullopt;
    AppendUtf8(out, static_cast<unsigned char>(bytes[start]));
  }
  return out;
}

std::optional<std::string> SingleByteToUtf8(std::string_view bytes, uint16_t page, bool strict) {
  const PageText* text = PageText::Of(page);
  if (text == nullptr) return std::nullopt;
  return strict ? text->StrictToUtf8(bytes) : text->ToUtf8(bytes);
}

}  // namespace

bool LoadPage(uint16_t page, PageMap& map) {
  if (page == 620) return LoadFrom437(MazoviaOverrides, map);
  if (page == 895) return LoadFrom437(KamenickyOverrides, map);
  return LoadFromIconv(page, map);
}

bool IsMultiByteCodePage(uint16_t page) {
  return page == 932 || page == 936 || page == 949 || page == 950;
}

bool IsKnownCodePage(uint16_t page) {
  if (page == Utf8CodePage) return true;
  if (IsMultiByteCodePage(page)) return Converter("UTF-8", PageName(page)).Valid();
  return PageText::Of(page) != nullptr;
}

std::string CodePageToUtf8(std::string_view bytes, uint16_t page) {
  std::optional<std::string> text = page == Utf8CodePage ? Utf8ToUtf8(bytes, false)
                                    : IsMultiByteCodePage(page)
                                        ? MultiByteToUtf8(bytes, page, false)
                                        : SingleByteToUtf8(bytes, page, false);
  if (text) return *std::move(text);
  // An unknown page: bytes as Latin-1, so that nothing is lost on the way.
  std::string out;
  for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::optional<std::string> StrictCodePageToUtf8(std::string_view bytes, uint16_t page) {
  if (page == Utf8CodePage) return Utf8ToUtf8(bytes, true);
  return IsMultiByteCodePage(page) ? MultiByteToUtf8(bytes, page, true)
                                   : SingleByteToUtf8(bytes, page, true);
}

std::optional<std::string> Utf8ToCodePage(std::string_view utf8, uint16_t page) {
  if (page == Utf8CodePage) return Utf8ToUtf8(utf8, true);
  if (IsMultiByteCodePage(page)) {
    for (size_t at = 0; at < utf8.size();)
      if (NextUtf8(utf8, at) == InvalidCharacter) return std::nullopt;
    Converter converter(PageName(page), "UTF-8");
    std::string out;
    if (!converter.Valid() || !converter.Convert(utf8, out)) return std::nullopt;
    return out;
  }
  const PageText* text = PageText::Of(page);
  std::string out;
  if (text == nullptr || !text->FromUtf8(utf8, out)) return std::nullopt;
  return out;
}

}  // namespace vorel::platform
