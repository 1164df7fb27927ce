// Records between the engine's typed record, the dataset's data area and the framework's field
// buffers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/components_internal.h"
#include "components/ucommon.h"
#include "platform/ui.h"
#include "runtime/timedate.h"
#include "runtime/vrutils.h"
#include "vcl/core/datetime.h"
#include "vcl/core/sysutils.h"

namespace vorel {

namespace {

// Characters in a typed date text, not counting its length byte.
constexpr size_t MaxDateText = 10;
constexpr int MaxYear = 9999;

// A length-prefixed text of the typed record, its length byte bounded by the capacity.
std::string CountedText(const uint8_t* member, size_t capacity) {
  const size_t length = std::min<size_t>(member[0], capacity);
  return std::string(reinterpret_cast<const char*>(member + 1), length);
}

// A text slot (typed member or data area) of a C field: its length in one byte, or two for a
// field longer than 255, then the characters.
std::string_view SlotText(const uint8_t* slot, uint16_t capacity) {
  return {reinterpret_cast<const char*>(slot + TypedTextPrefix(capacity)),
          TypedTextLength(slot, capacity)};
}
void PutSlotText(uint8_t* slot, std::string_view text, uint16_t capacity) {
  const size_t length = std::min<size_t>(text.size(), capacity);
  SetTypedTextLength(slot, static_cast<uint16_t>(length));
  std::memcpy(slot + TypedTextPrefix(capacity), text.data(), length);
}
// The characters a slot of this size holds.
uint16_t SlotCapacity(uint16_t slotSize) {
  if (slotSize == 0) return 0;
  return static_cast<uint16_t>(slotSize - (slotSize > 256 ? 2 : 1));
}

// Text beyond the capacity is cut: "ABC" with capacity 2 is stored as 2, 'A', 'B'. Bytes after the
// new text keep their old contents, so readers must go by the length byte.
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
  // With 2 decimals, 12.3456 comes back as 12.35. When the engine's text does not read as a
  // number, the unrounded value is kept.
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
  // The year is taken from the value, since the text may already be cut: 01.02.12024 has eleven
  // characters and would become 01.02.1202. A zero value skips the year test, but its blank text
  // still goes through CheckDate.
  if ((value == 0 || YearOf(value) <= MaxYear) && CheckDate(text)) return text;
  platform::ShowMessageBox(InvalidDateMessage, ds::WarningCaption, platform::MessageIcon::Warning);
  return EmptyDate(DateType);
}

bool IsDateType(vcl::TFieldType type) {
  return type == vcl::ftDate || type == vcl::ftTime || type == vcl::ftDateTime;
}

}  // namespace

WorkArea* TVrDataSet::RecordBufferArea() {
  if (!catalogue_ || !catalogue_->Live() || !IsLive()) return nullptr;
  WorkArea* wa = WorkAreaAt(workArea_);
  // Comparing the record addresses makes sure the catalogue describes the table now open in this
  // slot. Otherwise its field numbers could be applied to another table's record buffer.
  const bool reads = wa && !wa->file.virt.isVirtual && wa->file.recordBuffer &&
                     wa->typedRecord == catalogue_->Address(0);
  return reads ? wa : nullptr;
}

void TVrDataSet::ReadEngineRecord(char* buffer) {
  if (!catalogue_ || !catalogue_->Address(0) || !buffer) return;
  buffer[0] = static_cast<char>(*catalogue_->Address(0));
  WorkArea* stored = RecordBufferArea();
  size_t p = 1;
  for (int n = 1; n <= catalogue_->Count(); ++n) {
    const TDTField& field = catalogue_->Item(n);
    if (field.name.empty()) continue;
    const uint8_t* member = catalogue_->Address(n);
    char* target = buffer + p;
    if (stored && ds::ReadsStoredText(field)) {
      ds::ReadStoredValue(field, FieldStoredTextIn(*stored, n), target);
      p += field.DataAreaSize();
      continue;
    }
    switch (field.Category()) {
      case DbfCategory::Text: {
        // The data area's text slot is laid out like the typed member (a two-byte length for
        // the fields longer than 255 of FoxPro tables).
        const size_t length = TypedTextLength(member, field.length);
        const size_t prefix = TypedTextPrefix(field.length);
        SetTypedTextLength(reinterpret_cast<uint8_t*>(target), static_cast<uint16_t>(length));
        std::memcpy(target + prefix, member + prefix, length);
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
  WorkArea* stored = RecordBufferArea();
  size_t p = 1;
  for (int n = 1; n <= catalogue_->Count(); ++n) {
    const TDTField& field = catalogue_->Item(n);
    if (field.name.empty()) continue;
    const char* source = buffer + p;
    p += field.DataAreaSize();
    if (which != -1 && which != n) continue;
    uint8_t* member = catalogue_->Address(n);
    if (stored && ds::ReadsStoredText(field)) {
      if (!ds::WriteStoredValue(*stored, field, n, source)) return false;
      if (which == n) break;
      continue;
    }
    switch (field.Category()) {
      case DbfCategory::Text:
        PutSlotText(member, SlotText(reinterpret_cast<const uint8_t*>(source), field.length),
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
  // A memo is null while its record names no block (the grid shows "(Memo)", not "(MEMO)"), or
  // while the record being edited has an empty text for it.
  if (field->IsBlob()) {
    if (const std::string* text =
            buffer == ActiveBuffer() ? PendingMemo(field->FieldNo()) : nullptr)
      return !text->empty();
    uint16_t offset = 0, slotSize = 0;
    return FieldSlot(field, offset, slotSize) && slotSize >= 4 &&
           ds::GetInt32(buffer + offset) != 0;
  }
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
      const uint16_t capacity = SlotCapacity(slotSize);
      std::string_view text = SlotText(reinterpret_cast<const uint8_t*>(slot), capacity);
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      std::memcpy(out, text.data(), std::min(text.size(), dataSize == 0 ? 0 : dataSize - 1));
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
      const uint16_t capacity = std::min<uint16_t>(SlotCapacity(slotSize),
                                                   static_cast<uint16_t>(size == 0 ? 0 : size - 1));
      std::memset(target, 0, slotSize);
      PutSlotText(reinterpret_cast<uint8_t*>(target), std::string_view(in, strnlen(in, capacity)),
                  capacity);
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
