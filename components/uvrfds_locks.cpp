// TVrFileDataSet: appending, deleting, recalling and rewriting records under the engine's locks,
// with the lock-failed events deciding whether to try again.
#include "components/ucommon.h"
#include "components/uvrfds.h"
#include "runtime/vrcommon.h"

namespace vorel {

void TVrFileDataSet::WithLock(std::string_view context, LockKind lock, Operation operation,
                              const TVrLockFailedEvent& onFailed, std::string_view word) {
  if (!CanModify()) return;
  const std::string_view lockCommand = lock == LockKind::Append ? "ALock" : "RLock";
  bool retry = false;
  do {
    retry = false;
    // Found again on every round: the lock-failed handler may have closed the table.
    WorkArea* wa = DbfCommandArea(context, lockCommand);
    if (!wa) return;
    const bool locked = lock == LockKind::Append ? ALockIn(*wa) : RLockIn(*wa);
    if (!locked) {
      if (onFailed)
        onFailed(*this, retry);
      else
        ShowDbfWarning("Lock failed [%s]", {word});
      continue;
    }
    try {
      switch (operation) {
        case Operation::Append:
          AppendIn(*wa);
          break;
        case Operation::Delete:
          DeleteRecIn(*wa);
          break;
        case Operation::Recall:
          RecallRecIn(*wa);
          break;
        case Operation::Replace:
          ReplaceIn(*wa);
          break;
      }
    } catch (...) {
      // An engine error raised as an exception must not leave the table locked.
      const bool raising = SetRaiseOnError(false);
      const bool atOnce = SetHandleErrorsAtOnce(false);
      const uint16_t code = LastError;
      UnlockIn(*wa);
      LastError = code;
      SetHandleErrorsAtOnce(atOnce);
      SetRaiseOnError(raising);
      throw;
    }
    // A record that is no longer visible is left (which releases the locks); otherwise the
    // locks are released here.
    if (operation == Operation::Recall || !LeaveHiddenRecordIn(*wa)) UnlockIn(*wa);
  } while (retry);
}

void TVrFileDataSet::s_AppendWithLock() {
  WithLock("s_AppendWithLock", LockKind::Append, Operation::Append, OnALockFailedOnInsert,
           "Insert");
}

void TVrFileDataSet::s_DeleteWithLock() {
  WithLock("s_DeleteWithLock", LockKind::Record, Operation::Delete, OnRLockFailedOnDelete,
           "Delete");
}

void TVrFileDataSet::s_RestoreWithLock() {
  WithLock("s_RestoreWithLock", LockKind::Record, Operation::Recall, OnRLockFailedOnRestore,
           "Restore");
}

void TVrFileDataSet::s_ReplaceWithLock() {
  WithLock("s_ReplaceWithLock", LockKind::Record, Operation::Replace, OnRLockFailedOnPost, "Post");
}

}  // namespace vorel
