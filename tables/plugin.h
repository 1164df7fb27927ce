#pragma once
// What the engine's plug-in layers (expressions, memos, indexes) need of the table layer beyond
// its commands: loading and converting a work area's record, visibility, and the semaphore
// bracket around multi-step index work. Every function takes the work area it works on; none
// reads CurrentArea. The *_internal.h headers of tables/ stay private to that folder.
#include <cstdint>

#include "platform/errors.h"
#include "runtime/error_codes.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tables/vrdbflow.h"

namespace vorel {

// The open work area in slot n (1..WorkAreaSlots), or nullptr.
inline WorkArea* WorkAreaAt(int n) {
  return n >= 1 && n <= WorkAreaSlots ? WorkAreaTable[n].get() : nullptr;
}

// ---- Loading records ----------------------------------------------------------------------

// The end of a record read: a short record is ErrorCode::UnexpectedEndOfFile; on success record n
// is current and the read transform has run.
inline uint16_t FinishRecordRead(DbfFile& f, int32_t n, uint16_t code, size_t got) {
  if (got < f.recordLength && (code == 0 || code == platform::DosError::ShortRead))
    code = ErrorCode::UnexpectedEndOfFile;
  if (code != 0) return code;
  f.currentRecord = n;
  if (f.readHook || f.oemTranslation) ApplyRecordReadTransform(f);
  return 0;
}

// LoadRecord with appends waiting, a virtual table or the read-ahead block.
uint16_t LoadRecordSpecial(DbfFile& f, int32_t n);

// Reads record n into the record buffer without reporting (read transform applied); 0, 212 for
// a number outside the table, 213 for a short record, or the platform's code. Inline, so that
// a record step returns from the read through as few frames as possible.
inline uint16_t LoadRecord(DbfFile& f, int32_t n) {
  if (n < 1 || n > f.recordCount) return ErrorCode::RequestBeyondRange;
  if (f.pending.count != 0 || f.virt.isVirtual || f.readAhead.enabled)
    return LoadRecordSpecial(f, n);
  f.atEnd = f.atStart = false;
  size_t got = 0;
  const uint16_t code = f.file.ReadAt(f.RecordOffset(n), f.recordBuffer, f.recordLength, &got);
  return FinishRecordRead(f, n, code, got);
}
// GetDbfRecord's report of a LoadRecord failure.
void ReportGetDbfRecordFailure(const DbfFile& f, int32_t n, uint16_t code);

// ---- Typed record -------------------------------------------------------------------------

void RawToTypedIn(WorkArea& wa);
// GetDbfRecord followed by the raw-to-typed conversion; false after a reported failure.
inline bool ReadTyped(WorkArea& wa, int32_t n) {
  LastError = 0;
  if (const uint16_t code = LoadRecord(wa.file, n)) {
    ReportGetDbfRecordFailure(wa.file, n, code);
    return false;
  }
  RawToTypedIn(wa);
  return true;
}
// The typed record into the record buffer. A field whose typed member holds what its bytes read
// as keeps them; false after reporting ErrorCode::RangeCheck "... [command]" when a value does
// not fit its field (the record must not be written then).
bool TypedToRawIn(WorkArea& wa, std::string_view command = "TypedToRaw");

// ---- Visibility ---------------------------------------------------------------------------

bool IsDeletedRecord(const WorkArea& wa);
// Not deleted (or deleted shown) and accepted by the filter method or expression.
bool IsVisibleSlow(WorkArea& wa);
inline bool IsVisible(WorkArea& wa) {
  if (!wa.file.ignoreDeleted && !wa.filterMethod && !wa.filterExpression) return true;
  return IsVisibleSlow(wa);
}

// ---- Semaphore bracket --------------------------------------------------------------------

inline void SetReadSemaphore(bool on) {
  if (IndexHooks.SetReadSemaphoreProc) IndexHooks.SetReadSemaphoreProc(on);
}
inline void SetLockSemaphore(bool on) {
  if (IndexHooks.SetLockSemaphoreProc) IndexHooks.SetLockSemaphoreProc(on);
}

// Brackets a multi-step operation in index order: SetReadSemaphoreProc or SetLockSemaphoreProc
// with true on entry and false on Release or at the end of the scope (an error may be raised).
class SemaphoreBracket {
 public:
  enum class Kind { Read, Lock };
  SemaphoreBracket(Kind kind, bool active) : kind_(kind), active_(active) { Set(true); }
  ~SemaphoreBracket() { Release(); }
  SemaphoreBracket(const SemaphoreBracket&) = delete;
  SemaphoreBracket& operator=(const SemaphoreBracket&) = delete;
  void Release() {
    Set(false);
    active_ = false;
  }

 private:
  void Set(bool on) const {
    if (!active_) return;
    if (kind_ == Kind::Read)
      SetReadSemaphore(on);
    else
      SetLockSemaphore(on);
  }
  Kind kind_;
  bool active_;
};

}  // namespace vorel
