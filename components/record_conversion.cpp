// Records between the engine's typed record, the dataset's data area and the framework's field
// buffers.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "components/components_internal.h"
#include "components/ucommon.h"
#include "platform/ui.h"
#include "runtime/error_codes.h"
#include "runtime/timedate.h"
#include "runtime/vrutils.h"
#include "vcl/core/datetime.h"
#include "vcl/core/sysutils.h"

namespace vorel {

namespace {

constexpr size_t MaxDateText = 10;
constexpr int MaxYear = 9999;

// A length-prefixed text of the typed record, its length byte bounded by the capacity.
std::string CountedText(const uint8_t* member, size_t capacity) {
  const size_t length = std::min<size_t>(member[0], capacity);
  return std::string(reinterpret_cast<const char*>(member + 1), length);
}

void PutCountedText(uint8_t* member, std::string_view text, size_t capacity) {
  const size_t length = std::min(text.size(), capacity);
  member[0] = static_cast<uint8_t>(length);
  std::memcpy(member + 1, text.data(), length);
}

double ReadRounded(const uint8_t* member, const TDTField& field) {
  const double value = static_cast<double>(Real48ToDouble(member));
  // Through the engine's text with the declared decimals, so the value is rounded as shown.
  double rounded = 0;
  const std::string text = StrNum(value, field.length, field.decimals);
  return vcl::TextToFloat(text, rounded) ? rounded : value;
}

int YearOf(double value) {
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(value, year, month, day);
  return year;
}

// The typed date text for a data-area value; the blank date (and a message) when the engine
// does not accept it. A year of five digits is no engine date either: cut to ten characters,
// its text could read as another, valid date.
std::string DateTextFor(double value) {
  std::string text;
  if (value != 0) text = TrimEnd(vcl::DateToStr(value)).substr(0, MaxDateText);
  if (value == 0 || text.empty()) text = EmptyDate(DateType);
  if ((value == 0 || YearOf(value) <= MaxYear) && CheckDate(text)) return text;
  platform::ShowMessageBox(InvalidDateMessage, ds::WarningCaption, platform::MessageIcon::Warning);
  return EmptyDate(DateType);
}

// ---- Values in their stored text ------------------------------------------------------------
// Numbers with decimals, wide integers and dates are read from and written to the record's
// stored text: the typed record holds them only as a 6-byte real, a 32-bit integer and a date
// text whose century follows CenturyOn. Each reading below is used both to show a value and to
// tell whether an edit changed it, so a value left alone keeps its stored bytes.

std::string_view Trimmed(std::string_view text) {
  const size_t from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// A whole number; 0 when the text is none (as the engine reads it).
int64_t StoredInteger(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : 0;
}

// A decimal number; 0 when the text is none.
double StoredFloat(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed | std::chars_format::scientific);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : 0;
}

// YYYYMMDD as a date value; 0 (no date) for blanks or anything that is no date.
double StoredDate(std::string_view text) {
  if (text.size() < 8) return 0;
  int parts[3] = {0, 0, 0};
  const size_t widths[3] = {4, 2, 2};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const auto result = std::from_chars(text.data() + at, text.data() + at + widths[i], parts[i]);
    if (result.ec != std::errc() || result.ptr != text.data() + at + widths[i]) return 0;
    at += widths[i];
  }
  vcl::TDateTime value = 0;
  return vcl::TryEncodeDate(parts[0], parts[1], parts[2], value) ? value : 0;
}

std::string Digits(int64_t value, size_t width) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::string digits(text, result.ptr);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The stored text of a date value: YYYYMMDD, blank for no date; the year as given whatever
// CenturyOn says. A year beyond four digits is no engine date: the message and a blank date.
std::string StoredDateText(double value) {
  if (value == 0) return {};
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(value, year, month, day);
  if (year >= 1 && year <= MaxYear) return Digits(year, 4) + Digits(month, 2) + Digits(day, 2);
  platform::ShowMessageBox(InvalidDateMessage, ds::WarningCaption, platform::MessageIcon::Warning);
  return {};
}

// Selects the dataset's work area for a scope (the conversions may run while another dataset's
// area is current).
class AreaScope {
 public:
  explicit AreaScope(uint8_t area) : saved_(CurrentArea) { CurrentArea = area; }
  ~AreaScope() { CurrentArea = saved_; }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  uint8_t saved_;
};

// Whether a field's value lives in the stored text rather than the typed record.
bool ReadsStoredText(const TDTField& field) {
  const DbfCategory category = field.Category();
  return category == DbfCategory::Date ||
         (category == DbfCategory::Number && (field.decimals > 0 || field.IsWideInteger()));
}

// The data-area value of such a field from its stored text.
void ReadStoredValue(const TDTField& field, std::string_view text, char* target) {
  if (field.Category() == DbfCategory::Date)
    ds::PutDouble(target, StoredDate(text));
  else if (field.decimals > 0)
    ds::PutDouble(target, StoredFloat(text));
  else
    ds::PutInt64(target, StoredInteger(text));
}

// Writes a changed data-area value of such a field as stored text; an unchanged one is left, so
// its bytes stay. False after the engine refused the value.
bool WriteStoredValue(const TDTField& field, int n, const char* source) {
  const std::string current = FieldStoredText(n);
  std::string text;
  if (field.Category() == DbfCategory::Date) {
    const double value = ds::GetDouble(source);
    if (value == StoredDate(current)) return true;
    text = StoredDateText(value);
  } else if (field.decimals > 0) {
    const double value = ds::GetDouble(source);
    if (value == StoredFloat(current)) return true;
    if (!std::isfinite(value)) {
      SetError(ErrorCode::RangeCheck,
               "Value does not fit field " + field.name + " [WriteEngineRecord]");
      return false;
    }
    text = StoredNumberText(value, field.decimals);
  } else {
    const int64_t value = ds::GetInt64(source);
    if (value == StoredInteger(current)) return true;
    text = Digits(value, 0);
  }
  PutFieldStoredText(n, text);
  return LastError == 0;
}

bool IsDateType(vcl::TFieldType type) {
  return type == vcl::ftDate || type == vcl::ftTime || type == vcl::ftDateTime;
}

}  // namespace

