#pragma once
// Unit dbf4: the work-area table and the record-level command set (dBASE's vocabulary).
//
// Every command acts on the current work area (CurrentArea), clears LastError on entry and
// reports failures through SetError; Boolean results answer questions, not success. The index,
// expression and memo subsystems are reached only through IndexHooks, ParserHooks and MemoHooks.
//
// Each command X is a thin edge over XIn, which takes the work area it acts on: CommandArea finds
// the current one (or reports "No database in use"), XIn does the work. XIn clears LastError on
// entry as X does, reports failures through SetError (the messages are X's) and returns the code
// it reported (0 on success), or X's value. Code inside the engine and the components calls the
// XIn forms on the area it means, never Select and X. Queries that read one member (RecSize,
// FieldCount, Alias, DbfName) have no XIn form: read the member. Opening and closing take the
// slot instead (OpenWorkArea, CloseAreaAt). The hook tables' procedures and a work area's filter,
// WHILE and relation methods act on the current work area: the XIn forms make wa's slot current
// around each call of them and put the previous one back (AreaSelection, tables/plugin.h).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/hooks.h"
#include "runtime/vrcommon.h"
#include "tables/vrdbflow.h"

namespace vorel {

// ---- Settings --------------------------------------------------------------------------------

// Start-up values of the settings below; the unit's start-up resets the settings from them.
namespace initial {
constexpr uint16_t DefaultOpenMode = 0x42;
constexpr uint16_t ForcedOpenMode = 0xFFFF;
constexpr bool ReplaceUpdatesIndex = true;
constexpr uint8_t RetryCount = 0;
constexpr uint8_t RetryWait = 0;
constexpr uint16_t MaxRecordLocks = 0;
constexpr uint16_t PeekCacheSize = 0;
}  // namespace initial

// Open mode for shared opens (read-write, deny none); 0x12 (read-write, deny all) = exclusive.
inline thread_local uint16_t DefaultOpenMode = initial::DefaultOpenMode;
// When not 0xFFFF its low byte is the open mode of every open.
inline thread_local uint16_t ForcedOpenMode = initial::ForcedOpenMode;
// Copied into a table's hooks by Use; set only for the duration of one UseWithHooks.
inline thread_local RecordTransform DefaultWriteHook;
inline thread_local RecordTransform DefaultReadHook;

// Replaces the built-in stepping of SKIP: (count, hit boundary) -> target record.
using SkipHookProc = std::function<int32_t(int32_t& count, bool& boundary)>;
inline thread_local SkipHookProc SkipHook;

// Replace maintains index keys while an order is active.
inline thread_local bool ReplaceUpdatesIndex = initial::ReplaceUpdatesIndex;

// Locking: region offsets shared with every program that uses the files.
constexpr uint64_t LockBase = 0x40000000;
constexpr uint64_t WholeFileLockLength = 0x3FFFFFFF;
inline thread_local uint8_t RetryCount = initial::RetryCount;  // extra attempts after a failed lock
inline thread_local uint8_t RetryWait = initial::RetryWait;    // seconds between attempts
// Asked after the last attempt; true starts a new round.
inline thread_local std::function<bool()> LockFailedCallback;
inline thread_local uint16_t MaxRecordLocks = initial::MaxRecordLocks;  // 0 = no limit

// Bytes wanted for the Peek record cache; 0 disables it.
inline thread_local uint16_t PeekCacheSize = initial::PeekCacheSize;
constexpr uint16_t PeekCacheLimit = 65520;

namespace LockMode {
constexpr uint8_t None = 0, WholeFile = 1, Append = 2, Records = 3;
}

// ---- Work areas ------------------------------------------------------------------------------

// State another subsystem attaches to a work area (memo file record, index state); the work area
// owns it and destroys it on close.
struct WorkAreaExtension {
  virtual ~WorkAreaExtension() = default;
};

// A work area's index state, which the index layer extends. Navigation reads the order flag at
// every record step: while it is set, an index is open but the table moves in record order, and
// a step, its end tests and the key refresh after it are the table layer's own, so no index
// hook runs for them.
struct IndexExtension : WorkAreaExtension {
  bool naturalOrder = false;
};

struct RecordLock {
  int32_t record = 0;
  uint16_t marker = 0xFFFF;
};

// One field as the conversions between raw and typed record walk it.
// The typed member of a C field of capacity n: its length, then n bytes. The length takes one
// byte, or two (little-endian) for the fields longer than 255 that FoxPro and Clipper write.
constexpr size_t TypedTextPrefix(uint16_t capacity) {
  return capacity > 255 ? 2 : 1;
}
inline size_t TypedTextLength(const uint8_t* member, uint16_t capacity) {
  const size_t length = capacity > 255 ? size_t{member[0]} | size_t{member[1]} << 8 : member[0];
  return length < capacity ? length : capacity;
}
inline void SetTypedTextLength(uint8_t* member, uint16_t length) {
  member[0] = static_cast<uint8_t>(length & 0xFF);
  if (length > 255) member[1] = static_cast<uint8_t>(length >> 8);
}

struct TypedMember {
  char type = 'C';
  uint16_t length = 0;
  uint8_t decimals = 0;
  uint16_t rawOffset = 0;    // in the raw record
  uint16_t typedOffset = 0;  // in the typed record
};

struct WorkArea {
  DbfFile file;
  // What every record step reads, together.
  uint8_t* typedRecord = nullptr;
  std::vector<TypedMember> typedLayout;  // one entry per field
  CompiledExpr* filterExpression = nullptr;
  CompiledExpr* whileExpression = nullptr;
  std::function<bool()> filterMethod;  // a record is hidden when it answers false
  std::function<bool()> whileMethod;   // bounds scans
  std::function<void()> relationHook;  // runs after every repositioning

