// TDataSet: construction, opening and closing, states, notifications and data events.
#include "vcl/db/dataset.h"

#include "vcl/db/datasource.h"
#include "vcl/db/dbconsts.h"

namespace vcl {

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fieldDefs_(this), fields_(this) {}

// Overrides in a subclass are no longer reached from here, so state_ is set directly instead of
// through SetActive.
TDataSet::~TDataSet() {
  Destroying();
  // A subclass has closed the cursor in its own destructor; what is left is the base's part.
  state_ = dsInactive;
  while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
  // The dataset destroys its fields, those created by default and those of other owners.
  while (fields_.Count() > 0) {
    // Each field leaves the list and loses its link to the dataset before it is deleted, so the
    // list holds no deleted field and the loop advances whatever the field's destructor does.
    TField* field = fields_.items_.back();
    fields_.items_.pop_back();
    field->dataSet_ = nullptr;
    delete field;
  }
}

// ---- Opening and closing ----------------------------------------------------------------------

void TDataSet::SetActive(bool active) {
  // During loading the request is only noted; Loaded carries it out.
  if (ComponentState().Contains(csLoading)) {
    streamedActive_ = active;
    return;
  }
  if (active == Active()) return;
  if (active) {
    // Outside the try block: a BeforeOpen handler that throws stops the opening before there is
    // anything to clean up.
    DoBeforeOpen();
    try {
      OpenCursor(false);
    } catch (...) {
      // CloseCursor also runs when InternalOpen itself failed, so InternalClose must cope with a
      // partly opened cursor. The original exception is then passed on.
      SetState(dsInactive);
      CloseCursor();
      throw;
    }
    OpenCursorComplete();
  } else {
    bool destroying = ComponentState().Contains(csDestroying);
    if (!destroying) DoBeforeClose();
    // Sources learn of the inactive state before the buffers and the cursor are released. During
    // destruction the two close events are left out.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) DoAfterClose();
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery)
    InternalInitFieldDefs();
  else
    DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Decided before InternalOpen, so that fields added while opening do not change the answer.
  defaultFields_ = fields_.Count() == 0;
  InternalOpen();
  internalOpenComplete_ = true;
  UpdateBufferCount();
  bof_ = true;
}

void TDataSet::OpenCursorComplete() {
  // The state is set first so that AfterOpen handlers find the dataset in dsBrowse. AfterScroll
  // follows only if there is a record to stand on.
  SetState(dsBrowse);
  DoAfterOpen();
  if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::CloseCursor() {
  internalOpenComplete_ = false;
  ClearBuffers();
  SetBufListSize(0);
  // defaultFields_ is reset only after this call, so InternalClose can still tell whether the
  // dataset was opened without fields of its own.
  InternalClose();
  bufferCount_ = 0;
  defaultFields_ = false;
}

void TDataSet::InitFieldDefs() {
  // An open cursor supplies the definitions directly. Otherwise CloseCursor follows an
  // OpenCursor(true) that does not go through InternalOpen, so InternalClose must accept that case
  // too.
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // Open for information only, and close again.
  TryFinally([&] { OpenCursor(true); }, [&] { CloseCursor(); });
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (!streamedActive_) return;
  // Cleared before the attempt, so a failed opening is not repeated by a later call of Loaded.
  streamedActive_ = false;
  try {
    SetActive(true);
  } catch (...) {
    // In the designer a table that cannot be opened is reported, not fatal.
    if (ComponentState().Contains(csDesigning))
      InternalHandleException();
    else
      throw;
  }
}

void TDataSet::InternalHandleException() {
  HandleCurrentException();
}

// ---- State ------------------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
  // Setting the same state again keeps modified_ and tells nobody; a real change clears the flag
  // before the sources are told.
  if (state == state_) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

// Switches the state without an event and without touching modified_, and raises disableCount_ for
// the duration. Pair it with RestoreState, passing the value returned here.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  TDataSetState previous = state_;
  state_ = state;
  ++disableCount_;
  return previous;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  if (disableCount_ > 0) --disableCount_;
}

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (state_ != dsInactive) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::SetFiltered(bool filtered) {
  // An open dataset must first be brought to browse mode, before the flag changes.
  if (Active()) CheckBrowseMode();
  filtered_ = filtered;
}

// ---- Controls and data events -----------------------------------------------------------------

void TDataSet::DisableControls() {
  // Only the outermost call records the state and resets the pending event; nested calls just
  // count.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  // If the dataset was closed and reopened in between, both states may be dsBrowse and no state
  // event is sent, but DataEvent has set enableEvent_ to deLayoutChange, so the sources still
  // learn of it. If it stays closed, only the state event goes out.
  if (disableState_ != state_) DataEvent(deUpdateState);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int distance) {
  if (event == deFieldChange && field) {
    // Other field kinds do not mark the record as modified. Calculated fields are updated before
    // Change, and all of this happens even while controls are disabled.
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) SetModified(true);
    UpdateCalcFields();
    field->Change();
  }
  if (!ControlsDisabled()) {
    // A source may detach itself while it is told; walk a copy.
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) source->DataEvent(event, field, distance);
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    // Not delivered now, but remembered: EnableControls will send a layout change in place of the
    // plain data change.
    enableEvent_ = deLayoutChange;
  }
}

void TDataSet::AddDataSource(TDataSource* source) {
  dataSources_.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  // Removes every entry for the source; an unknown one leaves the list as it is.
  std::erase(dataSources_, source);
  UpdateBufferCount();
}

// ---- Notifications ----------------------------------------------------------------------------

void TDataSet::FireEvent(const TDataSetNotifyEvent& event) {
  // An unassigned event is skipped. Exceptions from a handler pass through to the caller, which
  // lets a BeforeClose handler keep the dataset open.
  if (event) event(*this);
}

void TDataSet::DoBeforeOpen() {
  FireEvent(BeforeOpen);
}
void TDataSet::DoAfterOpen() {
  FireEvent(AfterOpen);
}
void TDataSet::DoBeforeClose() {
  FireEvent(BeforeClose);
}
void TDataSet::DoAfterClose() {
  FireEvent(AfterClose);
}
void TDataSet::DoBeforeInsert() {
  FireEvent(BeforeInsert);
}
void TDataSet::DoAfterInsert() {
  FireEvent(AfterInsert);
}
void TDataSet::DoBeforeEdit() {
  FireEvent(BeforeEdit);
}
void TDataSet::DoAfterEdit() {
  FireEvent(AfterEdit);
}
void TDataSet::DoBeforePost() {
  FireEvent(BeforePost);
}
void TDataSet::DoAfterPost() {
  FireEvent(AfterPost);
}
void TDataSet::DoBeforeCancel() {
  FireEvent(BeforeCancel);
}
void TDataSet::DoAfterCancel() {
  FireEvent(AfterCancel);
}
void TDataSet::DoBeforeDelete() {
  FireEvent(BeforeDelete);
}
void TDataSet::DoAfterDelete() {
  FireEvent(AfterDelete);
}
void TDataSet::DoBeforeScroll() {
  FireEvent(BeforeScroll);
}
// Also runs on opening a dataset that is not empty, after AfterOpen, so a handler sees the first
// record without any move.
void TDataSet::DoAfterScroll() {
  FireEvent(AfterScroll);
}
void TDataSet::DoOnCalcFields() {
  FireEvent(OnCalcFields);
}
void TDataSet::DoOnNewRecord() {
  FireEvent(OnNewRecord);
}

}  // namespace vcl
