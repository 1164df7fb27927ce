// TVrFileDataSet: appending, deleting, recalling and rewriting records under the engine's locks,
// with the lock-failed events deciding whether to try again.
#include "components/ucommon.h"
#include "components/uvrfds.h"
#include "runtime/vrcommon.h"

namespace vorel {

void TVrFileDataSet::WithLock(std::string_view context, LockKind lock, Operation operation,
                              const TVrLockFailedEvent& onFailed, std::string_view word) {
  if (!CanModify()) return;
  SelectDbf(context);
  bool retry = false;
  do {
    retry = false;
    const bool locked = lock == LockKind::Append ? vorel::ALock() : vorel::RLock();
    if (!locked) {
      if (onFailed)
        onFailed(*this, retry);
      else
        ShowDbfWarning("Lock failed [%s]", {word});
      if (retry) SelectDbf(context);  // the handler may have used another work area
      continue;
    }
    try {
      switch (operation) {
        case Operation::Append:
          vorel::Append();
          break;
        case Operation::Delete:
          DeleteRec();
          break;
        case Operation::Recall:
          RecallRec();
          break;
        case Operation::Replace:
          Replace();
          break;
      }
    } catch (...) {
      // An engine error raised as an exception must not leave the table locked.
      const bool raising = SetRaiseOnError(false);
      const bool atOnce = SetHandleErrorsAtOnce(false);
      const uint16_t code = LastError;
      vorel::Unlock();
      LastError = code;
      SetHandleErrorsAtOnce(atOnce);
      SetRaiseOnError(raising);
      throw;
    }
    // A record that is no longer visible is left (which releases the locks); otherwise the
    // locks are released here.
    if (operation == Operation::Recall || !LeaveHiddenRecord()) vorel::Unlock();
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
