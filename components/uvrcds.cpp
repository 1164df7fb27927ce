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
  SelectDbf("AppendRec");
  vorel::Append();
  LeaveHiddenRecord();
  TableChanged();
  ResyncFromEngine();
}

void TVrCDataSet::AssignUserPointer(void*& pointer, uint16_t size) {
  SelectDbf("AssignUserPointer");
  WorkArea* wa = CurrentWorkArea();
  if (wa && size == wa->typedRecordSize) {
    pointer = wa->typedRecord;
    return;
  }
  SetError(266, OemToAnsi("User buffer size doesn\"t match internal DBF buffer size") + " [" +
                    Name() + ".AssignUserPointer()] for " + DbfName());
}

void TVrCDataSet::ClearRecord() {
  SelectDbf("ClearRecord");
  PushToEngine();
  SelectDbf("ClearRecord");  // the edit's events may have selected another work area
  vorel::ClearRecord();
  PullFromEngine();
}

void TVrCDataSet::AfterFind() {
  if (dEOF())
    Last();
  else
    ResyncFromEngine();
}

}  // namespace vorel
