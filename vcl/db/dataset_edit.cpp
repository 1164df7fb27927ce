// TDataSet: editing, inserting, posting, cancelling and deleting records.
#include <algorithm>

#include "vcl/db/dataset.h"
#include "vcl/db/dbconsts.h"

namespace vcl {

// Takes a record through edit or insert and back to browsing. Edit, Insert and Append prepare the
// active buffer and enter the editing state; Post and Cancel run the subclass hook, return to
// dsBrowse and rebuild the window with Resync. Edit, Post and Delete run their hook through
// CheckOperation, which puts the cursor on the active record before each attempt and lets the
// error event choose to fail, abort or retry. Without a handler the error goes on to the caller,
// and the state change after the call is not reached.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError) {
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (onError) onError(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
      // daRetry: try again
    }
  }
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Controls write their pending edits first, because only then does Modified tell whether
      // there is anything to post. An untouched row is cancelled instead.
      UpdateRecord();
      if (Modified())
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (!IsEditMode(state_)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord);
}

void TDataSet::InitRecord(char* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // The default for a new row; callers replace it with bfBOF or bfEOF where no neighbouring record
  // marks the place.
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::ClearCalcFields(char*) {}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  // Calculated fields are computed before the state changes, so the controls see them with the
  // record change below.
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failing new-record handler leaves the dataset as it was before the insert.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Cleared after the handler has run, so default values it fills in do not count as edits, and
  // leaving the new row untouched cancels it.
  modified_ = false;
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, while the active row is still the old record. The new row
  // carries this bookmark to mark where it goes in.
  TBookmark before = GetBookmark();
  // The new row takes the active row's place; the rows after it move down.
  MoveBuffer(recordCount_, activeRecord_);
  char* buffer = ActiveBuffer();
  InitRecord(buffer);
  if (recordCount_ == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else if (!before.Empty())
    SetBookmarkData(buffer, before.Data());
  // In a full window the count stays, and the last row has become the spare.
  if (recordCount_ < bufferCount_) ++recordCount_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  char* buffer = buffers_[0];
  InitRecord(buffer);
  // With this flag SetCurrentRecord goes to the end of the table, so the fetches below start from
  // the last record.
  SetBookmarkFlag(buffer, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();  // the last records of the table above the new one
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  UpdateRecord();
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(dsBrowse);
  // Not exact: if the posted record can no longer be fetched, a neighbour takes its place.
  Resync({});
  DoAfterPost();
}

void TDataSet::InternalPost() {
  CheckRequiredFields();
}

// The first empty required field raises. Called from InternalPost, the error passes through
// OnPostError and the record stays in edit.
void TDataSet::CheckRequiredFields() {
  for (TField* field : fields_)
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull())
      DatabaseErrorFmt(SFieldRequired, {field->DisplayName()}, this);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforeCancel();
  // Kept before the state changes. Cancelling an insert removes the row, so another record becomes
  // active and the scroll events are due.
  bool scrolls = state_ == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  // With the record gone, Resync takes the next record, then the prior one, and otherwise empties
  // the window.
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  // Resync starts from the cursor, so the cursor must be on the active record first.
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
}

void TDataSet::SetFields(const std::vector<Variant>& values) {
  // Three values for five fields set the first three; surplus values are ignored.
  int n = std::min(static_cast<int>(values.size()), fields_.Count());
  for (int i = 0; i < n; ++i) {
    const Variant& value = values[static_cast<size_t>(i)];
    if (!value.IsEmpty()) fields_[i]->SetAsVariant(value);  // empty leaves the field as it is
  }
}

// Prepares the window as Insert and Append do, but stores through InternalAddRecord without
// CheckOperation, so OnPostError is not asked. The append branch fetches no rows above, since
// Resync rebuilds the window anyway.
void TDataSet::AddRecordWithValues(const std::vector<Variant>& values, bool append) {
  BeginInsertAppend();
  if (append) {
    ClearBuffers();
    InitRecord(buffers_[0]);
    SetBookmarkFlag(buffers_[0], bfEOF);
    recordCount_ = 1;
    bof_ = false;
  } else {
    TBookmark before = GetBookmark();
    MoveBuffer(recordCount_, activeRecord_);
    InitRecord(ActiveBuffer());
    if (recordCount_ == 0)
      SetBookmarkFlag(ActiveBuffer(), bfBOF);
    else if (!before.Empty())
      SetBookmarkData(ActiveBuffer(), before.Data());
    if (recordCount_ < bufferCount_) ++recordCount_;
  }
  InternalInsert();
  SetState(dsInsert);
  TryFinally(
      [&] {
        DoOnNewRecord();
        SetFields(values);
        DoBeforePost();
        InternalAddRecord(ActiveBuffer(), append);
      },
      [&] {
        SetState(dsBrowse);
        Resync({});
      });
  DoAfterPost();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  AddRecordWithValues(values, false);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  AddRecordWithValues(values, true);
}

}  // namespace vcl
