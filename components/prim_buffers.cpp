// TVrPrimDataset: the record-buffer layout, result codes, buffers, bookmarks, the fetch hook and
// the field-data hooks.
#include <cstring>

#include "components/components_internal.h"
#include "components/vrprimds.h"
#include "vcl/core/exception.h"
#include "vcl/core/sysutils.h"
#include "vcl/db/dbconsts.h"

namespace vorel {

namespace {

// Defines how a record buffer is divided and moves records, bookmarks and field values through it.
// ComputeBufferLayout has to run before buffers are allocated, because the other methods rely on
// the offsets it stores. GetRecord has a Vri hook fill the buffer and then adds the bookmark flag,
// record number and calculated fields. GetFieldData and SetFieldData work on the buffer that
// FieldBuffer picks for the current state. The hooks report failure as codes, which CheckError
// turns into exceptions.
constexpr int RecordInfoSize = 6;  // record number, reserved byte, bookmark flag
constexpr int BookmarkFlagAt = 5;

uint16_t CheckedOffset(long value) {
  if (value < 0 || value > 0xFFFF) throw vcl::ERangeError();
  return static_cast<uint16_t>(value);
}

}  // namespace

TVrPrimDataset::TVrPrimDataset(vcl::TComponent* owner) : vcl::TDataSet(owner) {}

TVrPrimDataset::~TVrPrimDataset() = default;

// ---- Result codes ---------------------------------------------------------------------------

void TVrPrimDataset::CheckError(int32_t code) {
  if (code == VriOk) return;
  if (code == VriNoFileName) throw vcl::Exception("Missing DbfFilename property");
  if (code >= VriOpenFailed && code <= VriEof)
    throw vcl::Exception("Dataset error: " + std::to_string(code));
  throw vcl::Exception("Dataset error: " + VriErrorText(code));
}

std::string TVrPrimDataset::VriErrorText(int32_t code) {
  return std::to_string(code);
}

bool TVrPrimDataset::VriIsEmpty() {
  return IsEmpty();
}

// ---- Layout ---------------------------------------------------------------------------------

void TVrPrimDataset::ComputeBufferLayout(int recordSize, int calcFieldsSize, int blobFields,
                                         int bookmarkSize) {
  // The order is record data, calculated fields, four bytes per blob field, record info, bookmark.
  // Sizes 100 and 20 with two blob fields and a 4-byte bookmark give offsets 120, 128 and 134 and
  // a total of 138.
  const uint16_t r = CheckedOffset(recordSize);
  const uint16_t blobs = CheckedOffset(long{r} + calcFieldsSize);
  const uint16_t info = CheckedOffset(long{blobs} + 4L * blobFields);
  const uint16_t bookmark = CheckedOffset(long{info} + RecordInfoSize);
  const uint16_t size = CheckedOffset(long{bookmark} + bookmarkSize);
  // Members are assigned only after every offset has passed its check, so a range error leaves the
  // previous layout whole.
  recordSize_ = r;
  blobSlotOffset_ = blobs;
  recordInfoOffset_ = info;
  bookmarkOffset_ = bookmark;
  bufferSize_ = size;
}

char* TVrPrimDataset::AllocRecordBuffer() {
  char* buffer = new char[bufferSize_ == 0 ? 1 : bufferSize_];
  std::memset(buffer, 0, bufferSize_ == 0 ? 1 : bufferSize_);
  return buffer;
}

void TVrPrimDataset::FreeRecordBuffer(char*& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

uint16_t TVrPrimDataset::GetRecordSize() {
  return recordSize_;
}

void TVrPrimDataset::ClearCalcFields(char* buffer) {
  // Clears the flag byte in front of each calculated value too, which makes them all read as null.
  std::memset(buffer + recordSize_, 0, static_cast<size_t>(CalcFieldsSize()));
}

int32_t TVrPrimDataset::BufferRecNo(const char* buffer) const {
  return ds::GetInt32(buffer + recordInfoOffset_);
}

// ---- Bookmarks ------------------------------------------------------------------------------

void TVrPrimDataset::GetBookmarkData(char* buffer, char* data) {
  // BookmarkSize() must still be the size the layout was computed with, or the copy runs past the
  // buffer.
  std::memcpy(data, buffer + bookmarkOffset_, static_cast<size_t>(BookmarkSize()));
}

void TVrPrimDataset::SetBookmarkData(char* buffer, const char* data) {
  std::memcpy(buffer + bookmarkOffset_, data, static_cast<size_t>(BookmarkSize()));
}

vcl::TBookmarkFlag TVrPrimDataset::GetBookmarkFlag(char* buffer) {
  return static_cast<vcl::TBookmarkFlag>(buffer[recordInfoOffset_ + BookmarkFlagAt]);
}

void TVrPrimDataset::SetBookmarkFlag(char* buffer, vcl::TBookmarkFlag flag) {
  buffer[recordInfoOffset_ + BookmarkFlagAt] = static_cast<char>(flag);
}

int TVrPrimDataset::CompareBookmarks(const char* a, const char* b) {
  if (!a && !b) return 0;
  // A null bookmark sorts after any other.
  if (a && !b) return -1;
  if (!a) return 1;
  // 2 marks "no answer": if the cursor is closed or the hook leaves it alone, the bookmarks count
  // as equal.
  int result = 2;
  if (cursorOpen_) VriCompareBookmarks(a, b, result);
  return result == 2 ? 0 : result;
}

bool TVrPrimDataset::BookmarkValid(const char* bookmark) {
  if (!cursorOpen_) return false;
  // The check really moves the cursor, so the framework is told that its idea of the current
  // position no longer holds.
  CursorPosChanged();
  const int32_t moved = VriGotoBookmark(bookmark);
  int32_t recordNumber = 0;
  // Without a buffer this only asks whether the record can be read.
  const int32_t read = VriGetRecord(nullptr, recordNumber);
  return moved == VriOk && read == VriOk;
}

// ---- Fetching -------------------------------------------------------------------------------

vcl::TGetResult TVrPrimDataset::GetRecord(char* buffer, vcl::TGetMode mode, bool doCheck) {
  int32_t recordNumber = 0;
  int32_t code;
  switch (mode) {
    case vcl::gmNext:
      code = VriGetNextRecord(buffer, recordNumber);
      break;
    case vcl::gmPrior:
      code = VriGetPriorRecord(buffer, recordNumber);
      break;
    default:
      code = VriGetRecord(buffer, recordNumber);
      break;
  }
  if (code == VriOk) {
    SetBookmarkFlag(buffer, vcl::bfCurrent);
    ds::PutInt32(buffer + recordInfoOffset_, recordNumber);
    // Needs the record data in place, since calculated fields are worked out from it.
    GetCalcFields(buffer);
    // Calculation handlers are application code and may move the cursor, so it is set to the
    // fetched record afterwards. A failure here throws even when doCheck is false.
    CheckError(VriSetToBookmark(buffer + bookmarkOffset_));
    return vcl::grOK;
  }
  // Reaching either end is a normal result, so it is returned before doCheck can raise an
  // exception.
  if (code == VriBof) return vcl::grBOF;
  if (code == VriEof) return vcl::grEOF;
  if (doCheck) CheckError(code);
  return vcl::grError;
}

bool TVrPrimDataset::GetCurrentRecord(char* buffer) {
  // A row not flagged bfCurrent, such as one being inserted, has no stored record to fetch.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != vcl::bfCurrent) return false;
  UpdateCursorPos();
  int32_t recordNumber = 0;
  return VriGetRecord(buffer, recordNumber) == VriOk;
}

// ---- Field data -----------------------------------------------------------------------------

char* TVrPrimDataset::FieldBuffer() {
  switch (State()) {
    case vcl::dsBrowse:
      // An empty table still has an active buffer, but no record in it.
      return VriIsEmpty() ? nullptr : ActiveBuffer();
    case vcl::dsEdit:
    case vcl::dsInsert:
      return ActiveBuffer();
    case vcl::dsCalcFields:
      return CalcBuffer();
    default:
      return nullptr;
  }
}

bool TVrPrimDataset::GetFieldData(vcl::TField* field, void* buffer) {
  char* row = FieldBuffer();
  if (!row) return false;
  // Positive numbers are table fields, read through the hook; the others live in the calculated
  // area of the buffer.
  if (field->FieldNo() > 0) {
    uint8_t isNull = 0;
    CheckError(VriGetFieldData(field, row, isNull, buffer));
    return isNull == 0;
  }
  const vcl::TDataSetState state = State();
  if (state != vcl::dsBrowse && state != vcl::dsEdit && state != vcl::dsInsert &&
      state != vcl::dsCalcFields)
    return false;
  // Each slot is a flag byte followed by the value: with a record size of 100, the field at offset
  // 0 has its flag at 100 and data from 101.
  const char* slot = row + recordSize_ + field->Offset();
  const bool hasValue = slot[0] != 0;
  // A null buffer merely asks whether the field has a value.
  if (hasValue && buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
  return hasValue;
}

void TVrPrimDataset::SetFieldData(vcl::TField* field, const void* buffer) {
  const vcl::TDataSetState state = State();
  if (!(state == vcl::dsEdit || state == vcl::dsInsert || state == vcl::dsSetKey ||
        state == vcl::dsCalcFields || state == vcl::dsFilter || state == vcl::dsNewValue))
    throw vcl::EDatabaseError(vcl::SNotEditing);
  char* row = FieldBuffer();
  if (!row) return;
  if (field->FieldNo() <= 0) {
    char* slot = row + recordSize_ + field->Offset();
    // A null buffer sets the field to null; the old bytes stay behind the cleared flag.
    slot[0] = buffer ? 1 : 0;
    if (buffer) std::memcpy(slot + 1, buffer, static_cast<size_t>(field->DataSize()));
  } else {
    // Calculation handlers may fill calculated fields only, not table fields.
    if (state == vcl::dsCalcFields) throw vcl::EDatabaseError(vcl::SNotEditing);
    if (field->ReadOnly() && state != vcl::dsSetKey && state != vcl::dsFilter)
      throw vcl::EDatabaseError(vcl::FormatText(vcl::SFieldReadOnly, {field->DisplayName()}));
    // Runs before the value is stored, so a validation exception leaves the row as it was.
    field->Validate(buffer);
    if (field->FieldKind() != vcl::fkInternalCalc) CheckError(VriSetFieldData(field, row, buffer));
  }
  if (state != vcl::dsCalcFields && state != vcl::dsFilter && state != vcl::dsNewValue)
    DataEvent(vcl::deFieldChange, field);
}

}  // namespace vorel
