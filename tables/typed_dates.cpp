// Dates between the stored form YYYYMMDD and the typed record's display form.
#include <cstring>
#include <string>

#include "runtime/timedate.h"
#include "tables/dbf4_internal.h"

namespace vorel {

// Writes the display text after a length byte in member[0], copying the digits unchecked. With
// CenturyOn set and DateType 0, 20240315 becomes 03/15/2024 with length 10; with CenturyOn 0 it
// becomes 03/15/24 with length 8. Eight blanks become a picture that IsBlankDatePicture
// recognises.
void RawDateToTyped(const char* raw8, uint8_t* member) {
  const bool century = CenturyOn != 0;
  const char* year = century ? raw8 : raw8 + 2;
  const size_t y = century ? 4 : 2;
  const char* month = raw8 + 4;
  const char* day = raw8 + 6;
  char* out = reinterpret_cast<char*>(member + 1);
  auto put = [&out](const char* from, size_t count) {
    std::memcpy(out, from, count);
    out += count;
  };
  auto sep = [&out](char c) { *out++ = c; };
  switch (DateType) {
    case 0:
      put(month, 2);
      sep('/');
      put(day, 2);
      sep('/');
      put(year, y);
      break;
    case 1:
      put(year, y);
      sep('.');
      put(month, 2);
      sep('.');
      put(day, 2);
      break;
    case 2:
      put(day, 2);
      sep('/');
      put(month, 2);
      sep('/');
      put(year, y);
      break;
    case 3:
      put(day, 2);
      sep('-');
      put(month, 2);
      sep('-');
      put(year, y);
      break;
    default:
      put(day, 2);
      sep('.');
      put(month, 2);
      sep('.');
      put(year, y);
      break;
  }
  // Month, day and two separators make up the 6. Bytes past this length keep their old contents,
  // so a reader must go by the length.
  member[0] = static_cast<uint8_t>(y + 6);
}

namespace {

bool IsBlankDatePicture(std::string_view text) {
  static constexpr std::string_view pictures[] = {"        ",   "          ", "  /  /  ",
                                                  "  /  /    ", "  -  -  ",   "  -  -    ",
                                                  "  .  .  ",   "  .  .    "};
  for (std::string_view picture : pictures)
    if (text == picture) return true;
  return false;
}

}  // namespace

void TypedDateToRaw(const uint8_t* member, char* raw8) {
  const size_t y = CenturyOn ? 4 : 2;
  // The cap of 10 keeps a larger length byte from reading past the 11-byte member.
  std::string text(reinterpret_cast<const char*>(member + 1), std::min<size_t>(member[0], 10));
  // Text of another length has to pass CheckDate, and its length is tested again below because the
  // positions only fit y + 6 characters.
  if (!text.empty() && text.size() != y + 6 && !CheckDate(text)) text.clear();
  if (text.empty() || text.size() != y + 6 || IsBlankDatePicture(text)) {
    std::memset(raw8, ' ', 8);
    return;
  }
  size_t yearAt, monthAt, dayAt;  // positions counted from 0
  switch (DateType) {
    case 0:
      yearAt = 6;
      monthAt = 0;
      dayAt = 3;
      break;
    case 1:
      yearAt = 0;
      // In 24.03.15 the month is at 3 and the day at 6; in 2024.03.15 they are at 5 and 8.
      monthAt = y + 1;
      dayAt = y + 4;
      break;
    // The day-first styles differ only in their separator, so they share these positions.
    default:
      yearAt = 6;
      monthAt = 3;
      dayAt = 0;
      break;
  }
  std::string stored = text.substr(yearAt, y) + text.substr(monthAt, 2) + text.substr(dayAt, 2);
  // A two-digit year leaves six characters, such as 240315, and the century goes in front.
  if (stored.size() == 6) stored = CenturyDigits(stored.substr(0, 2)) + stored;
  std::memcpy(raw8, stored.data(), std::min<size_t>(stored.size(), 8));
  if (stored.size() < 8) std::memset(raw8 + stored.size(), ' ', 8 - stored.size());
}

}  // namespace vorel
