#pragma once
// The hook tables through which the optional index and expression subsystems plug into the table
// layer. Every slot is empty until its subsystem starts; an empty slot means the subsystem is
// absent. The table layer never includes a header of those subsystems, only this one.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorel {

struct CompiledExpr;

// 25 slots, in slot order. Filled by the index subsystem's start-up.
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

inline IndexHookTable IndexHooks;
inline bool IndexSubsystemPresent = false;
inline ParserHookTable ParserHooks;

// Empties both tables and the presence flag (common-layer start-up).
inline void ClearHookTables() {
  IndexHooks.Clear();
  IndexSubsystemPresent = false;
  ParserHooks.Clear();
}

}  // namespace vorel