bool TVrDataSet::ReadsRecordBuffer() {
  if (!catalogue_ || !catalogue_->Live() || !IsLive() || workArea_ == 0) return false;
  const WorkArea* wa = WorkAreaTable[workArea_].get();
  return wa && !wa->file.virt.isVirtual && wa->file.recordBuffer &&
         wa->typedRecord == catalogue_->Address(0);
}

void TVrDataSet::ReadEngineRecord(char* buffer) {
  if (!catalogue_ || !catalogue_->Address(0) || !buffer) return;
  buffer[0] = static_cast<char>(*catalogue_->Address(0));
  const bool stored = ReadsRecordBuffer();
  std::optional<AreaScope> area;
  if (stored) area.emplace(workArea_);
  size_t p = 1;
  for (int n = 1; n <= catalogue_->Count(); ++n) {
    const TDTField& field = catalogue_->Item(n);
    if (field.name.empty()) continue;
    const uint8_t* member = catalogue_->Address(n);
    char* target = buffer + p;
    if (stored && ReadsStoredText(field)) {
      ReadStoredValue(field, FieldStoredText(n), target);
      p += field.DataAreaSize();
      continue;
    }
    switch (field.Category()) {
      case DbfCategory::Text: {
        const size_t length = std::min<size_t>(member[0], field.length);
        target[0] = static_cast<char>(length);
        std::memcpy(target + 1, member + 1, length);
        break;
      }
      case DbfCategory::Date:
        ds::PutDouble(target, DateTextToValue(CountedText(member, MaxDateText), false));
        break;
      case DbfCategory::Memo:
        std::memcpy(target, member, 4);
        break;
      case DbfCategory::Logical:
        target[0] = static_cast<char>(member[0]);
        break;
      case DbfCategory::Number:
        if (field.decimals > 0)
          ds::PutDouble(target, ReadRounded(member, field));
        else if (field.IsWideInteger())
          ds::PutInt64(target, ds::GetInt32(reinterpret_cast<const char*>(member)));
        else
          std::memcpy(target, member, 4);
        break;
      case DbfCategory::None:
        break;
    }
    p += field.DataAreaSize();
  }
}

