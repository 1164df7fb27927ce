#pragma once
// Unit dbf4: the work-area table and the record-level command set (dBASE's vocabulary).
//
// Every command acts on the current work area (CurrentArea), clears LastError on entry and
// reports failures through SetError; Boolean results answer questions, not success. The index,
// expression and memo subsystems are reached only through IndexHooks, ParserHooks and MemoHooks.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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
inline uint16_t DefaultOpenMode = initial::DefaultOpenMode;
// When not 0xFFFF its low byte is the open mode of every open.
inline uint16_t ForcedOpenMode = initial::ForcedOpenMode;
// Copied into a table's hooks by Use; set only for the duration of one UseWithHooks.
inline RecordTransform DefaultWriteHook;
inline RecordTransform DefaultReadHook;

// Replaces the built-in stepping of SKIP: (count, hit boundary) -> target record.
using SkipHookProc = std::function<int32_t(int32_t& count, bool& boundary)>;
inline SkipHookProc SkipHook;

// Replace maintains index keys while an order is active.
inline bool ReplaceUpdatesIndex = initial::ReplaceUpdatesIndex;

// Locking: region offsets shared with every program that uses the files.
constexpr uint64_t LockBase = 0x40000000;
constexpr uint64_t WholeFileLockLength = 0x3FFFFFFF;
inline uint8_t RetryCount = initial::RetryCount;  // extra attempts after a failed lock
inline uint8_t RetryWait = initial::RetryWait;    // seconds between attempts
// Asked after the last attempt; true starts a new round.
inline std::function<bool()> LockFailedCallback;
inline uint16_t MaxRecordLocks = initial::MaxRecordLocks;  // 0 = no limit

// Bytes wanted for the Peek record cache; 0 disables it.
inline uint16_t PeekCacheSize = initial::PeekCacheSize;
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

struct RecordLock {
  int32_t record = 0;
  uint16_t marker = 0xFFFF;
};

// One field as the conversions between raw and typed record walk it.
struct TypedMember {
  char type = 'C';
  uint8_t length = 0;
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
  std::unique_ptr<WorkAreaExtension> productionIndex;

  // Engine-private bookkeeping.
  std::unique_ptr<uint8_t[]> ownedTypedRecord;
  bool lastReopenExclusive = false;  // what the last successful ReopenTable asked for
  uint16_t semaphoreDepth = 0;       // nesting of LockSemaphoreByte (the byte is locked once)
  bool countSettled = false;         // counted since the append or file lock was taken
};

constexpr uint8_t SelectableAreas = 33;
constexpr uint8_t WorkAreaSlots = 35;
constexpr size_t MaxAliasLength = 64;

// Slots 1..35 (index 0 unused); 34 and 35 are closed at shutdown but never selected.
inline std::array<std::unique_ptr<WorkArea>, WorkAreaSlots + 1> WorkAreaTable;

// The work-area unit: its start-up resets the settings above and empties the table; its
// shut-down closes every work area.
constexpr UnitRank WorkAreasUnitRank = 70;
extern const Unit WorkAreasUnit;
inline const UnitRegistrar WorkAreasStartUp{WorkAreasUnit};

// The work area in the current slot, or nullptr.
inline WorkArea* CurrentWorkArea() {
  return CurrentArea >= 1 && CurrentArea <= WorkAreaSlots ? WorkAreaTable[CurrentArea].get()
                                                          : nullptr;
}

void Use(std::string_view command, void* typedRecord = nullptr, uint16_t size = 0);
void UseWithHooks(std::string_view command, void* typedRecord, uint16_t size,
                  RecordTransform readHook, RecordTransform writeHook);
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
uint8_t FieldLen(int n);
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
void RawToTyped();
void TypedToRaw();

// ---- Locking ---------------------------------------------------------------------------------

bool ALock();
bool RLock();
bool IsLocked(int32_t n);
bool UnlockRec(int32_t n);
void Unlock();
bool LockSemaphoreByte();
void UnlockSemaphoreByte();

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

// ---- Peek, Poke ------------------------------------------------------------------------------

std::string Peek(int n, int32_t r);
void Poke(std::string_view text, int n, int32_t r);

}  // namespace vorel
