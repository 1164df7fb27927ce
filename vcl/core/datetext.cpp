// Date texts in the process-wide formats.
#include <cctype>

#include "platform/system.h"
#include "vcl/core/datetime.h"
#include "vcl/core/exception.h"
#include "vcl/core/sysutils.h"

namespace vcl {

namespace {

// Pads with zeros on the left but never cuts: with width 2, 5 gives "05" and 123 stays "123".
std::string Padded(int value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

char Lower(char c) {
  // The cast matters for bytes above 127: std::tolower is undefined for negative values other than
  // EOF.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

size_t RunLength(std::string_view format, size_t at) {
  size_t n = 1;
  while (at + n < format.size() && Lower(format[at + n]) == Lower(format[at])) ++n;
  return n;
}

}  // namespace

// Walks the format once, each round taking a quoted literal, a run of one format letter or a
// single other character. Letters count in either case, and characters without a meaning are
// copied.
std::string FormatDateTime(std::string_view format, TDateTime value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  std::string out;
  bool afterHour = false;  // an "m" right after an hour stands for minutes
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    char l = Lower(c);
    if (c == '"' || c == '\'') {
      size_t end = format.find(c, i + 1);
      // A quote that is never closed takes the rest of the format as its literal; the position
      // then passes the end and the loop stops. Literals leave afterHour as it was.
      if (end == std::string_view::npos) end = format.size();
      out.append(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t n = (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 'n' || l == 's' || l == 'z')
                   ? RunLength(format, i)
                   : 1;
    switch (l) {
      case 'd':
        // Runs longer than two are accepted and give two digits as well.
        out += Padded(day, n >= 2 ? 2 : 1);
        break;
      case 'm':
        out += afterHour ? Padded(minute, n >= 2 ? 2 : 1) : Padded(month, n >= 2 ? 2 : 1);
        break;
      case 'y':
        // One or two letters give the last two digits, so 2005 becomes "05"; three or more give
        // four digits.
        out += n <= 2 ? Padded(year % 100, 2) : Padded(year, 4);
        break;
      case 'h':
        out += Padded(hour, n >= 2 ? 2 : 1);
        break;
      case 'n':
        out += Padded(minute, n >= 2 ? 2 : 1);
        break;
      case 's':
        out += Padded(second, n >= 2 ? 2 : 1);
        break;
      case 'z':
        // Only three or more letters pad: 7 ms gives "007" with zzz, but "7" with z or zz.
        out += Padded(msec, n >= 3 ? 3 : 1);
        break;
      case '/':
        out += FormatSettings.dateSeparator;
        break;
      default:
        out += c;
        break;
    }
    // Colons and blanks keep the flag, so "hh:mm" prints minutes while the m in "mm/dd hh" is a
    // month. The m itself clears it: in "h:m m" the second m is a month again.
    if (l == 'h')
      afterHour = true;
    else if (l != ':' && l != ' ')
      afterHour = false;
    i += n;
  }
  return out;
}

std::string DateToStr(TDateTime value) {
  return FormatDateTime(FormatSettings.shortDateFormat, value);
}

std::string TimeToStr(TDateTime value) {
  return FormatDateTime("hh:nn:ss", value);
}

std::string DateTimeToStr(TDateTime value) {
  std::string text = DateToStr(value);
  // The test uses the rounded milliseconds. A fraction that rounds up to a full day prints as the
  // next date alone, while one millisecond past midnight still adds "00:00:00".
  if (DateTimeToTimeStamp(value).Time != 0) text += " " + TimeToStr(value);
  return text;
}

namespace {

enum class DateOrder { MDY, DMY, YMD };

// The order of the short date format: the first of its day, month and year letters.
DateOrder OrderOfShortDateFormat() {
  // "dd.mm.yyyy" gives DMY and "yyyy-mm-dd" gives YMD; a format with none of the letters falls
  // back to MDY.
  for (char c : FormatSettings.shortDateFormat) {
    char l = Lower(c);
    if (l == 'd') return DateOrder::DMY;
    if (l == 'y') return DateOrder::YMD;
    if (l == 'm') return DateOrder::MDY;
  }
  return DateOrder::MDY;
}

// Reads a date text from left to right. Each method skips blanks first and moves on only over what
// it accepts, so "1 / 2" scans like "1/2".
struct DateScanner {
  std::string_view text;
  size_t pos = 0;

  void SkipBlanks() {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  }
  // Reads a number of at most four digits; gives its value and digit count.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    value = 0;
    digits = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      // A fifth digit fails the whole number instead of starting another one, and keeps the value
      // at 9999 or below.
      if (++digits > 4) return false;
      value = value * 10 + (text[pos++] - '0');
    }
    return digits > 0;
  }
  bool Separator() {
    SkipBlanks();
    if (pos < text.size() && text[pos] == FormatSettings.dateSeparator) {
      ++pos;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos == text.size();
  }
};

int CurrentYear() {
  return vorel::platform::Today().year;
}

// A year written with one or two digits falls within 50 years of the current one.
int WindowedYear(int twoDigitYear) {
  int current = CurrentYear();
  // Starts in the current century and moves by 100 years when outside the window. If the current
  // year is 2024, 30 stays 2030, but 80 gives 2080, which is past 2074 and becomes 1980. If it is
  // 2060, 5 gives 2005, which is not after 2010 and becomes 2105.
  int year = current / 100 * 100 + twoDigitYear;
  if (year > current + 50)
    year -= 100;
  else if (year <= current - 50)
    year += 100;
  return year;
}

}  // namespace

// The output value is written only on success. The numbers are collected in written order first
// and given their meaning afterwards.
bool TryStrToDate(std::string_view text, TDateTime& value) {
  DateScanner scan{text};
  int n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  if (!scan.Number(n[0], digits[0]) || !scan.Separator() || !scan.Number(n[1], digits[1]))
    return false;
  int parts = 2;
  if (scan.Separator()) {
    // Once a second separator has been read a third number must follow, so "1/2/" is refused.
    if (!scan.Number(n[2], digits[2])) return false;
    parts = 3;
  }
  if (!scan.AtEnd()) return false;

  int year = 0, month = 0, day = 0, yearDigits = 4;
  DateOrder order = OrderOfShortDateFormat();
  // Without a year only the order of day and month matters, so YMD reads month and day just like
  // MDY.
  if (parts == 2) {
    year = CurrentYear();
    if (order == DateOrder::DMY)
      day = n[0], month = n[1];
    else
      month = n[0], day = n[1];
  } else {
    switch (order) {
      case DateOrder::MDY:
        month = n[0], day = n[1], year = n[2], yearDigits = digits[2];
        break;
      case DateOrder::DMY:
        day = n[0], month = n[1], year = n[2], yearDigits = digits[2];
        break;
      case DateOrder::YMD:
        year = n[0], month = n[1], day = n[2], yearDigits = digits[0];
        break;
    }
    // The number of digits written decides, not the value: "99" is placed near the current year,
    // while "0099" means the year 99.
    if (yearDigits <= 2) year = WindowedYear(year);
  }
  // Impossible dates such as 31 February fail here, as the scan looks only at the form.
  return TryEncodeDate(year, month, day, value);
}

TDateTime StrToDate(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToDate(text, value))
    throw EConvertError(FormatText("'%s' is not a valid date", {text}));
  return value;
}

namespace {

// h:nn or h:nn:ss.
bool TryStrToTime(std::string_view text, TDateTime& value) {
  // The digit count restarts at each colon, and count tells which part is being filled. "9:05"
  // gives 9, 5 and 0 seconds.
  int parts[3] = {0, 0, 0};
  int count = 0, digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      parts[count - 1] = parts[count - 1] * 10 + (c - '0');
      if (++digits > 2) return false;
    } else if (c == ':' && count > 0 && digits > 0 && count < 3) {
      ++count;
      digits = 0;
    } else {
      return false;
    }
  }
  // Refuses a lone hour and a trailing colon, which leaves the last part without digits.
  if (count < 2 || digits == 0) return false;
  return TryEncodeTime(parts[0], parts[1], parts[2], 0, value);
}

}  // namespace

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  std::string trimmed = Trim(text);
  // The first blank separates date and time, so blanks inside the date, which TryStrToDate
  // accepts, do not work here.
  size_t blank = trimmed.find(' ');
  if (blank == std::string::npos) return TryStrToDate(trimmed, value);
  TDateTime date = 0, time = 0;
  std::string timeText = Trim(std::string_view(trimmed).substr(blank));
  if (!TryStrToDate(std::string_view(trimmed).substr(0, blank), date) ||
      !TryStrToTime(timeText, time))
    return false;
  // The time part counts forward even on negative days, so it is subtracted there: 06:00 on 29
  // December 1899, day -1, is -1.25.
  value = date < 0 ? date - time : date + time;
  return true;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value))
    throw EConvertError(FormatText("'%s' is not a valid date and time", {text}));
  return value;
}

}  // namespace vcl
