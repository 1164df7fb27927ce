/*
 * Serves table rows to the framework through one cursor, pos_ with vanished_, which the fetch,
 * navigation, post and delete hooks share. InternalOpen sizes the record buffers and puts the
 * cursor before the first row; GetRecord then steps it and FillBuffer copies the row out with its
 * record number and row id behind it. Field reads and writes use the buffer RowBuffer picks for
 * the current state, so an edited column reaches the table only when the record is posted.
 * Bookmarks hold row ids, not indexes, which lets GotoId find a row again after others were
 * erased.
 */
#include "tests/support/memory_dataset.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/memory_internal.h"
#include "vcl/core/sysutils.h"

namespace vorel::test {

using namespace vcl;

// ---- TMemDataSet: buffers
// -------------------------------------------------------------------------
//
// Record buffer: the row's data area (R bytes), the calculated-field area (C bytes), then the
// record number (4 bytes), the bookmark flag (1 byte) and the bookmark, the row id (4 bytes).

TMemDataSet::TMemDataSet(TComponent* owner, MemTable* table) : TDataSet(owner), table_(table) {}

TMemDataSet::~TMemDataSet() {
  // Closing has to happen here: once the base destructor runs, virtual calls no longer reach this
  // class's hooks.
  Destroying();
  Close();
}

// With 20 row bytes and 6 calculated bytes this is 26: the record number fills bytes 26 to 29, the
// flag is byte 30 and the bookmark bytes 31 to 34.
int TMemDataSet::InfoOffset() const {
  return table_->RecordSize() + CalcFieldsSize();
}

char* TMemDataSet::AllocRecordBuffer() {
  buffers_.push_back(std::make_unique<char[]>(static_cast<size_t>(bufferSize_)));
  return buffers_.back().get();
}

void TMemDataSet::FreeRecordBuffer(char*& buffer) {
  // buffers_ owns the memory and the framework holds bare pointers, so the owner is looked up by
  // address.
  auto it = std::find_if(buffers_.begin(), buffers_.end(),
                         [&](const auto& b) { return b.get() == buffer; });
  if (it == buffers_.end()) throw std::logic_error("freeing a buffer twice");
  buffers_.erase(it);
  buffer = nullptr;
}

uint16_t TMemDataSet::GetRecordSize() {
  return static_cast<uint16_t>(table_->RecordSize());
}

void TMemDataSet::GetBookmarkData(char* buffer, char* data) {
  std::memcpy(data, buffer + InfoOffset() + 5, 4);
}

void TMemDataSet::SetBookmarkData(char* buffer, const char* data) {
  std::memcpy(buffer + InfoOffset() + 5, data, 4);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(char* buffer) {
  return static_cast<TBookmarkFlag>(buffer[InfoOffset() + 4]);
}

void TMemDataSet::SetBookmarkFlag(char* buffer, TBookmarkFlag flag) {
  buffer[InfoOffset() + 4] = static_cast<char>(flag);
}

void TMemDataSet::InternalInitRecord(char* buffer) {
  std::memset(buffer, 0, static_cast<size_t>(bufferSize_));
}

void TMemDataSet::ClearCalcFields(char* buffer) {
  std::memset(buffer + table_->RecordSize(), 0, static_cast<size_t>(CalcFieldsSize()));
}

void TMemDataSet::FillBuffer(char* buffer) {
  // Needs pos_ on an existing row. The data is copied at once because DataAt's pointer lasts only
  // until the next call; the calculated area is left as it was.
  std::memcpy(buffer, table_->DataAt(pos_), static_cast<size_t>(table_->RecordSize()));
  WriteInt32(buffer + InfoOffset(), pos_ + 1);
  SetBookmarkFlag(buffer, bfCurrent);
  WriteInt32(buffer + InfoOffset() + 5, table_->IdAt(pos_));
}

TGetResult TMemDataSet::GetRecord(char* buffer, TGetMode mode, bool doCheck) {
  ++fetchCount;
  // A simulated failure returns before the cursor moves, so a repeated fetch carries on from the
  // same place.
  if (failFetches > 0) {
    --failFetches;
    if (doCheck) DatabaseError("Table damaged", this);
    return grError;
  }
  int n = table_->Count();
  switch (mode) {
    case gmCurrent:
      if (vanished_ || pos_ < 0 || pos_ >= n) return grError;
      break;
    case gmNext:
      // After a delete the following row has slid into pos_, so only the flag is cleared. Erasing
      // index 2 of 5 makes gmNext answer index 2 without a step, while gmPrior steps to 1.
      if (vanished_)
        vanished_ = false;
      else if (pos_ < n)
        ++pos_;
      if (pos_ >= n) {
        // Pinning the cursor to n also covers a table that shrank behind the dataset's back.
        pos_ = n;
        return grEOF;
      }
      break;
    case gmPrior:
      vanished_ = false;
      if (pos_ >= 0) --pos_;
      if (pos_ < 0) {
        pos_ = -1;
        return grBOF;
      }
      break;
  }
  FillBuffer(buffer);
  // Comes after the copy so that calculated fields can draw on the row just loaded.
  GetCalcFields(buffer);
  return grOK;
}

// ---- Cursor -----------------------------------------------------------------------------------

void TMemDataSet::InternalInitFieldDefs() {
  if (!table_) DatabaseError("No table", this);
  FieldDefs().Clear();
  for (size_t i = 0; i < table_->columns.size(); ++i) {
    const MemColumn& c = table_->columns[i];
    // Field numbers start at 1, so column 0 is field 1; GetFieldData and SetFieldData subtract 1
    // to get back to the column.
    FieldDefs().Add(c.name, c.type, c.type == ftString ? c.size : 0, false,
                    static_cast<int>(i) + 1);
  }
}

void TMemDataSet::InternalOpen() {
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(4);
  // Computed after the fields are bound because InfoOffset includes CalcFieldsSize. The 9 bytes
  // are the record number (4), the flag (1) and the bookmark (4).
  bufferSize_ = InfoOffset() + 9;
  pos_ = -1;
  vanished_ = false;
  cursorOpen_ = true;
}

void TMemDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  cursorOpen_ = false;
}

void TMemDataSet::InternalFirst() {
  pos_ = -1;
  vanished_ = false;
}

void TMemDataSet::InternalLast() {
  pos_ = table_->Count();
  vanished_ = false;
}

// With ids 1, 2, 4 in the table, going to id 3 sets vanished_ and pos_ 2, the row with id 4. An id
// above all the others lands on Count.
void TMemDataSet::GotoId(int32_t id) {
  int index = table_->IndexOfId(id);
  vanished_ = index < 0;
  // A vanished row stood where the next larger id stands now.
  pos_ = index >= 0 ? index : table_->IndexForId(id);
}

void TMemDataSet::InternalSetToRecord(char* buffer) {
  GotoId(ReadInt32(buffer + InfoOffset() + 5));
}

void TMemDataSet::InternalGotoBookmark(const char* bookmark) {
  GotoId(ReadInt32(bookmark));
}

void TMemDataSet::InternalAddRecord(char* buffer, bool) {
  // The table assigns the id and always appends, so the new row is the last one wherever the
  // cursor stood.
  table_->AddRowData(buffer);
  pos_ = table_->Count() - 1;
  vanished_ = false;
}

void TMemDataSet::InternalPost() {
  TDataSet::InternalPost();
  if (State() == dsInsert) {
    InternalAddRecord(ActiveBuffer(), true);
    return;
  }
  // An edit overwrites the row under the cursor, so there must still be one.
  if (vanished_ || pos_ < 0 || pos_ >= table_->Count())
    DatabaseError("Record was deleted by another user", this);
  table_->StoreAt(pos_, ActiveBuffer());
}

void TMemDataSet::InternalDelete() {
  if (vanished_ || pos_ < 0 || pos_ >= table_->Count())
    DatabaseError("Record was deleted by another user", this);
  // pos_ stays put as the next row moves into it. EraseAt throws for a generated row, and then
  // vanished_ is not set.
  table_->EraseAt(pos_);
  vanished_ = true;  // between the neighbours now
}

void TMemDataSet::InternalHandleException() {
  try {
    // Rethrows the exception being handled, so this must be called from inside a catch block.
    // Anything not derived from std::exception passes on to the caller.
    throw;
  } catch (const std::exception& e) {
    handledErrors.push_back(e.what());
  }
}

int TMemDataSet::GetRecNo() {
  CheckActive();
  // The number comes from the buffer, not from pos_, since fetching ahead can leave the cursor on
  // a row other than the active one.
  char* buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (State() != dsCalcFields && IsEmpty()) return -1;
  return ReadInt32(buffer + InfoOffset());
}

int TMemDataSet::GetRecordCount() {
  CheckActive();
  return table_->Count();
}

void TMemDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  // Asking for the current record does nothing, not even the scroll events.
  if (recNo == RecNo()) return;
  DoBeforeScroll();
  if (recNo < 1 || recNo > table_->Count()) return;
  pos_ = recNo - 1;
  vanished_ = false;
  Resync({rmCenter});
  DoAfterScroll();
}

