#pragma once
// What the engine's plug-in layers (expressions, memos, indexes) need of the table layer beyond
// its commands: finding work areas, the fields and record buffers of any work area, loading and
// converting a record, visibility, and the semaphore bracket around multi-step index work. Every
// function takes the work area it works on and none depends on CurrentArea (AreaSelection sets it
// for the procedures that do). The *_internal.h headers of tables/ stay private to that folder.
//
// The WorkArea& forms of the commands (dbf4.h) serve the plug-in layers too: GOIn, SKIPIn,
// GoTopIn, Dbf4RawGoIn to move; FieldNoIn, FieldTypeIn, FieldLenIn, FieldDecIn, FieldAddressIn to
// read the typed record; RawToTypedIn, TypedToRawIn, ClearRecordIn to convert; OrderIsActive.
#include <cstdint>
#include <string_view>

#include "platform/errors.h"
#include "runtime/error_codes.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tables/memo_format.h"
#include "tables/vrdbflow.h"

namespace vorel {

// The slot that holds wa (1..WorkAreaSlots).
inline uint8_t SlotOf(const WorkArea& wa) {
  return wa.slot;
}

// Makes wa's slot current for a scope and puts the previous current area back at its end. The
// hook tables' procedures and a work area's filter, WHILE and relation methods act on the current
// work area: whoever calls them for wa brackets the call with this.
class AreaSelection {
 public:
  explicit AreaSelection(const WorkArea& wa) : saved_(CurrentArea) { CurrentArea = wa.slot; }
  ~AreaSelection() { CurrentArea = saved_; }
  AreaSelection(const AreaSelection&) = delete;
  AreaSelection& operator=(const AreaSelection&) = delete;

 private:
  uint8_t saved_;
};

// ---- Work areas and their fields ----------------------------------------------------------

// The open work area among 1..SelectableAreas whose alias is alias (upper case), or nullptr;
// slot exceptSlot is passed over (the area being opened already sits in WorkAreaTable).
inline WorkArea* WorkAreaByAlias(std::string_view alias, uint8_t exceptSlot = 0) {
  for (uint8_t i = 1; i <= SelectableAreas; ++i)
    if (WorkArea* wa = WorkAreaTable[i].get(); i != exceptSlot && wa && wa->alias == alias)
      return wa;
  return nullptr;
}

// Field n (1..count) of wa, or nullptr for another number; reports nothing.
inline const FieldInfo* FieldEntry(const WorkArea& wa, int n) {
  return n >= 1 && n <= static_cast<int>(wa.file.fields.size()) ? &wa.file.fields[n - 1] : nullptr;
}

// The stored bytes of field n in the record buffer of wa's table file (the record as read, after
// the read transform), or empty for a field number outside the table.
inline std::string_view FieldBytes(const WorkArea& wa, int n) {
  const FieldInfo* field = FieldEntry(wa, n);
  if (!field || !wa.file.recordBuffer) return {};
  return std::string_view(wa.file.recordBuffer + field->offset, field->length);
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

// LoadRecord of a virtual table or through the read-ahead block.
uint16_t LoadRecordSpecial(DbfFile& f, int32_t n);

// Reads record n into the record buffer without reporting (read transform applied); 0, 212 for
// a number outside the table, 213 for a short record, or the platform's code. Inline, so that
// a record step returns from the read through as few frames as possible.
inline uint16_t LoadRecord(DbfFile& f, int32_t n) {
  if (n < 1 || n > f.recordCount) return ErrorCode::RequestBeyondRange;
  if (f.virt.isVirtual || f.readAhead.enabled) return LoadRecordSpecial(f, n);
  f.atEnd = f.atStart = false;
  size_t got = 0;
  const uint16_t code = f.ReadRecordBytes(n, f.recordBuffer, &got);  // the mapping, or one read
  return FinishRecordRead(f, n, code, got);
}
// GetDbfRecord's report of a LoadRecord failure.
void ReportGetDbfRecordFailure(const DbfFile& f, int32_t n, uint16_t code);

// ---- Typed record -------------------------------------------------------------------------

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
  // The bracket of wa's index: the semaphore procedures run with wa's slot current.
  SemaphoreBracket(const WorkArea& wa, Kind kind, bool active)
      : kind_(kind), active_(active), slot_(wa.slot) {
    Acquire();
  }
  ~SemaphoreBracket() { Release(); }
  SemaphoreBracket(const SemaphoreBracket&) = delete;
  SemaphoreBracket& operator=(const SemaphoreBracket&) = delete;
  void Release() {
    Set(false);
    active_ = false;
  }
  // The semaphore procedure reported an error on entry: nothing is held (and nothing released),
  // and the step it guards must not run; the error stays in LastError.
  bool Failed() const { return failed_; }

 private:
  void Acquire() {
    if (!active_) return;
    const uint16_t before = LastError;
    LastError = 0;
    Set(true);
    failed_ = LastError != 0;
    if (failed_)
      active_ = false;
    else
      LastError = before;
  }
  void Set(bool on) const {
    if (!active_) return;
    const uint8_t saved = CurrentArea;
    CurrentArea = slot_;
    if (kind_ == Kind::Read)
      SetReadSemaphore(on);
    else
      SetLockSemaphore(on);
    CurrentArea = saved;
  }
  Kind kind_;
  bool active_;
  bool failed_ = false;
  uint8_t slot_;
};

}  // namespace vorel