bool TVrDataSet::WriteEngineRecord(char* buffer, int which) {
  if (!catalogue_ || !catalogue_->Address(0) || !buffer) return true;
  *catalogue_->Address(0) = static_cast<uint8_t>(buffer[0]);
  const bool stored = ReadsRecordBuffer();
  std::optional<AreaScope> area;
  if (stored) area.emplace(workArea_);
  size_t p = 1;
  for (int n = 1; n <= catalogue_->Count(); ++n) {
    const TDTField& field = catalogue_->Item(n);
    if (field.name.empty()) continue;
    const char* source = buffer + p;
    p += field.DataAreaSize();
    if (which != -1 && which != n) continue;
    uint8_t* member = catalogue_->Address(n);
    if (stored && ReadsStoredText(field)) {
      if (!WriteStoredValue(field, n, source)) return false;
      if (which == n) break;
      continue;
    }
    switch (field.Category()) {
      case DbfCategory::Text:
        PutCountedText(member, std::string_view(source + 1, static_cast<uint8_t>(source[0])),
                       field.length);
        break;
      case DbfCategory::Date:
        PutCountedText(member, DateTextFor(ds::GetDouble(source)), MaxDateText);
        break;
      case DbfCategory::Memo:
        std::memcpy(member, source, 4);
        break;
      case DbfCategory::Logical:
        member[0] = static_cast<uint8_t>(source[0]);
        break;
      case DbfCategory::Number:
        if (field.decimals > 0)
          DoubleToReal48(ds::GetDouble(source), member);
        else if (field.IsWideInteger())
          PutInt32LE(member, static_cast<int32_t>(ds::GetInt64(source)));
        else
          std::memcpy(member, source, 4);
        break;
      case DbfCategory::None:
        break;
    }
    if (which == n) break;
  }
  return true;
}

bool TVrDataSet::GetBufferField(vcl::TField* field, char* buffer, void* destination) {
  if (!destination) return true;
  auto* out = static_cast<char*>(destination);
  const size_t dataSize = static_cast<size_t>(std::max(field->DataSize(), 0));
  std::memset(out, 0, dataSize);
  uint16_t offset = 0, slotSize = 0;
  if (!FieldSlot(field, offset, slotSize)) return false;
  const char* slot = buffer + offset;
  const vcl::TFieldType type = field->DataType();
  if (!IsDateType(type)) {
    if (type == vcl::ftString) {
      size_t length = std::min<size_t>(static_cast<uint8_t>(slot[0]), slotSize - 1u);
      while (length > 0 && slot[length] == ' ') --length;
      std::memcpy(out, slot + 1, std::min(length, dataSize == 0 ? 0 : dataSize - 1));
    } else {
      std::memcpy(out, slot, std::min<size_t>(dataSize, slotSize));
    }
    return true;
  }
  const double value = ds::GetDouble(slot);
  if (value == 0) return false;
  const vcl::TTimeStamp stamp = vcl::DateTimeToTimeStamp(value);
  if (type == vcl::ftDate) {
    ds::PutInt32(out, stamp.Date);
  } else if (type == vcl::ftTime) {
    ds::PutInt32(out, stamp.Time);
  } else {
    ds::PutDouble(out, vcl::TimeStampToMSecs(stamp));
  }
  return true;
}

void TVrDataSet::SetBufferField(vcl::TField* field, char* buffer, const void* source) {
  uint16_t offset = 0, slotSize = 0;
  if (!FieldSlot(field, offset, slotSize)) return;
  char* target = buffer + offset;
  const vcl::TFieldType type = field->DataType();
  const size_t size = std::min<size_t>(
      IsDateType(type) ? 8 : static_cast<size_t>(std::max(field->DataSize(), 0)), slotSize);
  if (!source) {
    std::memset(target, 0, size);
  } else {
    field->Validate(source);
    const auto* in = static_cast<const char*>(source);
    if (type == vcl::ftString) {
      const size_t capacity = size == 0 ? 0 : size - 1;
      const size_t length = strnlen(in, capacity);
      std::memset(target, 0, size);
      target[0] = static_cast<char>(length);
      std::memcpy(target + 1, in, length);
    } else if (!IsDateType(type)) {
      std::memcpy(target, in, size);
    } else {
      double value = 0;
      try {
        vcl::TTimeStamp stamp;
        if (type == vcl::ftDate) {
          stamp = vcl::TTimeStamp{0, ds::GetInt32(in)};
        } else if (type == vcl::ftTime) {
          stamp = vcl::TTimeStamp{ds::GetInt32(in), vcl::DateDelta};
        } else {
          stamp = vcl::MSecsToTimeStamp(std::round(ds::GetDouble(in)));
        }
        value = vcl::TimeStampToDateTime(stamp);
      } catch (const vcl::EConvertError&) {
        value = 0;  // a stamp that is no date is stored as no date
      }
      ds::PutDouble(target, value);
    }
  }
  WriteEngineRecord(buffer, field->FieldNo());
}

}  // namespace vorel