// ---- Fields -----------------------------------------------------------------------------------

char* TMemDataSet::RowBuffer() {
  // A null result means there is no row to work on: GetFieldData then reports null and
  // SetFieldData raises an error.
  switch (State()) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
      return CalcBuffer();
    default:
      return nullptr;
  }
}

bool TMemDataSet::GetFieldData(TField* field, void* buffer) {
  char* row = RowBuffer();
  if (!row) return false;
  const char* slot;
  int size = field->DataSize();
  if (field->FieldNo() > 0) {
    slot = row + table_->SlotOffset(static_cast<size_t>(field->FieldNo() - 1));
  } else {
    // Fields without a positive number are not table columns; their slots lie in the calculated
    // area behind the row.
    slot = row + table_->RecordSize() + field->Offset();
  }
  // A null buffer only asks whether the field has a value.
  if (slot[0] && buffer && size > 0) std::memcpy(buffer, slot + 1, static_cast<size_t>(size));
  return slot[0] != 0;
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer) {
  TDataSetState s = State();
  if (!(IsEditMode(s) || s == dsCalcFields || s == dsFilter || s == dsNewValue))
    DatabaseError(SNotEditing, this);
  char* row = RowBuffer();
  if (!row) DatabaseError(SNotEditing, this);
  int size = field->DataSize();
  char* slot;
  if (field->FieldNo() > 0) {
    // While fields are being calculated, only calculated ones may be written.
    if (s == dsCalcFields) DatabaseError(SNotEditing, this);
    if (field->ReadOnly() && s != dsSetKey && s != dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()}, this);
    // Validation precedes any write, so if it throws the old value is still in the slot.
    field->Validate(buffer);
    slot = row + table_->SlotOffset(static_cast<size_t>(field->FieldNo() - 1));
  } else {
    slot = row + table_->RecordSize() + field->Offset();
  }
  if (field->FieldKind() != fkInternalCalc) {
    slot[0] = buffer ? 1 : 0;
    if (size > 0) {
      if (buffer)
        std::memcpy(slot + 1, buffer, static_cast<size_t>(size));
      else
        std::memset(slot + 1, 0, static_cast<size_t>(size));
    }
  }
  // Writes made during calculation raise no change event.
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue) DataEvent(deFieldChange, field);
}

}  // namespace vorel::test
