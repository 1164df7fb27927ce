// The work-area table: Use, Select, CloseArea and the per-table queries.
#include <cctype>
#include <cstring>

#include "runtime/vrutils.h"
#include "tables/dbf4_internal.h"

namespace vorel {

bool ReportNoDatabaseInUse(std::string_view command) {
  SetError(215, "No database in use [" + std::string(command) +
                    "]  WorkArea = " + std::to_string(CurrentArea));
  return true;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool TakeOptionWord(std::string_view word, std::string& text) {
  text = AnsiUpper(text);
  bool removed = false;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
    const size_t after = at + word.size();
    const bool startsWord = at == 0 || text[at - 1] == ' ';
    const bool endsWord =
        after >= text.size() ||
        !(std::isdigit(static_cast<unsigned char>(text[after])) || text[after] == '\\' ||
          text[after] == '_' || platform::IsAnsiAlpha(text[after]));
    if (startsWord && endsWord) {
      text.erase(at, word.size());
      removed = true;
    } else {
      ++at;
    }
  }
  text = TrimBoth(text);
  return removed;
}

bool AliasInUseElsewhere(std::string_view alias) {
  for (uint8_t i = 1; i <= SelectableAreas; ++i) {
    if (i == CurrentArea || !WorkAreaTable[i]) continue;
    if (WorkAreaTable[i]->alias == alias) {
      CloseArea();
      SetError(220, "Alias name " + Quoted(alias) + " already in use." + " [USE]");
      return true;
    }
  }
  return false;
}

namespace {

// Open mode for one Use: exclusive decides between 0x12 and the shared default; a forced mode wins.
uint8_t ChooseOpenMode(bool exclusive) {
  uint8_t mode = exclusive ? 0x12 : static_cast<uint8_t>(DefaultOpenMode & 0xFF);
  if (ForcedOpenMode != 0xFFFF) mode = static_cast<uint8_t>(ForcedOpenMode & 0xFF);
  return mode;
}

// A table no other program can change may be read through the read-ahead block.
bool NobodyElseWrites(bool exclusive, uint8_t mode) {
  if (!exclusive) return false;
  if (!MultiUser) return true;
  const platform::Share share = platform::DecodeOpenMode(mode).share;
  return share == platform::Share::DenyAll || share == platform::Share::DenyWrite;
}

// Takes " ALIAS name" out of the command; the name up to the next blank, at most 64 characters.
std::string TakeAlias(std::string& command) {
  const size_t at = command.find(" ALIAS ");
  if (at == std::string::npos) return {};
  std::string rest = TrimStart(command.substr(at + 7));
  command.erase(at);
  return rest.substr(0, std::min(rest.find(' '), MaxAliasLength));
}

void OpenMemoFile(WorkArea& wa, const std::string& command, uint16_t size) {
  if (!wa.file.hasMemo || !MemoHooks.OpenMemofile) return;
  const uint16_t standing = LastError;
  LastError = 0;
  MemoHooks.OpenMemofile(DropExtension(wa.file.path));
  const uint16_t code = LastError;
  if (code != 0) {
    CloseArea();
    SetError(code, "Problem opening memo file [USE(" + command + ",<@Buffer>," +
                       std::to_string(size) + ")]");
    return;
  }
  LastError = standing;
}

}  // namespace

void Use(std::string_view commandText, void* typedRecord, uint16_t size) {
  LastError = 0;
  const uint16_t givenSize = size;
  CloseArea();
  std::string command = TrimBoth(commandText);
  if (command.empty()) return;
  command = AnsiUpper(command) + " ";
  if (command.find("LINKED LIST") != std::string::npos ||
      command.find("VIRTUAL FILE") != std::string::npos) {
    OpenVirtualTable(command, typedRecord, size);
    return;
  }
  if ((typedRecord == nullptr) != (size == 0)) {
    SetError(220, "Buffer is NIL or size is zero, attempting to open " + command + " [USE]");
    return;
  }
  bool exclusive = TakeOptionWord("EXCLUSIVE", command);
  std::string alias = TakeAlias(command);
  const std::string path = DefaultExtension(FullPath(TrimBoth(command)), "DBF");
  if (alias.empty()) alias = BaseName(path);
  alias = AnsiUpper(alias).substr(0, MaxAliasLength);

  exclusive = exclusive || DefaultOpenMode == 0x12 || !MultiUser;
  const uint8_t mode = ChooseOpenMode(exclusive);
  DbfFile file;
  file.path = path;
  file.oemTranslation = !AnsiData;
  {
    struct RestoreMode {
      uint8_t saved = FileMode;
      ~RestoreMode() { FileMode = saved; }
    } restore;
    FileMode = mode;
    OpenDbf(file);
  }
  if (LastError != 0) return;

  auto area = std::make_unique<WorkArea>();
  WorkArea& wa = *area;
  wa.file = std::move(file);
  wa.alias = alias;
  wa.exclusive = exclusive;
  wa.file.readAhead.enabled = NobodyElseWrites(exclusive, mode);
  WorkAreaTable[CurrentArea] = std::move(area);

  ComputeTypedLayout(wa);
  const uint32_t computed = TypedRecordSize(wa.file.fields);
  if (typedRecord == nullptr) {
    wa.ownedTypedRecord = std::make_unique<uint8_t[]>(computed);
    wa.typedRecordOwned = true;
    typedRecord = wa.ownedTypedRecord.get();
    size = static_cast<uint16_t>(computed);
  }
  if (computed != size) {
    CloseArea();
    SetError(266, "Database record/buffer size mismatch: " + command + " [USE()]" + "\n\r" +
                      "Record Size=" + std::to_string(computed) +
                      ", Buffer Size=" + std::to_string(size));
    return;
  }
  wa.typedRecord = static_cast<uint8_t*>(typedRecord);
  wa.typedRecordSize = size;
  if (AliasInUseElsewhere(alias)) return;
  wa.file.writeHook = DefaultWriteHook;
  wa.file.readHook = DefaultReadHook;
  if (wa.file.recordCount > 0) {
    GoTop();
  } else {
    std::memset(wa.typedRecord, 0, wa.typedRecordSize);
    ClearRecordIn(wa);
    wa.file.atEnd = wa.file.atStart = true;
  }
  wa.swapBuffer = std::make_unique<uint8_t[]>(wa.typedRecordSize);
  OpenMemoFile(wa, command, givenSize);
}

void UseWithHooks(std::string_view command, void* typedRecord, uint16_t size,
                  RecordTransform readHook, RecordTransform writeHook) {
  DefaultReadHook = std::move(readHook);
  DefaultWriteHook = std::move(writeHook);
  struct ClearDefaults {
    ~ClearDefaults() {
      DefaultReadHook = nullptr;
      DefaultWriteHook = nullptr;
    }
  } clear;
  Use(command, typedRecord, size);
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
    SetError(220, "No free workarea available [Select(0)]");
    return;
  }
  SetError(220, "Invalid workarea selected = [Select(" + std::to_string(n) + ")]");
}