  uint16_t typedRecordSize = 0;
  bool typedRecordOwned = false;
  std::string alias;  // up to 64 characters, upper case
  std::unique_ptr<WorkAreaExtension> memoFile;
  uint8_t lockMode = LockMode::None;
  uint16_t recordLockCount = 0;
  std::vector<RecordLock> recordLocks;  // newest first
  std::unique_ptr<uint8_t[]> swapBuffer;
  bool exclusive = false;
  std::unique_ptr<IndexExtension> productionIndex;
  // The journal of rewrites of records that cross a page, while one is open.
  std::unique_ptr<WorkAreaExtension> recordJournal;

  // Engine-private bookkeeping.
  std::unique_ptr<uint8_t[]> ownedTypedRecord;
  bool lastReopenExclusive = false;  // what the last successful ReopenTable asked for
  uint16_t semaphoreDepth = 0;       // nesting of LockSemaphoreByte (the byte is locked once)
  bool countSettled = false;         // counted since the append or file lock was taken
  uint8_t slot = 0;                  // its slot in WorkAreaTable
};

constexpr uint8_t SelectableAreas = 33;
constexpr uint8_t WorkAreaSlots = 35;
constexpr size_t MaxAliasLength = 64;

// Slots 1..35 (index 0 unused); 34 and 35 are closed at shutdown but never selected.
inline thread_local std::array<std::unique_ptr<WorkArea>, WorkAreaSlots + 1> WorkAreaTable;

// The open work area in slot n (1..WorkAreaSlots), or nullptr.
inline WorkArea* WorkAreaAt(int n) {
  return n >= 1 && n <= WorkAreaSlots ? WorkAreaTable[n].get() : nullptr;
}

// The work-area unit: its start-up resets the settings above and empties the table; its
// shut-down closes every work area.
constexpr UnitRank WorkAreasUnitRank = 70;
extern const Unit WorkAreasUnit;
inline const UnitRegistrar WorkAreasStartUp{WorkAreasUnit};

// The work area in the current slot, or nullptr.
inline WorkArea* CurrentWorkArea() {
  return WorkAreaAt(CurrentArea);
}

// Reports 215 "No database in use [" + command + "]  WorkArea = " + slot.
void ReportNoDatabaseInSlot(uint8_t slot, std::string_view command);
// The opening of a command on the work area in slot: clears LastError and answers the area, or
// reports 215 for command and answers nullptr. Inline: every record step passes here.
inline WorkArea* CommandAreaAt(uint8_t slot, std::string_view command) {
  LastError = 0;
  WorkArea* wa = WorkAreaAt(slot);
  if (!wa) ReportNoDatabaseInSlot(slot, command);
  return wa;
}
// The opening of every command: CommandAreaAt of the current work area.
inline WorkArea* CommandArea(std::string_view command) {
  return CommandAreaAt(CurrentArea, command);
}

void Use(std::string_view command, void* typedRecord = nullptr, uint16_t size = 0);
void UseWithHooks(std::string_view command, void* typedRecord, uint16_t size,
                  RecordTransform readHook, RecordTransform writeHook);

// What one open of a table asks for. Use builds it from its command text and the settings; a
// caller that knows what it wants (the dataset components) fills it in directly.
struct OpenRequest {
  // The table as given: its bytes and case are kept (the file is found ignoring case when the
  // exact name does not exist); the extension DBF is added when it has none. A path longer than
  // MaxPathLength or a name or extension longer than MaxNamePartLength is refused.
  std::string path;
  std::string alias;       // empty: the file name without directory and extension
  bool exclusive = false;  // also when DefaultOpenMode is 0x12 or MultiUser is off
  // The platform open mode byte; empty: 0x12 when exclusive, else the low byte of
  // DefaultOpenMode, and the low byte of ForcedOpenMode when that is set.
  std::optional<uint8_t> openMode;
  bool oemTranslation = true;   // the table holds OEM text (Use: unless AnsiData)
  bool fixRecordCount = false;  // the record count from the file size (Use: AutoFixRecCount)
  RecordTransform readHook;     // copied into the table's hooks
  RecordTransform writeHook;
  void* typedRecord = nullptr;  // the caller's typed record, or none: the engine allocates one
  uint16_t typedRecordSize = 0;
};

// The request of a Use command text (not an in-memory table): options EXCLUSIVE and ALIAS in any
// case, the path as written, hooks empty, the rest from the settings.
OpenRequest ParseUseCommand(std::string_view command);
// Closes slot (1..WorkAreaSlots) and opens the request's table in it, as Use does in the
// current slot; reports like Use (the messages name the path as given); the code, 0 on success.
uint16_t OpenWorkArea(uint8_t slot, const OpenRequest& request);
void Select(int n);
void CloseArea();
void CloseAll();
std::string Alias();
std::string DbfName();
// Reports 215 for command; CheckInUse's slow path.
bool ReportNoDatabaseInUse(std::string_view command);
// True when nothing is open in the current work area (after reporting 215).
inline bool CheckInUse(std::string_view command) {
  return CurrentWorkArea() ? false : ReportNoDatabaseInUse(command);
}
// Reopens the current table exclusively (0x12) or shared; the platform code, 0 on success.
uint16_t ReopenTable(bool exclusive);
bool HasProductionIndex();
void SetProductionIndexFlag(bool on);
void RefreshRecCount();

// Closes the work area in slot (1..WorkAreaSlots; nothing when it is empty) and empties the slot.
void CloseAreaAt(uint8_t slot);
uint16_t ReopenTableIn(WorkArea& wa, bool exclusive);
// Whether the index subsystem is present and has an order active for wa.
bool OrderIsActive(const WorkArea& wa);
bool HasProductionIndexIn(const WorkArea& wa);
void SetProductionIndexFlagIn(WorkArea& wa, bool on);

// ---- Navigation ------------------------------------------------------------------------------

void GoTop();
void GoBottom();
void SKIP(int32_t n = 1);
void GO(int32_t n);
void Dbf4RawGo(int32_t n);
// Dbf4RawGo followed by the relation hook.
void Dbf4RawGoRelated(int32_t n);
bool dEOF();
bool dBOF();
int32_t RecCount();
int32_t RecNo();
uint16_t RecSize();
bool SetIgnoreDel(bool ignore);
bool IsWhileOn();
std::function<void()> SetRelationHook(std::function<void()> hook);
void GoTopInScope();
void GoBottomInScope();
bool GoIfValid(int32_t n);
bool LeaveHiddenRecord();
// Where the current record stands in the order in force, from 0 (first) to 1 (last), for a
// scroll bar: in an index order as the index estimates it from its tree, else (and when it
// cannot tell) the record number over the record count. Monotone along the order, and cheap.
double OrderPosition();
// The reverse, for a thumb let go: goes to the visible record at about fraction (0 first, 1
// last) of the order in force: in an index order to that share of its keys, else to that share
// of the record numbers; a hidden record there gives way to the next visible one (the last
// visible one when none follows).
void GoOrderPosition(double fraction);

uint16_t GoTopIn(WorkArea& wa);
uint16_t GoBottomIn(WorkArea& wa);
uint16_t SKIPIn(WorkArea& wa, int32_t n = 1);
uint16_t GOIn(WorkArea& wa, int32_t n);
uint16_t Dbf4RawGoIn(WorkArea& wa, int32_t n);
uint16_t Dbf4RawGoRelatedIn(WorkArea& wa, int32_t n);
bool dEOFIn(WorkArea& wa);
bool dBOFIn(const WorkArea& wa);
int32_t RecCountIn(WorkArea& wa);
int32_t RecNoIn(const WorkArea& wa);
bool SetIgnoreDelIn(WorkArea& wa, bool ignore);
std::function<void()> SetRelationHookIn(WorkArea& wa, std::function<void()> hook);
uint16_t GoTopInScopeIn(WorkArea& wa);
uint16_t GoBottomInScopeIn(WorkArea& wa);
bool GoIfValidIn(WorkArea& wa, int32_t n);
bool LeaveHiddenRecordIn(WorkArea& wa);
double OrderPositionIn(WorkArea& wa);
uint16_t GoOrderPositionIn(WorkArea& wa, double fraction);

// ---- Records and fields ----------------------------------------------------------------------

// Typed record layout: deletion flag, then per field C n -> n+1, D -> 11, N/F with decimals -> 6
// (48-bit real), N/F without -> 4 (int32), M -> 4 (int32 block), L -> 1; no padding.
uint16_t TypedMemberSize(const FieldInfo& field);
uint32_t TypedRecordSize(std::span<const FieldInfo> fields);
// The 6-byte real: exponent biased by 129 (0 = zero), 39-bit mantissa with implicit leading 1,
// least significant byte first, sign in the top bit of byte 5.
long double Real48ToDouble(const uint8_t* bytes);
// Values beyond the format's range saturate to its largest magnitude; tiny ones become 0.
void DoubleToReal48(long double value, uint8_t* bytes);

char FieldType(int n);
uint16_t FieldLen(int n);
uint8_t FieldDec(int n);
void* FieldAddress(int n);
std::string Field(int n);
int FieldNo(std::string_view name);
int FieldCount();
// The stored text that field n of the current record has (its bytes in the record buffer, ANSI
// code page, padded to the field length) as long as its typed member holds what those bytes
// read as; otherwise the typed member as a write would store it, unpadded. Values the typed
// record cannot hold (wide integers, many decimals, any year) are read from here in full.
// Empty for a virtual table or an invalid number (220).
std::string FieldStoredText(int n);
// Puts text, a value in its stored form (digits with "." as point, YYYYMMDD, T/F ...), into
// field n of the current record (numbers right-aligned, filled with blanks) and converts that
// field into the typed record; Replace and Append keep these bytes while the typed member is left
// as it is. Text longer than the field is refused with ErrorCode::RangeCheck, a virtual table
// with ErrorCode::InvalidOperation.
void PutFieldStoredText(int n, std::string_view text);
void ClearRecord();
void Replace();
void Append();
void DeleteRec();
void RecallRec();
// A commit point (as DBCOMMIT): the prolog counts every record appended so far and the file's
// buffers are flushed to disk. On a shared table the count is published only while this work area
// holds the append or whole-file lock (otherwise its Unlock publishes it).
void Commit();
void RawToTyped();
void TypedToRaw();

char FieldTypeIn(const WorkArea& wa, int n);
uint16_t FieldLenIn(const WorkArea& wa, int n);
uint8_t FieldDecIn(const WorkArea& wa, int n);
void* FieldAddressIn(WorkArea& wa, int n);
std::string FieldIn(const WorkArea& wa, int n);
int FieldNoIn(const WorkArea& wa, std::string_view name);
std::string FieldStoredTextIn(const WorkArea& wa, int n);
uint16_t PutFieldStoredTextIn(WorkArea& wa, int n, std::string_view text);
uint16_t ReplaceIn(WorkArea& wa);
uint16_t AppendIn(WorkArea& wa);
uint16_t DeleteRecIn(WorkArea& wa);
uint16_t RecallRecIn(WorkArea& wa);
uint16_t CommitIn(WorkArea& wa);
// The conversion steps of the typed record; unlike the commands they leave LastError alone.
void ClearRecordIn(WorkArea& wa);
void RawToTypedIn(WorkArea& wa);
// The typed record into the record buffer. A field whose typed member holds what its bytes read
// as keeps them; false after reporting ErrorCode::RangeCheck "... [command]" when a value does
// not fit its field (the record must not be written then).
bool TypedToRawIn(WorkArea& wa, std::string_view command = "TypedToRaw");

// ---- Locking ---------------------------------------------------------------------------------

bool ALock();
bool RLock();
bool IsLocked(int32_t n);
bool UnlockRec(int32_t n);
void Unlock();
bool LockSemaphoreByte();
void UnlockSemaphoreByte();

bool ALockIn(WorkArea& wa);
bool RLockIn(WorkArea& wa);
bool IsLockedIn(const WorkArea& wa, int32_t n);
bool UnlockRecIn(WorkArea& wa, int32_t n);
uint16_t UnlockIn(WorkArea& wa);
bool LockSemaphoreByteIn(WorkArea& wa);
uint16_t UnlockSemaphoreByteIn(WorkArea& wa);

// ---- Locate and Continue ---------------------------------------------------------------------

// A value to search for: text, number or logical (what the caller's variant holds).
class LocateValue {
 public:
  enum class Kind : uint8_t { Text, Number, Logical };
  LocateValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
  LocateValue(const char* text) : kind_(Kind::Text), text_(text) {}
  LocateValue(const std::string& text) : kind_(Kind::Text), text_(text) {}
  LocateValue(int value) : kind_(Kind::Number), number_(value) {}
  LocateValue(int64_t value) : kind_(Kind::Number), number_(static_cast<double>(value)) {}
  LocateValue(double value) : kind_(Kind::Number), number_(value) {}
  LocateValue(bool value) : kind_(Kind::Logical), logical_(value) {}

