// The work-area table: Select, CloseArea and the per-table queries.
#include <optional>

#include "runtime/vrutils.h"
#include "tables/dbf4_internal.h"

namespace vorel {

void ReportNoDatabaseInSlot(uint8_t slot, std::string_view command) {
  SetError(ErrorCode::NoDatabaseInUse,
           "No database in use [" + std::string(command) + "]  WorkArea = " + std::to_string(slot));
}

bool ReportNoDatabaseInUse(std::string_view command) {
  ReportNoDatabaseInSlot(CurrentArea, command);
  return true;
}

// A table no other program can change may be read through the read-ahead block.
bool NobodyElseWrites(bool exclusive, uint8_t mode) {
  if (!exclusive) return false;
  if (!MultiUser) return true;
  const platform::Share share = platform::DecodeOpenMode(mode).share;
  return share == platform::Share::DenyAll || share == platform::Share::DenyWrite;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

void Select(int n) {
  LastError = 0;
  if (n >= 1 && n <= SelectableAreas) {
    CurrentArea = static_cast<uint8_t>(n);
    return;
  }
  if (n == 0) {
    for (uint8_t i = 1; i <= SelectableAreas; ++i) {
      if (!WorkAreaTable[i]) {
        CurrentArea = i;
        return;
      }
    }
    SetError(ErrorCode::InvalidParameter, "No free workarea available [Select(0)]");
    return;
  }
  SetError(ErrorCode::InvalidParameter,
           "Invalid workarea selected = [Select(" + std::to_string(n) + ")]");
}

namespace {

// The first error of a sequence of steps that each clear LastError: restored at the end, so the
// caller sees what failed first (a later step's success would otherwise hide it).
class FirstError {
 public:
  void Note() {
    if (!first_ && LastError != 0) first_.emplace();
  }
  void Restore() const {
    if (first_) first_->Restore();
  }

 private:
  std::optional<SavedError> first_;
};

}  // namespace

void CloseAreaAt(uint8_t slot) {
  WorkArea* wa = WorkAreaAt(slot);
  if (!wa) return;
  // The slot is emptied however the steps below end (an error may be raised from any of them).
  struct SlotRelease {
    uint8_t area;
    ~SlotRelease() { WorkAreaTable[area].reset(); }
  } release{slot};

  FirstError first;
  if (OrderIsActive(*wa)) CallHook(*wa, IndexHooks.CloseIndex);
  first.Note();
  RefreshRecCountIn(*wa);
  UnlockIn(*wa);
  first.Note();
  if (const uint16_t code = SettleSharedHeaderOnClose(*wa))
    SetError(code, "File:  " + wa->file.path + " [CloseArea]");
  first.Note();
  wa->swapBuffer.reset();
  if (wa->file.hasMemo && MemoHooks.CloseMemofile) {
    AreaSelection selection(*wa);
    MemoHooks.CloseMemofile();
  }
  first.Note();
  ReleasePeekCacheFor(wa->alias);
  if (ParserHooks.FreeExpr) {
    if (wa->filterExpression) ParserHooks.FreeExpr(wa->filterExpression);
    if (wa->whileExpression) ParserHooks.FreeExpr(wa->whileExpression);
  }
  CloseRecordJournal(*wa);
  CloseDbf(wa->file);
  first.Note();
  first.Restore();
}

void CloseArea() {
  CloseAreaAt(CurrentArea);
}

void CloseAll() {
  for (uint8_t i = 1; i <= SelectableAreas; ++i) CloseAreaAt(i);
  CurrentArea = 1;
}

std::string Alias() {
  const WorkArea* wa = CurrentWorkArea();
  return wa ? wa->alias : std::string();
}

std::string DbfName() {
  const WorkArea* wa = CurrentWorkArea();
  return wa ? wa->file.path : std::string();
}

void RefreshRecCountIn(WorkArea& wa) {
  if (wa.exclusive || wa.file.virt.isVirtual || !wa.file.file.IsOpen() || wa.file.recordLength == 0)
    return;
  // Nobody else appends while this work area holds the append or whole-file lock: once counted
  // under the lock, the count stands until it is released.
  const bool appendsBlocked = wa.lockMode == LockMode::Append || wa.lockMode == LockMode::WholeFile;
  if (appendsBlocked && wa.countSettled) return;
  wa.countSettled = appendsBlocked;
  uint64_t size = 0;
  if (wa.file.file.Size(size) != 0) return;
  wa.file.recordCount = RecordsInFile(wa.file, wa.file.recordCount, size);
}

void RefreshRecCount() {
  if (WorkArea* wa = CurrentWorkArea()) RefreshRecCountIn(*wa);
}

uint16_t ReopenTable(bool exclusive) {
  WorkArea* wa = CommandArea("ReopenTable");
  return wa ? ReopenTableIn(*wa, exclusive) : ErrorCode::NoDatabaseInUse;
}

uint16_t ReopenTableIn(WorkArea& wa, bool exclusive) {
  LastError = 0;
  if (wa.exclusive && !wa.lastReopenExclusive) return platform::DosError::AccessDenied;
  const uint8_t mode = exclusive ? 0x12 : static_cast<uint8_t>(DefaultOpenMode & 0xFF);
  const uint8_t previous = static_cast<uint8_t>(wa.file.openMode);
  // Other programs may read the index once the table is shared: what it keeps in memory first.
  if (const uint16_t code = CommitIndexFor(wa.file)) return code;
  wa.file.mapping.Reset();
  wa.file.file.Close();
  wa.file.readAhead.Invalidate();
  uint16_t code = wa.file.file.Open(wa.file.path, platform::DecodeOpenMode(mode));
  if (code != 0) {
    // Keep the table usable in the mode it had.
    wa.file.file.Open(wa.file.path, platform::DecodeOpenMode(previous));
    return code;
  }
  wa.file.openMode = mode;
  wa.exclusive = exclusive;
  wa.lastReopenExclusive = exclusive;
  wa.file.readAhead.enabled = NobodyElseWrites(exclusive, mode);
  return 0;
}

bool HasProductionIndexIn(const WorkArea& wa) {
  if (wa.file.family == DbfFamily::DBase2) return false;
  return wa.file.header.ProductionIndexFlag() != 0;
}

bool HasProductionIndex() {
  const WorkArea* wa = CurrentWorkArea();
  return wa && HasProductionIndexIn(*wa);
}

void SetProductionIndexFlagIn(WorkArea& wa, bool on) {
  if (wa.file.family == DbfFamily::DBase2) return;
  if (on == (wa.file.header.ProductionIndexFlag() == 1)) return;
  wa.file.header.SetProductionIndexFlag(on ? 1 : 0);
  if (wa.file.state == DbfState::Clean) wa.file.state = DbfState::HeaderDirty;
}

void SetProductionIndexFlag(bool on) {
  if (WorkArea* wa = CurrentWorkArea()) SetProductionIndexFlagIn(*wa, on);
}

// ---- Unit start-up and shut-down -------------------------------------------------------------

namespace {

void InitWorkAreas() {
  DefaultOpenMode = initial::DefaultOpenMode;
  ForcedOpenMode = initial::ForcedOpenMode;
  DefaultWriteHook = nullptr;
  DefaultReadHook = nullptr;
  SkipHook = nullptr;
  ReplaceUpdatesIndex = initial::ReplaceUpdatesIndex;
  RetryCount = initial::RetryCount;
  RetryWait = initial::RetryWait;
  LockFailedCallback = nullptr;
  MaxRecordLocks = initial::MaxRecordLocks;
  PeekCacheSize = initial::PeekCacheSize;
  for (auto& slot : WorkAreaTable) slot.reset();
  ResetPeekCache();
  ResetLocateState();
}

void CloseAreasAtShutdown() {
  try {
    for (uint8_t area : {uint8_t{34}, uint8_t{35}}) CloseAreaAt(area);
    CloseAll();
  } catch (const EVorelError&) {
    // An error raised while closing ends the shutdown sequence quietly.
  }
  for (auto& slot : WorkAreaTable) slot.reset();
}

}  // namespace

constexpr Unit WorkAreasUnit = {WorkAreasUnitRank, InitWorkAreas, CloseAreasAtShutdown};

}  // namespace vorel
