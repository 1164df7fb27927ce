// TVrPrimDataset: opening and closing the cursor, editing, positioning and searching, each over
// the Vri hooks.
#include <cstring>

#include "components/vrprimds.h"
#include "vcl/core/exception.h"

namespace vorel {

// ---- Open and close -------------------------------------------------------------------------

void TVrPrimDataset::OpenCursor(bool infoQuery) {
  CheckError(VriOpen());
  // Set after VriOpen's code has passed CheckError and before the base call, so IsCursorOpen
  // already answers true while the base opens the cursor.
  cursorOpen_ = true;
  vcl::TDataSet::OpenCursor(infoQuery);
}

// The order matters: CreateFields builds the default fields from the definitions, BindFields ties
// fields to them, and the buffer layout needs the calculated size and blob count that binding
// settles.
void TVrPrimDataset::InternalOpen() {
  const uint16_t recordSize = VriGetRecordSize();
  SetBookmarkSize(VriGetBookmarkSize());
  VriGetCursorKind();
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  ComputeBufferLayout(recordSize, CalcFieldsSize(), BlobFieldCount(), BookmarkSize());
  VriSetToBegin();  // an empty table is no error here
}

// Undoes OpenCursor in reverse: the base closes first, while the engine's table is still open, and
// the flag drops last.
void TVrPrimDataset::CloseCursor() {
  vcl::TDataSet::CloseCursor();
  VriClose();
  cursorOpen_ = false;
}

void TVrPrimDataset::InternalClose() {
  // Fields are unbound before the default ones are destroyed; persistent fields stay for the next
  // opening.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

bool TVrPrimDataset::IsCursorOpen() {
  return cursorOpen_;
}

// ---- Counting and numbering -----------------------------------------------------------------

int TVrPrimDataset::GetRecordCount() {
  CheckActive();
  return VriGetRecordCount();
}

int TVrPrimDataset::GetRecNo() {
  CheckActive();
  // While fields are being calculated, the record at hand is in CalcBuffer, not in the active
  // buffer.
  const char* buffer = State() == vcl::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buffer ? BufferRecNo(buffer) : -1;
}

bool TVrPrimDataset::IsSequenced() {
  // Under a filter the visible records skip numbers, so a record number no longer tells the
  // position.
  return !Filtered();
}

// ---- Editing --------------------------------------------------------------------------------

void TVrPrimDataset::DoOnNewRecord() {
  if (GetRecordCount() < 1) ClearBuffers();
  vcl::TDataSet::DoOnNewRecord();
}

void TVrPrimDataset::InternalEdit() {
  int32_t recordNumber = 0;
  // Rereads the record into the active buffer, so the edit starts from the engine's values; the
  // number returned is not used.
  CheckError(VriGetRecord(ActiveBuffer(), recordNumber));
}

void TVrPrimDataset::InternalRefresh() {
  CheckError(VriForceReread());
}

void TVrPrimDataset::InternalInitRecord(char* buffer) {
  std::memset(buffer, 0, BufferSize());
  VriInitRecord(buffer);  // a blank record needs no error report
}

void TVrPrimDataset::InternalAddRecord(char* buffer, bool append) {
  CheckError(append ? VriAppendRecord(buffer) : VriInsertRecord(buffer));
}

void TVrPrimDataset::InternalPost() {
  vcl::TDataSet::InternalPost();  // required fields
  // Any state but dsEdit inserts, so a record begun with Append is also posted through
  // VriInsertRecord; VriAppendRecord serves InternalAddRecord.
  if (State() == vcl::dsEdit)
    CheckError(VriPostRecord(ActiveBuffer(), 1));
  else
    CheckError(VriInsertRecord(ActiveBuffer()));
}

void TVrPrimDataset::InternalDelete() {
  CheckError(VriDeleteRecord());
}

// ---- Positioning ----------------------------------------------------------------------------

void TVrPrimDataset::InternalFirst() {
  CheckError(VriSetToBegin());
}

void TVrPrimDataset::InternalLast() {
  CheckError(VriSetToEnd());
}

void TVrPrimDataset::InternalGotoBookmark(const char* bookmark) {
  CheckError(VriGotoBookmark(bookmark));
}

void TVrPrimDataset::InternalSetToRecord(char* buffer) {
  // A record buffer carries its own bookmark at BookmarkOffset, so going to the buffer's record is
  // going to that bookmark.
  CheckError(VriGotoBookmark(buffer + BookmarkOffset()));
}

void TVrPrimDataset::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (recNo == GetRecNo()) return;
  DoBeforeScroll();
  // A refused number raises nothing: the buffers stay as they are and DoAfterScroll is not called.
  if (VriSetToRecNo(recNo) != VriOk) return;
  // Without rmExact, the resync settles for a neighbouring record when the one reached cannot be
  // read.
  Resync({vcl::rmCenter});
  DoAfterScroll();
}

bool TVrPrimDataset::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  // The framework reads ahead to fill its buffers, so the engine may stand on another record. This
  // brings it back to the active one, from which a search without restart must step.
  UpdateCursorPos();
  CursorPosChanged();
  int32_t recordNumber = 0;
  int32_t code;
  if (goForward) {
    if (restart) CheckError(VriSetToBegin());
    code = VriGetNextRecord(nullptr, recordNumber);
  } else {
    if (restart) CheckError(VriSetToEnd());
    code = VriGetPriorRecord(nullptr, recordNumber);
  }
  if (code == VriOk) {
    Resync({vcl::rmExact, vcl::rmCenter});
    SetFound(true);
  }
  if (Found()) DoAfterScroll();
  return Found();
}

// ---- Searching ------------------------------------------------------------------------------

bool TVrPrimDataset::Locate(const std::string& keyFields, const vcl::Variant& keyValues,
                            vcl::TLocateOptions options) {
  // A pending edit is posted first: the search moves the cursor away from the edited record.
  CheckBrowseMode();
  DoBeforeScroll();
  // The third argument lets the search move the cursor, so the buffers must be resynchronised
  // after a hit. After a miss they are left alone.
  const bool found = VriLocateRecord(keyFields, keyValues, true, options);
  if (found) {
    Resync({vcl::rmExact, vcl::rmCenter});
    DoAfterScroll();
  }
  return found;
}

vcl::Variant TVrPrimDataset::Lookup(const std::string& keyFields, const vcl::Variant& keyValues,
                                    const std::string& resultFields) {
  CheckActive();
  vcl::Variant result = vcl::Variant::Null();
  // Searches without moving the cursor, so no scroll events or resync are needed; no match gives
  // Null.
  if (!VriLocateRecord(keyFields, keyValues, false, {})) return result;
  // In dsCalcFields, field values come from the buffer being calculated, here TempBuffer, instead
  // of the active record. The previous state must come back even when a calculation raises, hence
  // TryFinally.
  const vcl::TDataSetState previous = SetTempState(vcl::dsCalcFields);
  vcl::TryFinally(
      [&] {
        CalculateFields(TempBuffer());
        result = FieldValues(resultFields);
      },
      [&] { RestoreState(previous); });
  return result;
}

}  // namespace vorel
