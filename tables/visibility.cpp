// What navigation decides record by record: order, visibility, WHILE scope, relation hooks.
#include "tables/dbf4_internal.h"

namespace vorel {

bool OrderIsActive(const WorkArea& wa) {
  return IndexSubsystemPresent && CallTest(wa, IndexHooks.OrderActive);
}

namespace {

// Runs a Boolean method or expression of the work area with its slot current, restoring
// CurrentArea afterwards.
bool EvaluateCondition(const WorkArea& wa, const std::function<bool()>& method,
                       CompiledExpr* expression, bool fallback) {
  AreaSelection selection(wa);
  bool result = fallback;
  if (method) result = method();
  // When both are set, both run and the expression decides. A null value counts as false, not as
  // the fallback, which stands only if nothing was evaluated.
  if (expression && ParserHooks.Evaluate) {
    const void* value = ParserHooks.Evaluate(expression);
    result = value != nullptr && *static_cast<const int32_t*>(value) != 0;
  }
  return result;
}

}  // namespace

bool IsDeletedRecord(const WorkArea& wa) {
  const char flag = wa.file.recordBuffer ? wa.file.recordBuffer[0] : ' ';
  // A virtual table's buffer holds the typed form, where a nonzero first byte marks deletion; a
  // raw record uses '*'.
  return wa.file.virt.isVirtual ? flag != 0 : flag == '*';
}

bool IsVisibleSlow(WorkArea& wa) {
  if (wa.file.ignoreDeleted && IsDeletedRecord(wa)) return false;
  // A filter method hides a filter expression here, whereas WHILE passes both on.
  if (wa.filterMethod) return EvaluateCondition(wa, wa.filterMethod, nullptr, true);
  if (wa.filterExpression) return EvaluateCondition(wa, nullptr, wa.filterExpression, true);
  return true;
}

bool WhileHoldsSlow(WorkArea& wa) {
  return EvaluateCondition(wa, wa.whileMethod, wa.whileExpression, true);
}

void RunRelationHookSlow(WorkArea& wa) {
  // These copies are taken first because the hook may close the work area and destroy wa.
  const uint8_t slot = wa.slot;
  const int32_t record = wa.file.currentRecord;
  const bool found = IndexHooks.FoundFlag ? *IndexHooks.FoundFlag : false;
  const uint16_t standing = LastError;
  const std::string path = wa.file.path;
  uint16_t code = 0;
  {
    // Declared before the other guards, this one is destroyed last, so the flag is put back after
    // they have finished.
    struct RestoreFound {
      bool found;
      ~RestoreFound() {
        if (IndexHooks.FoundFlag) *IndexHooks.FoundFlag = found;
      }
    } restore{found};
    AreaSelection selection(wa);
    RelationHookSuspension suspended(wa);
    // Starting from 0 shows whether the hook itself failed; if it did not, the earlier error is
    // put back at the end.
    LastError = 0;
    suspended.Run();
    code = LastError;
  }
  // Compares addresses only, since wa may no longer exist.
  if (WorkAreaTable[slot].get() != &wa) return;  // the hook closed this work area
  // A hook that moved this table is reported as cyclical even if it also left an error.
  if (wa.file.currentRecord != record)
    SetError(ErrorCode::CyclicalRelationship, path);
  else if (code != 0)
    SetError(code, path);
  else
    LastError = standing;
}

RelationHookSuspension::RelationHookSuspension(WorkArea& wa)
    : area_(wa.slot), wa_(&wa), hook_(std::move(wa.relationHook)) {
  // A moved-from std::function has an unspecified state; clearing it ensures that navigation back
  // to this area finds no hook to run again.
  wa.relationHook = nullptr;
}

RelationHookSuspension::~RelationHookSuspension() {
  // The hook goes back only if the same area still holds the slot and no new hook was set
  // meanwhile.
  if (area_ <= WorkAreaSlots && WorkAreaTable[area_].get() == wa_ && !wa_->relationHook)
    wa_->relationHook = std::move(hook_);
}

void RelationHookSuspension::Run() {
  if (hook_) hook_();
}

void GoEOFIn(WorkArea& wa) {
  ClearRecordIn(wa);
  // MaxRecordCount is one below INT32_MAX, so this sum cannot overflow within that limit.
  wa.file.currentRecord = wa.file.recordCount + 1;
  wa.file.atEnd = wa.file.atStart = true;
}

}  // namespace vorel