  Kind kind() const { return kind_; }
  std::string AsText() const;
  double AsNumber() const;
  bool AsLogical() const;

 private:
  Kind kind_;
  std::string text_;
  double number_ = 0;
  bool logical_ = false;
};

bool Locate(std::string_view fieldNames, std::span<const LocateValue> values, bool caseInsensitive,
            bool stayOnMatch, bool exact);
bool LocateField(std::string_view fieldName, const LocateValue& value, bool caseInsensitive,
                 bool exact);
// LocateField with a ready locate text: a field name followed by NOCASE, EXACT, CONTAINED.
bool LocateBySpec(std::string_view locateSpec, const LocateValue& value);
void Continue();
int ParseLocateSpec(std::string_view locateSpec);
std::string FieldText(int field, int32_t record);

bool LocateIn(WorkArea& wa, std::string_view fieldNames, std::span<const LocateValue> values,
              bool caseInsensitive, bool stayOnMatch, bool exact);
bool LocateFieldIn(WorkArea& wa, std::string_view fieldName, const LocateValue& value,
                   bool caseInsensitive, bool exact);
bool LocateBySpecIn(WorkArea& wa, std::string_view locateSpec, const LocateValue& value);
uint16_t ContinueIn(WorkArea& wa);
int ParseLocateSpecIn(WorkArea& wa, std::string_view locateSpec);
std::string FieldTextIn(WorkArea& wa, int field, int32_t record);

// ---- Peek, Poke ------------------------------------------------------------------------------

std::string Peek(int n, int32_t r);
void Poke(std::string_view text, int n, int32_t r);

std::string PeekIn(WorkArea& wa, int n, int32_t r);
uint16_t PokeIn(WorkArea& wa, std::string_view text, int n, int32_t r);

}  // namespace vorel
