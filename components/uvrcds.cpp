// TVrCDataSet: read-only switch, engine synchronisation and the direct record operations.
#include "components/uvrcds.h"

#include "runtime/vrcommon.h"

namespace vorel {

TVrCDataSet::TVrCDataSet(vcl::TComponent* owner) : TVrDataSet(owner) {}

TVrCDataSet::~TVrCDataSet() = default;

bool TVrCDataSet::GetCanModify() {
  return !readOnly_;
}

void TVrCDataSet::DoAfterCancel() {
  SyncWorkArea();
  TVrDataSet::DoAfterCancel();
}

void TVrCDataSet::DoAfterScroll() {
  SyncWorkArea();
  TVrDataSet::DoAfterScroll();
}

void TVrCDataSet::DoBeforeDelete() {
  // The framework's delete does not ask whether the dataset may be changed: refuse it here,
  // before anything happens, as edit and insert are refused.
  CheckCanModify();
  TVrDataSet::DoBeforeDelete();
}

void TVrCDataSet::SyncWorkArea() {
  if (syncEngineRecord_) TVrDataSet::SyncWorkArea();
  if (OnEngineSync) OnEngineSync();
}

void TVrCDataSet::ResetSync() {
  OnEngineSync = nullptr;
}

void TVrCDataSet::AppendRec() {
  if (WorkArea* wa = DbfCommandArea("AppendRec", "Append")) {
    AppendIn(*wa);
    LeaveHiddenRecordIn(*wa);
  }
  TableChanged();
  ResyncFromEngine();
}

void TVrCDataSet::AssignUserPointer(void*& pointer, uint16_t size) {
  WorkArea* wa = DbfArea("AssignUserPointer");
  if (wa && size == wa->typedRecordSize) {
    pointer = wa->typedRecord;
    return;
  }
  SetError(ErrorCode::InvalidSize,
           OemToAnsi("User buffer size doesn\"t match internal DBF buffer size") + " [" + Name() +
               ".AssignUserPointer()] for " + (wa ? wa->file.path : std::string()));
}

void TVrCDataSet::ClearRecord() {
  DbfArea("ClearRecord");
  PushToEngine();
  // Found after the edit: its events may have closed the table.
  if (WorkArea* wa = DbfCommandArea("ClearRecord", "ClearRecord")) ClearRecordIn(*wa);
  PullFromEngine();
}

void TVrCDataSet::AfterFind() {
  WorkArea* wa = DbfCommandArea("AfterFind", "dEOF");
  if (!wa || dEOFIn(*wa))
    Last();
  else
    ResyncFromEngine();
}

}  // namespace vorel
