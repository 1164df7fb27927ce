// Per-page conversions: the 256 characters of the page (LoadPage), built once per page under a
// lock, with a fast path for pages whose lower half is ASCII.
#include "platform/page_text.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/codepage_internal.h"
#include "platform/codepage_text.h"

namespace vorel::platform {

bool PageText::Load() {
  if (page_ == Utf8CodePage || IsMultiByteCodePage(page_)) {
    wholeText_ = true;
    return IsKnownCodePage(page_);
  }
  if (!LoadPage(page_, characters_)) return false;
  for (int byte = 255; byte >= 0; --byte) {
    defined_[byte] = characters_[byte] != InvalidCharacter;
    if (!defined_[byte]) characters_[byte] = static_cast<char32_t>(byte);
    bytes_[characters_[byte]] = static_cast<unsigned char>(byte);
  }
  asciiIdentity_ = true;
  for (char32_t byte = 0; byte < 0x80; ++byte)
    asciiIdentity_ = asciiIdentity_ && characters_[byte] == byte;
  return true;
}

const PageText* PageText::Of(uint16_t page) {
  // Text is converted field by field in one page: the last page found is kept per thread, so
  // that the lock is taken only when the page changes.
  thread_local uint16_t lastPage = 0;
  thread_local const PageText* last = nullptr;
  if (last != nullptr && lastPage == page) return last;
  last = Find(page);
  lastPage = page;
  return last;
}

const PageText* PageText::Find(uint16_t page) {
  // Never destroyed: threads may still convert while the process ends.
  static std::mutex* const guard = new std::mutex;
  static auto* const pages = new std::map<uint16_t, std::unique_ptr<PageText>>;
  const std::lock_guard lock(*guard);
  auto found = pages->find(page);
  if (found == pages->end()) {
    auto built = std::make_unique<PageText>(page);
    if (!built->Load()) built.reset();
    found = pages->emplace(page, std::move(built)).first;
  }
  return found->second.get();
}

std::string PageText::ToUtf8(std::string_view bytes) const {
  if (wholeText_) return CodePageToUtf8(bytes, page_);
  // Most text is ASCII, which most pages keep as it is.
  if (asciiIdentity_) {
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const char32_t character = characters_[static_cast<unsigned char>(c)];
    if (character < 0x80)
      out += static_cast<char>(character);
    else
      AppendUtf8(out, character);
  }
  return out;
}

std::optional<std::string> PageText::StrictToUtf8(std::string_view bytes) const {
  if (wholeText_) return StrictCodePageToUtf8(bytes, page_);
  for (char c : bytes)
    if (!defined_[static_cast<unsigned char>(c)]) return std::nullopt;
  return ToUtf8(bytes);
}

bool PageText::FromUtf8(std::string_view utf8, std::string& out) const {
  if (wholeText_) {
    std::optional<std::string> bytes = Utf8ToCodePage(utf8, page_);
    if (bytes) out = *std::move(bytes);
    return bytes.has_value();
  }
  if (asciiIdentity_) {
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      out.assign(utf8);
      return true;
    }
  }
  out.clear();
  out.reserve(utf8.size());
  size_t position = 0;
  while (position < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[position]);
    if (lead < 0x80 && characters_[lead] == lead) {
      out += static_cast<char>(lead);
      ++position;
      continue;
    }
    const char32_t c = NextUtf8(utf8, position);
    const auto found = bytes_.find(c);
    if (c == InvalidCharacter || found == bytes_.end()) return false;
    out += static_cast<char>(found->second);
  }
  return true;
}

}  // namespace vorel::platform
