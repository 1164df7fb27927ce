// Opening a table in a work area: Use's command text, the open request it becomes, and the open.
#include <cctype>
#include <cstring>

#include "platform/names.h"
#include "runtime/vrutils.h"
#include "tables/dbf4_internal.h"

namespace vorel {

bool TakeOptionWordAsGiven(std::string_view word, std::string& text) {
  // The ANSI case mapping keeps every byte in its place, so positions in the upper-cased copy
  // are positions in text.
  std::string upper = AnsiUpper(text);
  bool removed = false;
  for (size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at)) {
    const size_t after = at + word.size();
    const bool startsWord = at == 0 || upper[at - 1] == ' ';
    const bool endsWord =
        after >= upper.size() ||
        !(std::isdigit(static_cast<unsigned char>(upper[after])) || upper[after] == '\\' ||
          upper[after] == '_' || platform::IsAnsiAlpha(upper[after]));
    if (startsWord && endsWord) {
      upper.erase(at, word.size());
      text.erase(at, word.size());
      removed = true;
    } else {
      ++at;
    }
  }
  text = TrimBoth(text);
  return removed;
}

bool TakeOptionWord(std::string_view word, std::string& text) {
  text = AnsiUpper(text);
  return TakeOptionWordAsGiven(word, text);
}

namespace {

// Open mode for one open: exclusive decides between 0x12 and the shared default; a forced mode
// wins.
uint8_t ChooseOpenMode(bool exclusive) {
  uint8_t mode = exclusive ? 0x12 : static_cast<uint8_t>(DefaultOpenMode & 0xFF);
  if (ForcedOpenMode != 0xFFFF) mode = static_cast<uint8_t>(ForcedOpenMode & 0xFF);
  return mode;
}

// Takes " ALIAS name" out of the command (the keyword in any case); the name up to the next blank,
// at most 64 characters.
std::string TakeAlias(std::string& command) {
  const size_t at = AnsiUpper(command).find(" ALIAS ");
  if (at == std::string::npos) return {};
  std::string rest = TrimStart(command.substr(at + 7));
  command.erase(at);
  return rest.substr(0, std::min(rest.find(' '), MaxAliasLength));
}

// Reports 220 when another open work area among 1..33 uses alias, after closing slot; true then.
bool AliasInUseElsewhere(uint8_t slot, std::string_view alias) {
  if (!WorkAreaByAlias(alias, slot)) return false;
  CloseAreaAt(slot);
  SetError(ErrorCode::InvalidParameter,
           "Alias name " + Quoted(alias) + " already in use." + " [USE]");
  return true;
}

void OpenMemoFile(WorkArea& wa, const OpenRequest& request) {
  if (!wa.file.hasMemo || !MemoHooks.OpenMemofile) return;
  const uint16_t standing = LastError;
  LastError = 0;
  {
    AreaSelection selection(wa);
    MemoHooks.OpenMemofile(DropExtension(wa.file.path));
  }
  const uint16_t code = LastError;
  if (code != 0) {
    CloseAreaAt(wa.slot);
    SetError(code, "Problem opening memo file [USE(" + request.path + ",<@Buffer>," +
                       std::to_string(request.typedRecordSize) + ")]");
    return;
  }
  LastError = standing;
}

// A typed record pointer without size or a size without pointer: reported with what was to be
// opened; true then.
bool RefusesTypedRecord(const void* typedRecord, uint16_t size, std::string_view subject) {
  if ((typedRecord == nullptr) == (size == 0)) return false;
  SetError(ErrorCode::InvalidParameter,
           "Buffer is NIL or size is zero, attempting to open " + std::string(subject) + " [USE]");
  return true;
}

// The full path of the request's table, or empty after reporting a name beyond the capacities.
std::string TablePath(const OpenRequest& request) {
  if (!FitsPathLimits(request.path, "DBF")) {
    SetError(ErrorCode::InvalidParameter, "File name too long: " + request.path + " [USE]");
    return {};
  }
  return DefaultExtension(platform::AbsolutePath(request.path), "DBF");
}

// Gives wa its typed record (the caller's or its own); false after reporting a size mismatch.
bool AttachTypedRecord(WorkArea& wa, const OpenRequest& request) {
  const uint32_t computed = TypedRecordSize(wa.file.fields);
  void* typedRecord = request.typedRecord;
  uint16_t size = request.typedRecordSize;
  if (typedRecord == nullptr) {
    wa.ownedTypedRecord = std::make_unique<uint8_t[]>(computed);
    wa.typedRecordOwned = true;
    typedRecord = wa.ownedTypedRecord.get();
    size = static_cast<uint16_t>(computed);
  }
  if (computed != size) {
    CloseAreaAt(wa.slot);
    SetError(ErrorCode::InvalidSize, "Database record/buffer size mismatch: " + request.path +
                                         " [USE()]" + "\n\r" +
                                         "Record Size=" + std::to_string(computed) +
                                         ", Buffer Size=" + std::to_string(size));
    return false;
  }
  wa.typedRecord = static_cast<uint8_t*>(typedRecord);
  wa.typedRecordSize = size;
  return true;
}

}  // namespace

