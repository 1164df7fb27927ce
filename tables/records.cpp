// Commands that change records: Replace, Append, DeleteRec, RecallRec.
#include <cstring>
#include <vector>

#include "runtime/error_codes.h"
#include "tables/dbf4_internal.h"

namespace vorel {

namespace {

// The cache holds stored bytes, so the record goes in as it was written (write transform applied).
void RefreshCachedRecord(const WorkArea& wa) {
  const DbfFile& f = wa.file;
  if (!PeekCacheHolds(wa, f.currentRecord)) return;
  std::vector<char> stored(f.recordBuffer, f.recordBuffer + f.recordLength);
  ApplyRecordWriteTransform(f, stored.data());
  RefreshPeekCache(wa, f.currentRecord, 0, stored.data(), stored.size());
}

// Index maintenance before a rewrite: the old values are re-read so that the index subsystem
// remembers the old keys; the caller's values come back into the typed record afterwards, and
// the record as it is to be written into the record buffer.
bool RememberOldKeys(WorkArea& wa, std::vector<char>& oldRecord) {
  DbfFile& f = wa.file;
  if (!wa.swapBuffer) {
    SetError(ErrorCode::InternalError, f.path + " " + "Swap-buffer NIL." + " [REPLACE]");
    return false;
  }
  std::memcpy(wa.swapBuffer.get(), wa.typedRecord, wa.typedRecordSize);
  const std::vector<char> toWrite(f.recordBuffer, f.recordBuffer + f.recordLength);
  if (!ReadTyped(wa, f.currentRecord)) return false;
  oldRecord.assign(f.recordBuffer, f.recordBuffer + f.recordLength);
  CallHook(wa, IndexHooks.OrderBeforeReplace);
  std::memcpy(wa.typedRecord, wa.swapBuffer.get(), wa.typedRecordSize);
  std::memcpy(f.recordBuffer, toWrite.data(), toWrite.size());
  return true;
}

// Writes a record's earlier bytes (the caller's form) over it again, keeping the standing error;
// the typed record keeps what the application filled in.
void PutBackRecord(WorkArea& wa, const std::vector<char>& oldRecord) {
  DbfFile& f = wa.file;
  const SavedError failure;
  std::memcpy(f.recordBuffer, oldRecord.data(), oldRecord.size());
  PutDbfRecord(f, f.currentRecord);
  RefreshCachedRecord(wa);
  failure.Restore();
}

}  // namespace

uint16_t ReplaceIn(WorkArea& wa) {
  LastError = 0;
  DbfFile& f = wa.file;
  if (f.currentRecord < 1) {
    SetError(ErrorCode::RequestBeyondRange,
             "Database " + Quoted(f.path) + " is empty." + " [REPLACE]");
    return LastError;
  }
  if (f.currentRecord > f.recordCount) {
    SetError(ErrorCode::RequestBeyondRange,
             "Database " + Quoted(f.path) + " is at EOF." + " [REPLACE]");
    return LastError;
  }
  const bool maintain = ReplaceUpdatesIndex && OrderIsActive(wa);
  if (!wa.exclusive && wa.lockMode != LockMode::WholeFile && !InLockList(wa, f.currentRecord)) {
    SetError(ErrorCode::RecordNotLocked,
             "Record #" + std::to_string(f.currentRecord) + " in " + f.path + " [REPLACE]");
    return LastError;
  }
  // Fields whose typed value is what the record read as keep their bytes; a value that does not
  // fit its field refuses the whole rewrite.
  if (!TypedToRawIn(wa, "REPLACE")) return LastError;
  const bool indexed = maintain && !f.virt.isVirtual;
  SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Lock, indexed);
  // Without the index's write lock the record would change behind its keys.
  if (bracket.Failed()) return LastError;
  std::vector<char> oldRecord;
  if (indexed && !RememberOldKeys(wa, oldRecord)) return LastError;
  if (indexed && IndexHooks.ReplaceRecordWithKeys) {
    // The record and its keys change as one: a crash or a failed write leaves both as they were.
    RawToTypedIn(wa);
    AreaSelection selection(wa);
    IndexHooks.ReplaceRecordWithKeys([&] { PutDbfRecord(f, f.currentRecord); });
    if (LastError == 0) RefreshCachedRecord(wa);
  } else {
    if (!indexed && RewriteNeedsRecordJournal(wa))
      RewriteThroughRecordJournal(wa);
    else
      PutDbfRecord(f, f.currentRecord);
    if (LastError == 0) {
      RawToTypedIn(wa);
      RefreshCachedRecord(wa);
    }
    if (indexed && LastError == 0) {
      CallHook(wa, IndexHooks.CompareKeys);
      // Keys that could not follow the new values: the old record goes back under its keys.
      if (LastError != 0) PutBackRecord(wa, oldRecord);
    }
  }
  bracket.Release();
  RunRelationHook(wa);
  return LastError;
}

void Replace() {
  if (WorkArea* wa = CommandArea("Replace")) ReplaceIn(*wa);
}

