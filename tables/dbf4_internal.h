#pragma once
// Helpers shared by the command files of the work-area layer.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/hooks.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tables/dbf_internal.h"
#include "tables/plugin.h"

namespace vorel {

// ---- Index hooks -----------------------------------------------------------------------------
// An index hook is called only while the index subsystem is present and an order is active.

// The index procedures act on the current work area: each runs with wa's slot current.

inline void CallHook(const WorkArea& wa, const std::function<void()>& hook) {
  if (!hook) return;
  AreaSelection selection(wa);
  hook();
}
inline int32_t CallFind(const WorkArea& wa, const std::function<int32_t()>& find,
                        int32_t fallback) {
  if (!find) return fallback;
  AreaSelection selection(wa);
  return find();
}
inline bool CallTest(const WorkArea& wa, const std::function<bool()>& test) {
  if (!test) return false;
  AreaSelection selection(wa);
  return test();
}
// An index is open but the table moves in record order (see IndexExtension).
inline bool StepsInRecordOrder(const WorkArea& wa) {
  return wa.productionIndex && wa.productionIndex->naturalOrder;
}
// Clears the index's found flag, as the index layer's own steps do.
inline void ClearIndexFound() {
  if (IndexHooks.FoundFlag) *IndexHooks.FoundFlag = false;
}

// ---- Records ---------------------------------------------------------------------------------

// Current record := record count + 1, both end flags set, blank record.
void GoEOFIn(WorkArea& wa);
// The typed record offsets of the fields.
void ComputeTypedLayout(WorkArea& wa);
// Raw YYYYMMDD -> the display form of DateType and CenturyOn in a typed member (characters
// moved, not checked).
void RawDateToTyped(const char* raw8, uint8_t* member);
// The display form in a typed member -> eight stored characters (eight blanks for no date).
void TypedDateToRaw(const uint8_t* member, char* raw8);
// The stored text of a typed member, unpadded ("." as decimal point; it may be longer than the
// field). Dates go through the display form's rules, as a write does.
std::string MemberText(const TypedMember& field, const uint8_t* member);
// Puts text into the field's bytes, numbers right-aligned, filled with blanks; false (nothing
// written) when it is longer than the field.
bool PutFieldBytes(const TypedMember& field, std::string_view text, char* data);
// Converts field index (from 0) of the record buffer into its typed member.
void FieldToTypedIn(WorkArea& wa, size_t index);
// Whether field index's typed member holds what its bytes in the record buffer read as.
bool TypedMatchesRaw(const WorkArea& wa, size_t index);

// The WHILE condition: true unless the method or expression answers false.
bool WhileHoldsSlow(WorkArea& wa);
inline bool WhileHolds(WorkArea& wa) {
  return (!wa.whileMethod && !wa.whileExpression) || WhileHoldsSlow(wa);
}
// Runs the relation hook of wa (when it has one) with the cyclical-relation check.
void RunRelationHookSlow(WorkArea& wa);
inline void RunRelationHook(WorkArea& wa) {
  if (wa.relationHook) RunRelationHookSlow(wa);
}
void RefreshRecCountIn(WorkArea& wa);
// The first visible record in the current order, without semaphore bracket or relation hook.
void FirstVisibleIn(WorkArea& wa, bool ordered);

// Takes the relation hook away for a scope and puts it back (if the work area still exists).
class RelationHookSuspension {
 public:
  explicit RelationHookSuspension(WorkArea& wa);
  ~RelationHookSuspension();
  RelationHookSuspension(const RelationHookSuspension&) = delete;
  RelationHookSuspension& operator=(const RelationHookSuspension&) = delete;
  // Calls the suspended hook.
  void Run();

 private:
  uint8_t area_;
  WorkArea* wa_;
  std::function<void()> hook_;
};

// ---- Locks -----------------------------------------------------------------------------------

uint64_t RecordLockOffset(const DbfFile& f, int32_t n);
bool InLockList(const WorkArea& wa, int32_t n);
// Whether region locks are really taken for this work area (shared and MultiUser on).
bool TakesRegionLocks(const WorkArea& wa);

// Shared tables: rewrites the prolog with the record count of the file and the end-of-file marker
// at its real end (the caller holds the append or whole-file lock); the platform code.
uint16_t PublishSharedHeader(WorkArea& wa);
// A shared open that found whole records past the prolog's count keeps them only when the append
// lock is free for a moment (they are then a dead writer's, and the prolog counts them at once);
// otherwise the count stays the prolog's.
void SettleRecoveredRecords(WorkArea& wa);
// Under the append lock, with the index open: whole records past the prolog's published count
// are a dead writer's; they get their keys (through the index layer) before this program's
// Unlock publishes them. The typed record and the record buffer are kept.
void GiveLeftoversTheirKeys(WorkArea& wa);

// A rewrite of the current record that no index journals goes through the table's record
// journal when the record crosses a 4 KB page: a kill during the write then never leaves it half
// old, half new (record_journal.cpp).
bool RewriteNeedsRecordJournal(const WorkArea& wa);
// PutDbfRecord of the current record, its old image journaled first; reports failures.
void RewriteThroughRecordJournal(WorkArea& wa);
// At an open that may write: puts back the record a killed rewrite left in the journal.
void RollBackRecordJournal(WorkArea& wa);
// At close: closes the journal, and removes it when cold and nobody else uses the table.
void CloseRecordJournal(WorkArea& wa);
// Publishes what this work area appended or changed while it holds the append or whole-file lock.
uint16_t PublishBeforeUnlock(WorkArea& wa);
// A closing shared table rewrites its prolog under the append lock (taken for the moment when not
// held), so that no other program's new record is overwritten by a stale count.
uint16_t SettleSharedHeaderOnClose(WorkArea& wa);

// ---- Peek cache ------------------------------------------------------------------------------

// Copies bytes written to record r of the current alias into the cache when it holds them.
void RefreshPeekCache(const WorkArea& wa, int32_t r, uint16_t offset, const char* data,
                      size_t length);
bool PeekCacheHolds(const WorkArea& wa, int32_t r);
void ReleasePeekCacheFor(std::string_view alias);
void ResetPeekCache();

// ---- Locate ----------------------------------------------------------------------------------

void ResetLocateState();

// ---- Virtual tables --------------------------------------------------------------------------

void OpenVirtualTable(std::string command, void* buffer, uint16_t size);

std::string Quoted(std::string_view text);

// Upper-cases text and removes every occurrence of word that stands as a word of its own (at the
// start or after a blank, and not followed by a letter, digit, "\" or "_"), then trims it; true
// when something was removed. Unlike a plain search, a file named NONEXCLUSIVE.DBF keeps its name.
bool TakeOptionWord(std::string_view word, std::string& text);
// TakeOptionWord comparing case-insensitively: the rest of text keeps its bytes and case.
bool TakeOptionWordAsGiven(std::string_view word, std::string& text);

// ---- Opening ---------------------------------------------------------------------------------

// A table no other program can change may be read through the read-ahead block.
bool NobodyElseWrites(bool exclusive, uint8_t mode);

}  // namespace vorel
