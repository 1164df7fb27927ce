#include "browse/field_texts.h"

#include <charconv>
#include <string>
#include <vector>

#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "vcl/core/datetime.h"
#include "vcl/db/field.h"

namespace browse {

namespace {

constexpr size_t MaxDateText = 10;

bool NumberReads(std::string_view stored) {
  const std::string trimmed = vorel::TrimBoth(stored);
  std::string_view text = trimmed;
  if (text.empty()) return true;
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  int digits = 0, points = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  return digits > 0 && points <= 1;
}

// The stored bytes of field n (1-based) in the record the dataset's active row shows; empty
// when the row has no record in the file (a new row) or the record does not read.
std::string StoredBytes(vorel::TVrDbf& table, int n) {
  const int32_t record = table.RecNo();
  table.SelectDbf("StoredBytes");
  vorel::WorkArea* area = vorel::CurrentWorkArea();
  if (!area || record < 1 || record > vorel::RecCount()) return std::string();
  vorel::DbfFile& file = area->file;
  std::vector<char> bytes(file.recordLength);
  size_t read = 0;
  if (file.ReadRecordBytes(record, bytes.data(), &read) != 0 || read < bytes.size())
    return std::string();
  const vorel::FieldInfo& field = file.fields[static_cast<size_t>(n - 1)];
  return std::string(bytes.data() + field.offset, field.length);
}

// Eight digits of a calendar date, YYYYMMDD.
bool DateReads(std::string_view stored) {
  if (vorel::TrimBoth(stored).empty()) return true;
  if (stored.size() != 8) return false;
  for (const char c : stored)
    if (c < '0' || c > '9') return false;
  auto number = [&](size_t from, size_t length) {
    int value = 0;
    std::from_chars(stored.data() + from, stored.data() + from + length, value);
    return value;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  return day <= Days[month - 1] + (month == 2 && vorel::IsLeapYear(year) ? 1 : 0);
}

// As the dataset's date field shows a date: the platform's short form, cut to the engine's
// 10 characters when those are a date.
std::string DateText(vcl::TField& field) {
  const std::string text = vcl::DateToStr(field.AsDateTime());
  std::string head = text.substr(0, MaxDateText);
  return vorel::CheckDate(head) ? text.substr(0, MaxDateText) : text;
}

std::string FixedText(double value, int decimals) {
  char digits[64];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
  return std::string(digits, end);
}

}  // namespace

bool StoredValueReads(char type, std::string_view stored) {
  switch (type) {
    case 'N':
    case 'F':
      return NumberReads(stored);
    case 'D':
      return DateReads(stored);
    case 'L':
      return stored.size() == 1 &&
             std::string_view(" ?TtFfYyNn").find(stored[0]) != std::string_view::npos;
    default:
      return true;
  }
}

void InstallFieldTexts(vorel::TVrDbf& table) {
  table.SelectDbf("InstallFieldTexts");
  for (int i = 0; i < table.FieldCount(); ++i) {
    vcl::TField* field = table.Fields()[i];
    const int n = field->FieldNo();
    if (n < 1 || n > vorel::FieldCount()) continue;
    const char type = vorel::FieldType(n);
    if (type != 'N' && type != 'F' && type != 'L' && type != 'D') continue;
    const int decimals = vorel::FieldDec(n);
    const bool number = type == 'N' || type == 'F';
    field->OnGetText = [&table, n, type, decimals, number](vcl::TField& f, std::string& text,
                                                           bool displayText) {
      const std::string stored = StoredBytes(table, n);
      // Editing starts from the stored bytes, for the user to mend them.
      if (!stored.empty() && !StoredValueReads(type, stored)) {
        text = std::string(displayText ? DamagedMark : "") + vorel::TrimBoth(stored);
        return;
      }
      if (f.IsNull() || (!stored.empty() && vorel::TrimBoth(stored).empty())) {
        text.clear();
      } else if (number && decimals > 0) {
        text = FixedText(f.AsFloat(), decimals);
      } else if (type == 'D') {
        text = DateText(f);
      } else {
        text = f.AsString();
      }
    };
  }
}

}  // namespace browse
