// The field catalogue of a DBF dataset, the size of its data area and the field definitions and
// field classes handed to the framework.
#include <cstring>

#include "components/ucommon.h"
#include "runtime/vrcommon.h"
#include "vcl/db/dbtypes.h"
#include "vcl/db/fielddefs.h"

namespace vorel {

// Reads the field descriptors of a work area into catalogue items and derives from them the types,
// sizes and record offsets the framework works with. Data size, framework type and framework size
// are each chosen by field category, so a change to one switch usually needs the same change in
// the others. ComputeRecordSize and InternalInitFieldDefs walk the catalogue in the same order and
// add up the same sizes, and FieldSlot later returns the offsets stored by InternalInitFieldDefs.
DbfCategory CategoryOf(char fieldType) {
  switch (fieldType) {
    case 'C':
      return DbfCategory::Text;
    case 'D':
      return DbfCategory::Date;
    case 'F':
    case 'N':
      return DbfCategory::Number;
    case 'L':
      return DbfCategory::Logical;
    case 'M':
      return DbfCategory::Memo;
    default:
      return DbfCategory::None;
  }
}

uint16_t TDTField::DataAreaSize() const {
  switch (Category()) {
    case DbfCategory::Text:
      return static_cast<uint16_t>(length + TypedTextPrefix(length));
    case DbfCategory::Date:
      return 8;
    case DbfCategory::Number:
      return decimals > 0 || IsWideInteger() ? 8 : 4;
    case DbfCategory::Logical:
      return 2;
    case DbfCategory::Memo:
      return 4;
    case DbfCategory::None:
      break;
  }
  return 0;
}

vcl::TFieldType TDTField::FrameworkType(bool memoAsInteger) const {
  switch (Category()) {
    case DbfCategory::Text:
      return vcl::ftString;
    case DbfCategory::Date:
      return vcl::ftDate;
    case DbfCategory::Number:
      if (decimals > 0) return vcl::ftFloat;
      return IsWideInteger() ? vcl::ftLargeint : vcl::ftInteger;
    case DbfCategory::Logical:
      return vcl::ftBoolean;
    case DbfCategory::Memo:
      // Both choices occupy 4 bytes in DataAreaSize, so the flag changes the field type but not
      // the record layout.
      return memoAsInteger ? vcl::ftInteger : vcl::ftMemo;
    case DbfCategory::None:
      break;
  }
  return vcl::ftUnknown;
}

int TDTField::FrameworkSize() const {
  const DbfCategory category = Category();
  return category == DbfCategory::Text || category == DbfCategory::Number ? length : 0;
}

// ---- Catalogue ------------------------------------------------------------------------------

TDbfFieldProps::TDbfFieldProps(WorkArea& wa, bool live) {
  const int count = static_cast<int>(wa.file.fields.size());
  const auto* start = static_cast<const uint8_t*>(FieldAddressIn(wa, 0));
  for (int n = 1; n <= count; ++n) {
    auto field = std::make_unique<TDTField>();
    field->name = FieldIn(wa, n);
    field->fieldType = FieldTypeIn(wa, n);
    field->length = FieldLenIn(wa, n);
    field->decimals = FieldDecIn(wa, n);
    const auto* address = static_cast<const uint8_t*>(FieldAddressIn(wa, n));
    // Kept as a distance, not a pointer, so that the same offset serves the live record and a
    // private copy.
    field->offset = start && address ? static_cast<uint16_t>(address - start) : 0;
    fields_.push_back(std::move(field));
  }
  if (!wa.typedRecord) return;
  if (live) {
    // Borrowed memory: the work area still owns it, and DetachRecord drops the pointer.
    record_ = wa.typedRecord;
    return;
  }
  copySize_ = wa.typedRecordSize;
  copy_ = std::make_unique<uint8_t[]>(copySize_);
  std::memcpy(copy_.get(), wa.typedRecord, copySize_);
  record_ = copy_.get();
}

uint8_t* TDbfFieldProps::Address(int n) const {
  if (!record_) return nullptr;
  return n == 0 ? record_ : record_ + Item(n).offset;
}

void TDbfFieldProps::DetachRecord() {
  if (Live()) record_ = nullptr;
}

// ---- Layout handed to the framework ---------------------------------------------------------

uint16_t TVrDataSet::ComputeRecordSize() {
  // Zero means "not computed yet", which no real result can be because the sum starts at 1.
  if (cachedRecordSize_ != 0 || !catalogue_) return cachedRecordSize_;
  // The fields start at byte 1. Text of length 10, a date and a logical give 1 + 11 + 8 + 2 = 22,
  // with offsets 1, 12 and 20.
  uint32_t size = 1;
  for (int n = 1; n <= catalogue_->Count(); ++n)
    if (!catalogue_->Name(n).empty()) size += catalogue_->Item(n).DataAreaSize();
  // Summed in 32 bits so that an oversized record is noticed before the narrowing below.
  if (size > 0xFFFF) throw vcl::ERangeError();
  cachedRecordSize_ = static_cast<uint16_t>(size);
  return cachedRecordSize_;
}

void TVrDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  fieldOffsets_.clear();
  if (!catalogue_) throw vcl::EDatabaseError(Name() + ".DbfFields undefined. Set Active to TRUE");
  const bool memoAsInteger = MemoAsInteger();
  uint32_t offset = 1;
  // Nameless fields keep a slot of 0, so index n - 1 stays right for the fields after them.
  fieldOffsets_.assign(static_cast<size_t>(catalogue_->Count()), 0);
  for (int n = 1; n <= catalogue_->Count(); ++n) {
    const TDTField& field = catalogue_->Item(n);
    if (field.name.empty()) continue;
    fieldOffsets_[static_cast<size_t>(n - 1)] = static_cast<uint16_t>(offset);
    offset += field.DataAreaSize();
    FieldDefs().Add(field.name, field.FrameworkType(memoAsInteger), field.FrameworkSize(), false,
                    n);
  }
}

vcl::TFieldClass TVrDataSet::GetFieldClass(vcl::TFieldType type) {
  switch (type) {
    case vcl::ftInteger:
      return &vcl::CreateFieldOfClass<TVrIntegerField>;
    case vcl::ftFloat:
      return &vcl::CreateFieldOfClass<TVrFloatField>;
    case vcl::ftLargeint:
      return &vcl::CreateFieldOfClass<TVrLargeintField>;
    case vcl::ftDate:
      return &vcl::CreateFieldOfClass<TVrDateField>;
    default:
      return TVrPrimDataset::GetFieldClass(type);
  }
}

bool TVrDataSet::FieldSlot(const vcl::TField* field, uint16_t& offset, uint16_t& size) const {
  const int n = field->FieldNo();
  // The offsets can still be empty while a catalogue exists, hence the separate size test. On
  // false, offset and size are left untouched.
  if (!catalogue_ || n < 1 || n > catalogue_->Count() ||
      static_cast<size_t>(n) > fieldOffsets_.size() || catalogue_->Name(n).empty())
    return false;
  offset = fieldOffsets_[static_cast<size_t>(n - 1)];
  size = catalogue_->Item(n).DataAreaSize();
  return true;
}

}  // namespace vorel
