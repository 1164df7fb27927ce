#include "browse/field_texts.h"

#include <charconv>
#include <string>
#include <vector>

#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "vcl/db/field.h"

namespace browse {

namespace {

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
    if (type != 'N' && type != 'F' && type != 'L') continue;
    const int decimals = vorel::FieldDec(n);
    const bool number = type != 'L';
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
      } else {
        text = f.AsString();
      }
    };
  }
}

}  // namespace browse