OpenRequest ParseUseCommand(std::string_view commandText) {
  OpenRequest request;
  std::string command = TrimBoth(commandText) + " ";
  request.exclusive = TakeOptionWordAsGiven("EXCLUSIVE", command);
  request.alias = TakeAlias(command);
  request.path = TrimBoth(command);
  request.oemTranslation = !AnsiData;
  request.fixRecordCount = AutoFixRecCount;
  return request;
}

uint16_t OpenWorkArea(uint8_t slot, const OpenRequest& request) {
  LastError = 0;
  if (slot < 1 || slot > WorkAreaSlots) {
    SetError(ErrorCode::InvalidParameter,
             "Invalid workarea = " + std::to_string(slot) + " [USE(" + request.path + ")]");
    return LastError;
  }
  CloseAreaAt(slot);
  if (RefusesTypedRecord(request.typedRecord, request.typedRecordSize, request.path))
    return LastError;
  const std::string path = TablePath(request);
  if (path.empty()) return LastError;
  std::string alias = request.alias.empty() ? BaseName(path) : request.alias;
  alias = AnsiUpper(alias).substr(0, MaxAliasLength);

  const bool exclusive = request.exclusive || DefaultOpenMode == 0x12 || !MultiUser;
  const uint8_t mode = request.openMode.value_or(ChooseOpenMode(exclusive));
  DbfFile file;
  file.path = path;
  file.oemTranslation = request.oemTranslation;
  OpenDbf(file, mode, request.fixRecordCount);
  if (LastError != 0) return LastError;

  auto area = std::make_unique<WorkArea>();
  WorkArea& wa = *area;
  wa.file = std::move(file);
  wa.alias = alias;
  wa.exclusive = exclusive;
  wa.file.readAhead.enabled = NobodyElseWrites(exclusive, mode);
  wa.slot = slot;
  WorkAreaTable[slot] = std::move(area);
  SettleRecoveredRecords(wa);
  RollBackRecordJournal(wa);

  ComputeTypedLayout(wa);
  if (!AttachTypedRecord(wa, request)) return LastError;
  if (AliasInUseElsewhere(slot, alias)) return LastError;
  wa.file.writeHook = request.writeHook;
  wa.file.readHook = request.readHook;
  if (wa.file.recordCount > 0) {
    GoTopIn(wa);
  } else {
    std::memset(wa.typedRecord, 0, wa.typedRecordSize);
    ClearRecordIn(wa);
    wa.file.atEnd = wa.file.atStart = true;
  }
  wa.swapBuffer = std::make_unique<uint8_t[]>(wa.typedRecordSize);
  OpenMemoFile(wa, request);
  return LastError;
}

void Use(std::string_view commandText, void* typedRecord, uint16_t size) {
  LastError = 0;
  CloseArea();
  const std::string command = TrimBoth(commandText);
  if (command.empty()) return;
  const std::string upper = AnsiUpper(command) + " ";
  if (upper.find("LINKED LIST") != std::string::npos ||
      upper.find("VIRTUAL FILE") != std::string::npos) {
    OpenVirtualTable(upper, typedRecord, size);
    return;
  }
  // The whole command, options and all, as the message has always shown it.
  if (RefusesTypedRecord(typedRecord, size, command + " ")) return;
  OpenRequest request = ParseUseCommand(command);
  request.readHook = DefaultReadHook;
  request.writeHook = DefaultWriteHook;
  request.typedRecord = typedRecord;
  request.typedRecordSize = size;
  OpenWorkArea(CurrentArea, request);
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

}  // namespace vorel
