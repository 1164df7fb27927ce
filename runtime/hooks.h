#pragma once
// The hook tables through which the optional index, expression and memo subsystems plug into the
// table layer. Every slot is empty until its subsystem starts; an empty slot means the subsystem is
// absent. The table layer never includes a header of those subsystems, only this one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorel {

struct CompiledExpr;
struct DbfFile;

// 25 slots, in slot order, and our own: 25 for scroll bars, 26 for a replace made one update
// with its keys, 27 for the index's commit point, 28 for a scroll bar's thumb let go, 29 for keys
// of records recovered under the append lock. Filled by the index subsystem's start-up.
struct IndexHookTable {
  std::function<bool()> OrderActive;                   // 0: a controlling order is in force
  std::function<void()> SyncIndex;                     // 1: position the order on the record
  std::function<int32_t()> _FindNextRec;               // 2: record of the next key
  std::function<int32_t()> _FindPriorRec;              // 3: record of the previous key
  std::function<int32_t()> _FindFirstRec;              // 4: record of the first key
  std::function<int32_t()> _FindLastRec;               // 5: record of the last key
  std::function<bool()> OrderAtEnd;                    // 6: past the last key
  std::function<bool()> OrderAtStart;                  // 7: before the first key
  std::function<void()> AppendNewKey;                  // 8: keys of an appended record
  std::function<void()> OrderSetKey;                   // 9: current key from the record
  std::function<void()> OrderBeforeReplace;            // 10: remember keys before a rewrite
  std::function<void()> CompareKeys;                   // 11: update keys after a rewrite
  std::function<void()> OrderSetStart;                 // 12: mark before the first key
  std::function<void()> OrderSetEnd;                   // 13: mark past the last key
  bool* FoundFlag = nullptr;                           // 14: address of the found flag
  std::function<void()> Reindex;                       // 15: rebuild the index
  std::function<void()> CloseIndex;                    // 16: close the work area's index
  std::function<void()> SetIndexToNone;                // 17: SetIndexTo with an empty name
  std::function<std::string(uint8_t)> TagDescription;  // 18: description of the tag in a slot
  std::function<std::string(uint8_t)> SlotKeyText;     // 19: key text of the record for a slot
  std::function<std::string()> CurrentKeyText;         // 20: key text for the controlling tag
  std::function<bool(uint8_t)> TagAscending;           // 21: the tag in a slot is ascending
  std::function<bool(uint8_t)> TagUpperCase;           // 22: upper-case flag of a slot's tag
  std::function<void(bool)> SetReadSemaphoreProc;      // 23: bracket a multi-step read
  std::function<void(bool)> SetLockSemaphoreProc;      // 24: bracket index updates
  // 25: where the current key stands in the order, 0 (first) to 1 (last); negative when unknown.
  std::function<double()> OrderPosition;
  // 26: rewrites the record (through the function given) and moves its keys as one update that
  // a crash or a failed write undoes whole; empty: the record is written, then CompareKeys.
  std::function<void(const std::function<void()>& writeRecord)> ReplaceRecordWithKeys;
  // 27: writes the index changes an exclusive table's index keeps in memory, before the table's
  // prolog counts the records they belong to. On a failure the records whose keys were lost are
  // taken back out of the table and the error is reported; answers its code, or 0.
  std::function<uint16_t(DbfFile& table)> CommitIndex;
  // 28: the record of the key at about that fraction of the order (0 first, 1 last), made the
  // order's position; the end-of-file record (count + 1) when the order has no key.
  std::function<int32_t(double)> FindRecAtPosition;
  // 29: gives the records from DbfFile::recoveredFrom to the record count their keys, once.
  std::function<void()> AddRecoveredKeys;

  void Clear() { *this = IndexHookTable{}; }
};

// Filled by the expression subsystem's start-up.
struct ParserHookTable {
  std::function<CompiledExpr*(std::string_view)> AssignExpr;  // compile a text
  std::function<void(CompiledExpr*&)> FreeExpr;               // release and empty
  std::function<void*(CompiledExpr*)> Evaluate;               // result pointer, or nullptr
  std::function<std::string(std::string_view)> MakeString;    // string from a counted text
  std::function<void*()> EvaluateCurrent;                     // evaluate the current expression

  void Clear() { *this = ParserHookTable{}; }
};

// A text device bound to one memo (the memo unit's AssignMemo): opened for reading it delivers
// the memo's lines; opened for writing or appending it collects text that Close stores as the
// memo, updating the caller's memo reference. Operations answer an I/O code (0 = success).
class MemoDevice {
 public:
  virtual ~MemoDevice() = default;
  virtual uint16_t OpenRead() = 0;
  virtual uint16_t OpenWrite() = 0;
  virtual uint16_t OpenAppend() = 0;
  // The next line without its line end; false at the end of the memo.
  virtual bool ReadLine(std::string& line) = 0;
  virtual uint16_t Write(std::string_view text) = 0;
  virtual uint16_t Close() = 0;
};

// The eight slots the memo subsystem fills at start-up (all on the current work area).
struct MemoHookTable {
  // 1: a device over the memo that *memoReference names (nullptr after reporting an error).
  std::function<std::unique_ptr<MemoDevice>(int32_t* memoReference)> AssignMemo;
  std::function<void()> PackMemofile;                                            // 2
  std::function<void(std::string_view tablePathWithoutExtension)> OpenMemofile;  // 3
  std::function<void()> CloseMemofile;                                           // 4
  // 5 and 6: copy a memo of another work area's memo file; answer the block in this one.
  std::function<int32_t(uint8_t sourceArea, int32_t sourceBlock)> CopyMemoAppend;
  std::function<int32_t(uint8_t sourceArea, int32_t sourceBlock)> CopyMemoPlaced;
  std::function<void()> RecreateMemofile;                 // 7
  std::function<int32_t(std::string_view text)> AddMemo;  // 8

  void Clear() { *this = MemoHookTable{}; }
  bool Present() const { return static_cast<bool>(OpenMemofile); }
};

inline thread_local IndexHookTable IndexHooks;
inline thread_local bool IndexSubsystemPresent = false;
inline thread_local ParserHookTable ParserHooks;
inline thread_local MemoHookTable MemoHooks;

// Empties the index, parser and memo tables and the presence flag (common-layer start-up).
inline void ClearHookTables() {
  IndexHooks.Clear();
  IndexSubsystemPresent = false;
  ParserHooks.Clear();
  MemoHooks.Clear();
}

}  // namespace vorel
