// TVrDataSet: construction, the dataset's work area (select, open, close), moving the engine and
// the framework in step, and the property setters.
#include <cstring>

#include "components/components_internal.h"
#include "components/ucommon.h"
#include "platform/ui.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"

namespace vorel {

TVrDataSet::TVrDataSet(vcl::TComponent* owner)
    : TVrPrimDataset(owner), dbfFields_(std::make_unique<vcl::TStringList>()) {
  designing_ = ComponentState().Contains(vcl::csDesigning);
  if (designing_) SetRaiseOnError(true);  // engine errors must not end the designer
  showProgress_ = true;
}

TVrDataSet::~TVrDataSet() {
  Destroying();
  Close();
  fieldOffsets_.clear();
  catalogue_.reset();
  dbfFields_.reset();
}

// ---- Operations with default bodies ---------------------------------------------------------

WorkArea* TVrDataSet::DbfArea(std::string_view context) {
  if (workArea_ == 0) {
    SetError(ErrorCode::InvalidOperation,
             OemToAnsi("Database is not open") + " [" + Name() + "." + std::string(context) + "]");
    platform::Terminate();
    // The error handling returned: go no further, there is no table to work on.
    vcl::Abort();
  }
  return WorkAreaAt(workArea_);
}

WorkArea* TVrDataSet::DbfCommandArea(std::string_view context, std::string_view command) {
  DbfArea(context);
  return CommandAreaAt(workArea_, command);
}

void TVrDataSet::SelectDbf(std::string_view context) {
  DbfArea(context);
  if (workArea_ != CurrentArea) Select(workArea_);
  AnsiData = tableLanguage_ == tlAnsi;
}

void TVrDataSet::DoBeforeRestore() {
  if (BeforeRestore) BeforeRestore(*this);
}

void TVrDataSet::DoAfterRestore() {
  if (AfterRestore) AfterRestore(*this);
}

void TVrDataSet::SyncWorkArea() {
  if (State() == vcl::dsInsert)
    WriteEngineRecord(ActiveBuffer(), -1);
  else
    UpdateCursorPos();
}

bool TVrDataSet::MemoAsInteger() {
  return false;
}

void TVrDataSet::TableChanged() {}

void TVrDataSet::ResetSync() {}

bool TVrDataSet::IsLive() {
  return !designing_;
}

// ---- Engine position ------------------------------------------------------------------------

bool TVrDataSet::s_IsEmptyDbf() {
  WorkArea* wa = DbfCommandArea("s_IsEmptyDbf", "dBOF");
  return !wa || (dBOFIn(*wa) && dEOFIn(*wa));
}

int32_t TVrDataSet::SafeGo(int32_t n) {
  WorkArea* wa = DbfArea("SafeGo");
  // In the designer's snapshot the table file is closed: there is nothing to go to.
  if (IsLive() && wa && GoIfValidIn(*wa, n)) {
    beforeFirst_ = false;
    afterLast_ = false;
  } else {
    VriSetToEnd();
  }
  return VriOk;
}

void TVrDataSet::DirectOpenClose(bool open) {
  if (!Active()) {
    SetError(ErrorCode::InvalidOperation, "DataSet must be active. " + Name());
    return;
  }
  if (IsLive()) return;
  DbfArea("DirectOpenClose");
  if (open)
    vorel::OpenWorkArea(workArea_, TableRequest(dbfFileName_));
  else
    CloseAreaAt(workArea_);
}

void TVrDataSet::ResyncFromEngine() {
  if (LastError != 0) return;
  if (vcl::IsEditMode(State())) SetState(vcl::dsBrowse);  // pending changes are dropped
  if (s_IsEmptyDbf()) {
    if (char* active = ActiveBuffer()) std::memset(active, 0, BufferSize());
    beforeFirst_ = true;
    afterLast_ = true;
    Resync({});
  } else {
    beforeFirst_ = false;
    afterLast_ = false;
    Resync({vcl::rmExact});
  }
  DoAfterScroll();
}

void TVrDataSet::PushToEngine() {
  if (!vcl::IsEditMode(State())) Edit();
  WriteEngineRecord(ActiveBuffer(), -1);
}

void TVrDataSet::PullFromEngine() {
  ReadEngineRecord(ActiveBuffer());
  if (!ControlsDisabled()) DataEvent(vcl::deLayoutChange);
  SetModified(true);
}

// ---- Opening and closing the work area ------------------------------------------------------

bool TVrDataSet::OpenWorkArea(const std::string& fileName) {
  catalogue_.reset();
  cachedRecordSize_ = 0;
  const uint8_t remembered = CurrentArea;
  Select(workArea_);
  if (LastError != 0) {  // no free work area
    const uint16_t code = LastError;
    Select(remembered);
    if (LastError == 0) LastError = code;
    return false;
  }
  const uint8_t slot = CurrentArea;
  if (IsLive()) {
    // OpenTable opens in the current work area, the one just selected.
    if (!OpenTable(fileName) || !WorkAreaAt(slot)) return false;
    WorkArea& wa = *WorkAreaAt(slot);
    SetIgnoreDelIn(wa, hideDeletedRecs_);
    FillDbfFields(wa);
    workArea_ = slot;
    catalogue_ = std::make_unique<TDbfFieldProps>(wa, true);
    return true;
  }
  // Snapshot: the structure and the current record, then the file is closed again.
  if (vorel::OpenWorkArea(slot, TableRequest(fileName)) != 0) return false;
  WorkArea& wa = *WorkAreaAt(slot);
  FillDbfFields(wa);
  workArea_ = slot;
  catalogue_ = std::make_unique<TDbfFieldProps>(wa, false);
  CloseAreaAt(slot);
  return true;
}

OpenRequest TVrDataSet::TableRequest(const std::string& fileName) const {
  OpenRequest request;
  request.path = fileName;
  request.oemTranslation = tableLanguage_ != tlAnsi;
  request.fixRecordCount = AutoFixRecCount;  // the engine's setting, as a plain Use has it
  return request;
}

void TVrDataSet::CloseWorkArea() {
  pendingMemos_.clear();
  // An open that failed has no work area to close.
  if (workArea_ == 0) return;
  const bool live = IsLive();
  if (live) ResetSync();
  CloseAreaAt(workArea_);
  workArea_ = 0;
  if (live && catalogue_) catalogue_->DetachRecord();
}

// ---- Framework hooks ------------------------------------------------------------------------

void TVrDataSet::Post() {
  if (!vcl::IsEditMode(State())) return;
  vcl::TDataSet::Post();
  if (s_IsEmptyDbf()) Resync({});
}

void TVrDataSet::InternalCancel() {
  pendingMemos_.clear();
  if (char* active = ActiveBuffer()) std::memset(active, 0, BufferSize());
}

vcl::TGetResult TVrDataSet::GetRecord(char* buffer, vcl::TGetMode mode, bool doCheck) {
  if (IsLive()) return TVrPrimDataset::GetRecord(buffer, mode, doCheck);
  ReadEngineRecord(buffer);  // the snapshot record, whatever the direction
  return vcl::grOK;
}

// ---- Property setters -----------------------------------------------------------------------

void TVrDataSet::SetDbfFields(const std::vector<std::string>& lines) {
  dbfFields_->BeginUpdate();
  dbfFields_->Clear();
  for (const std::string& line : lines) dbfFields_->Add(line);
  dbfFields_->EndUpdate();
}

void TVrDataSet::SetDbfFileName(const std::string& name) {
  const bool wasActive = Active();
  const bool loading = ComponentState().Contains(vcl::csLoading);
  if (MemoAsInteger() && !designing_)
    TableChanged();
  else if (!loading)
    Close();
  std::string value = TrimBoth(name);
  // A name beyond the capacities is kept whole, for the open to refuse: cut, it names another file.
  if (!value.empty() && value.back() != '.' && FitsPathLimits(value, "DBF"))
    value = DefaultExtension(value, "DBF");
  dbfFileName_ = value;
  if (!value.empty() && !loading && wasActive) Open();
}

bool TVrDataSet::ActiveRecordDeleted() {
  const char* buffer = Active() ? FieldBuffer() : nullptr;
  return buffer && buffer[0] != 0;
}

void TVrDataSet::SetHideDeletedRecs(bool hide) {
  if (hide == hideDeletedRecs_) return;
  hideDeletedRecs_ = hide;
  if (!Active() || designing_) return;
  UpdateCursorPos();
  if (WorkArea* wa = DbfCommandArea("SetHideDeletedRecs", "SetIgnoreDel")) {
    SetIgnoreDelIn(*wa, hide);
    LeaveHiddenRecordIn(*wa);
  }
  ResyncFromEngine();
}

}  // namespace vorel
