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
bool RememberOldKeys(WorkArea& wa) {
  DbfFile& f = wa.file;
  if (!wa.swapBuffer) {
    SetError(ErrorCode::InternalError, f.path + " " + "Swap-buffer NIL." + " [REPLACE]");
    return false;
  }
  std::memcpy(wa.swapBuffer.get(), wa.typedRecord, wa.typedRecordSize);
  const std::vector<char> toWrite(f.recordBuffer, f.recordBuffer + f.recordLength);
  if (!ReadTyped(wa, f.currentRecord)) return false;
  CallHook(IndexHooks.OrderBeforeReplace);
  std::memcpy(wa.typedRecord, wa.swapBuffer.get(), wa.typedRecordSize);
  std::memcpy(f.recordBuffer, toWrite.data(), toWrite.size());
  return true;
}

}  // namespace

void Replace() {
  LastError = 0;
  if (CheckInUse("Replace")) return;
  WorkArea& wa = *CurrentWorkArea();
  DbfFile& f = wa.file;
  if (f.currentRecord < 1) {
    SetError(212, "Database " + Quoted(f.path) + " is empty." + " [REPLACE]");
    return;
  }
  if (f.currentRecord > f.recordCount) {
    SetError(212, "Database " + Quoted(f.path) + " is at EOF." + " [REPLACE]");
    return;
  }
  const bool maintain = ReplaceUpdatesIndex && OrderIsActive();
  if (!wa.exclusive && wa.lockMode != LockMode::WholeFile && !InLockList(wa, f.currentRecord)) {
    SetError(1200, "Record #" + std::to_string(f.currentRecord) + " in " + f.path + " [REPLACE]");
    return;
  }
  // Fields whose typed value is what the record read as keep their bytes; a value that does not
  // fit its field refuses the whole rewrite.
  if (!TypedToRawIn(wa, "REPLACE")) return;
  const bool indexed = maintain && !f.virt.isVirtual;
  SemaphoreBracket bracket(SemaphoreBracket::Kind::Lock, indexed);
  if (indexed && !RememberOldKeys(wa)) return;
  PutDbfRecord(f, f.currentRecord);
  if (LastError == 0) {
    RawToTypedIn(wa);
    RefreshCachedRecord(wa);
  }
  if (indexed && LastError == 0) CallHook(IndexHooks.CompareKeys);
  bracket.Release();
  RunRelationHook(wa);
}

void Append() {
  LastError = 0;
  if (CheckInUse("Append")) return;
  WorkArea& wa = *CurrentWorkArea();
  DbfFile& f = wa.file;
  const bool shared = !wa.exclusive && MultiUser;
  if (shared && wa.lockMode != LockMode::WholeFile && wa.lockMode != LockMode::Append) {
    SetError(platform::DosError::AccessDenied,
             "File must be locked to append: " + f.path + " [APPEND]");
    return;
  }
  RefreshRecCountIn(wa);
  if (!TypedToRawIn(wa, "APPEND")) return;
  const bool ordered = OrderIsActive();
  SemaphoreBracket bracket(SemaphoreBracket::Kind::Lock, ordered);
  {
    // Nobody else can append now: the record may wait to be written with the ones that follow.
    f.batchAppends =
        wa.exclusive || wa.lockMode == LockMode::Append || wa.lockMode == LockMode::WholeFile;
    struct EndBatch {
      DbfFile& f;
      ~EndBatch() { f.batchAppends = false; }
    } endBatch{f};
    AppendDbfRecord(f);
  }
  const bool ok = LastError == 0;
  if (ok) RawToTypedIn(wa);
  if (ordered && ok) CallHook(IndexHooks.AppendNewKey);
  bracket.Release();
  if (!ok) return;
  f.atEnd = f.atStart = false;
  RunRelationHook(wa);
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

void DeleteRec() {
  LastError = 0;
  if (CheckInUse("DeleteRec")) return;
  WorkArea& wa = *CurrentWorkArea();
  if (!MayChangeDeletionFlag(wa)) {
    SetError(1200, wa.file.path + " " + "Record not locked " + "[DeleteRec]");
    return;
  }
  if (wa.file.currentRecord < 1 || wa.file.currentRecord > wa.file.recordCount) return;
  WriteDeletionFlag(wa, true);
}

void RecallRec() {
  LastError = 0;
  if (CheckInUse("RecallRec")) return;
  WorkArea& wa = *CurrentWorkArea();
  if (!MayChangeDeletionFlag(wa)) {
    SetError(1200, wa.file.path + " " + "Record not locked " + "[RecallRec]");
    return;
  }
  RefreshRecCountIn(wa);
  if (wa.file.currentRecord < 1 || wa.file.currentRecord > wa.file.recordCount) {
    SetError(1103, wa.file.path + " at EOF [RecallRec]");
    return;
  }
  WriteDeletionFlag(wa, false);
}

}  // namespace vorel