uint16_t AppendIn(WorkArea& wa) {
  LastError = 0;
  DbfFile& f = wa.file;
  const bool shared = !wa.exclusive && MultiUser;
  if (shared && wa.lockMode != LockMode::WholeFile && wa.lockMode != LockMode::Append) {
    SetError(platform::DosError::AccessDenied,
             "File must be locked to append: " + f.path + " [APPEND]");
    return LastError;
  }
  const bool firstCount = shared && !wa.countSettled;
  RefreshRecCountIn(wa);
  const bool ordered = OrderIsActive(wa);
  // Counted for the first time under the lock: records past the published count are a dead
  // writer's, and get their keys before they are published with this one. Only records past the
  // count this program last saw in the prolog can be such.
  if (firstCount && ordered && f.recordCount > f.countInHeader) GiveLeftoversTheirKeys(wa);
  if (!TypedToRawIn(wa, "APPEND")) return LastError;
  SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Lock, ordered);
  if (bracket.Failed()) return LastError;
  // The record is in the file before its keys go into the index; when they cannot, the record is
  // taken back, so a failed append leaves the table as it was.
  const bool countWithRecord =
      ordered && wa.exclusive && FlushAfterWrite && f.family != DbfFamily::DBase2;
  {
    f.keysFollow = ordered;
    f.countWithRecord = countWithRecord;
    struct KeysFollowEnd {
      DbfFile& f;
      ~KeysFollowEnd() { f.keysFollow = f.countWithRecord = false; }
    } end{f};
    AppendDbfRecord(f);
  }
  const bool written = LastError == 0;
  if (written) RawToTypedIn(wa);
  if (ordered && written) {
    CallHook(wa, IndexHooks.AppendNewKey);
    // When the keys it received could not be taken out again either (254, the index is reported
    // corrupted), the record stays, so that no key names a record beyond the table.
    if (LastError != 0 && LastError != ErrorCode::InternalError) {
      const SavedError failure;
      UndoAppend(f, f.recordCount);
      failure.Restore();
    }
  }
  // With FlushAfterWrite the prolog counts the record once its keys are in (an exclusive table
  // counted it with the record; the keys' sync makes the pending flag's promise good).
  if (ordered && LastError == 0 && FlushAfterWrite && !countWithRecord) UpdateDbfFile(f);
  const bool ok = LastError == 0;
  bracket.Release();
  if (!ok || LastError != 0) return LastError;
  f.atEnd = f.atStart = false;
  RunRelationHook(wa);
  return LastError;
}

void Append() {
  if (WorkArea* wa = CommandArea("Append")) AppendIn(*wa);
}

uint16_t CommitIn(WorkArea& wa) {
  LastError = 0;
  DbfFile& f = wa.file;
  if (f.virt.isVirtual) return 0;
  const uint16_t code = TakesRegionLocks(wa) ? PublishBeforeUnlock(wa) : CommitDbfFile(f);
  if (code != 0) {
    SetError(code, "File:  " + f.path + " [Commit]");
    return LastError;
  }
  FlushFile(f.file);
  return LastError;
}

void Commit() {
  if (WorkArea* wa = CommandArea("Commit")) CommitIn(*wa);
}

namespace {

// Delete and recall need the record locked on a shared table (the append lock alone is not enough).
bool MayChangeDeletionFlag(const WorkArea& wa) {
  if (wa.exclusive || wa.lockMode == LockMode::WholeFile) return true;
  return wa.lockMode == LockMode::Records && InLockList(wa, wa.file.currentRecord);
}

void WriteDeletionFlag(WorkArea& wa, bool deleted) {
  DbfFile& f = wa.file;
  if (f.virt.isVirtual) {
    HandToVirtualHandler(f, deleted ? 2 : 9, f.currentRecord);
    return;
  }
  wa.typedRecord[0] = deleted ? 1 : 0;
  f.recordBuffer[0] = deleted ? '*' : ' ';
  PutDeleteFlag(f, f.currentRecord);
  if (LastError == 0) RefreshPeekCache(wa, f.currentRecord, 0, f.recordBuffer, 1);
}

}  // namespace

uint16_t DeleteRecIn(WorkArea& wa) {
  LastError = 0;
  if (!MayChangeDeletionFlag(wa)) {
    SetError(ErrorCode::RecordNotLocked, wa.file.path + " " + "Record not locked " + "[DeleteRec]");
    return LastError;
  }
  if (wa.file.currentRecord < 1 || wa.file.currentRecord > wa.file.recordCount) return 0;
  WriteDeletionFlag(wa, true);
  return LastError;
}

void DeleteRec() {
  if (WorkArea* wa = CommandArea("DeleteRec")) DeleteRecIn(*wa);
}

uint16_t RecallRecIn(WorkArea& wa) {
  LastError = 0;
  if (!MayChangeDeletionFlag(wa)) {
    SetError(ErrorCode::RecordNotLocked, wa.file.path + " " + "Record not locked " + "[RecallRec]");
    return LastError;
  }
  RefreshRecCountIn(wa);
  if (wa.file.currentRecord < 1 || wa.file.currentRecord > wa.file.recordCount) {
    SetError(ErrorCode::InvalidOperation, wa.file.path + " at EOF [RecallRec]");
    return LastError;
  }
  WriteDeletionFlag(wa, false);
  return LastError;
}

void RecallRec() {
  if (WorkArea* wa = CommandArea("RecallRec")) RecallRecIn(*wa);
}

}  // namespace vorel