namespace {

// The first error of a sequence of steps that each clear LastError: restored at the end, so the
// caller sees what failed first (a later step's success would otherwise hide it).
class FirstError {
 public:
  void Note() {
    if (code_ == 0 && LastError != 0) {
      code_ = LastError;
      message_ = LastErrorMsg;
    }
  }
  void Restore() const {
    if (code_ == 0) return;
    LastError = code_;
    LastErrorMsg = message_;
  }

 private:
  uint16_t code_ = 0;
  std::string message_;
};

}  // namespace

void CloseArea() {
  WorkArea* wa = CurrentWorkArea();
  if (!wa) return;
  // The slot is emptied however the steps below end (an error may be raised from any of them).
  struct SlotRelease {
    uint8_t area;
    ~SlotRelease() { WorkAreaTable[area].reset(); }
  } release{CurrentArea};

  FirstError first;
  if (OrderIsActive()) CallHook(IndexHooks.CloseIndex);
  first.Note();
  RefreshRecCountIn(*wa);
  Unlock();
  first.Note();
  if (const uint16_t code = SettleSharedHeaderOnClose(*wa))
    SetError(code, "File:  " + wa->file.path + " [CloseArea]");
  first.Note();
  wa->swapBuffer.reset();
  if (wa->file.hasMemo && MemoHooks.CloseMemofile) MemoHooks.CloseMemofile();
  first.Note();
  ReleasePeekCacheFor(wa->alias);
  if (ParserHooks.FreeExpr) {
    if (wa->filterExpression) ParserHooks.FreeExpr(wa->filterExpression);
    if (wa->whileExpression) ParserHooks.FreeExpr(wa->whileExpression);
  }
  CloseDbf(wa->file);
  first.Note();
  first.Restore();
}

void CloseAll() {
  for (uint8_t i = 1; i <= SelectableAreas; ++i) {
    CurrentArea = i;
    CloseArea();
  }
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
  if (wa.file.FlushAppends() != 0) return;
  wa.countSettled = appendsBlocked;
  uint64_t size = 0;
  if (wa.file.file.Size(size) != 0) return;
  const uint64_t data = size > wa.file.headerLength ? size - wa.file.headerLength : 0;
  wa.file.recordCount =
      static_cast<int32_t>(std::min<uint64_t>(data / wa.file.recordLength, MaxRecordCount));
}

void RefreshRecCount() {
  if (WorkArea* wa = CurrentWorkArea()) RefreshRecCountIn(*wa);
}

uint16_t ReopenTable(bool exclusive) {
  LastError = 0;
  if (CheckInUse("ReopenTable")) return 215;
  WorkArea& wa = *CurrentWorkArea();
  if (wa.exclusive && !wa.lastReopenExclusive) return platform::DosError::AccessDenied;
  const uint8_t mode = exclusive ? 0x12 : static_cast<uint8_t>(DefaultOpenMode & 0xFF);
  const uint8_t previous = static_cast<uint8_t>(wa.file.openMode);
  if (const uint16_t code = wa.file.FlushAppends()) return code;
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

bool HasProductionIndex() {
  const WorkArea* wa = CurrentWorkArea();
  if (!wa || wa->file.family == DbfFamily::DBase2) return false;
  return wa->file.header.ProductionIndexFlag() != 0;
}

void SetProductionIndexFlag(bool on) {
  WorkArea* wa = CurrentWorkArea();
  if (!wa || wa->file.family == DbfFamily::DBase2) return;
  if (on == (wa->file.header.ProductionIndexFlag() == 1)) return;
  wa->file.header.SetProductionIndexFlag(on ? 1 : 0);
  if (wa->file.state == DbfState::Clean) wa->file.state = DbfState::HeaderDirty;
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
  MemoHooks.Clear();
  ResetPeekCache();
  ResetLocateState();
}

void CloseAreasAtShutdown() {
  try {
    for (uint8_t area : {uint8_t{34}, uint8_t{35}}) {
      CurrentArea = area;
      CloseArea();
    }
    CloseAll();
  } catch (const EVorelError&) {
    // An error raised while closing ends the shutdown sequence quietly.
  }
  for (auto& slot : WorkAreaTable) slot.reset();
}

}  // namespace

constexpr Unit WorkAreasUnit = {WorkAreasUnitRank, InitWorkAreas, CloseAreasAtShutdown};

}  // namespace vorel
