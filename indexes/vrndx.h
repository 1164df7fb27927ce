#pragma once
// Unit vrndx: production index files (MDX). Opening an index and choosing the controlling tag,
// key search and ordered navigation, key maintenance on Append and Replace (through IndexHooks),
// building an index by external merge sort, the multi-user semaphore protocol, and a checker of
// a whole index file's B-trees.
//
// Commands act on the current work area, clear LastError on entry and report through SetError.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/units.h"
#include "vcl/core/strings.h"

namespace vorel {

// ---- Settings ------------------------------------------------------------------------------

namespace initial {
constexpr uint16_t SemaphoreReadWait = 100;
constexpr uint32_t IndexCacheLeaves = 32768;
}  // namespace initial

inline thread_local bool ExactMatch = false;  // Find compares the whole, blank-padded key
inline thread_local bool SoftSeek = false;    // a failed Find stays on the next greater key
inline thread_local bool FlushAfterAnchorWrite =
    false;                                     // flush the index file after each anchor write
inline thread_local std::string SemaphoreDir;  // empty: semaphore files beside the table
// Seconds a writer waits for readers; 0 = forever.
inline thread_local uint16_t SemaphoreReadWait = initial::SemaphoreReadWait;
// Leaf nodes (a kilobyte each) an open index keeps between commands while they are provably
// current; branch nodes are kept besides, up to 8,192.
inline thread_local uint32_t IndexCacheLeaves = initial::IndexCacheLeaves;
// The found flag of the last seek (IndexHooks publishes its address).
inline thread_local bool IndexFound = false;

// ---- Opening and order ---------------------------------------------------------------------

bool SetIndexTo(std::string_view name);
bool OpenIndex(std::string_view path);
void CloseIndex();
void Set_Order_To(int n);
bool SetOrderToTag(std::string_view name);
int CurrentOrder();
// The key expression of the controlling tag as stored; empty in record order or without an index.
std::string ControllingKeyText();
// Fills IndexHooks; run by the unit start-up (after the memo unit, before the table component).
void IndexInit();
constexpr UnitRank IndexesUnitRank = 140;
extern const Unit IndexesUnit;
inline const UnitRegistrar IndexesStartUp{IndexesUnit};

// ---- Search --------------------------------------------------------------------------------

void Find(std::string_view text);
void SyncIndex(bool all);

// ---- Building ------------------------------------------------------------------------------

// One tag to build (the engine's tag list). Names up to 10 characters, texts up to 220.
struct TagDefinition {
  std::string name;
  std::string keyExpression;
  std::string forCondition;
  bool descending = false;
  bool unique = false;
};
// The 455-byte layout the dataset layer passes: counted name (11), key (221), FOR (221),
// descending, unique.
constexpr size_t TagDefinitionSize = 455;
void EncodeTagDefinition(const TagDefinition& def, uint8_t* out);
TagDefinition DecodeTagDefinition(const uint8_t* bytes);

// Builds the index file from the definitions (an empty name ends the list); true when every tag
// was added. The file is left closed.
bool MakeIndex(const std::vector<TagDefinition>& definitions, std::string_view name);
void Reindex();
// The tags the index file holds (name, key and FOR text trimmed); none when it cannot be read.
std::vector<TagDefinition> ReadTagDefinitions(std::string_view name);
// Two lines per tag: "NAME,T|F,T|F,key" and the FOR text (or an empty line).
void ReadTagList(vcl::TStrings& list, std::string_view name);
void SetIndexProgress(std::function<void()> callback, uint32_t steps);

// ---- Semaphores ----------------------------------------------------------------------------

namespace SemaphoreAction {
constexpr uint8_t Login = 0, Logout = 1, IncRead = 2, DecRead = 3, LockSemaphore = 4,
                  UnlockSemaphore = 5;
}
void HandleSemafore(uint8_t action);
void SetReadSemaphoreProc(bool on);
void SetLockSemaphoreProc(bool on);
// The semaphore file of the current table.
std::string SemaphoreFileName();

// ---- Checking ------------------------------------------------------------------------------

// One key as the checker found it, in tree order.
struct CheckedEntry {
  std::string key;  // key-length bytes
  int32_t record = 0;
};
struct CheckedTag {
  std::string name;
  std::string keyExpression;
  std::string forCondition;
  char keyType = 0;
  bool descending = false;
  bool unique = false;
  int depth = 0;
  std::vector<CheckedEntry> entries;
};
struct IndexCheck {
  bool ok = true;
  std::vector<std::string> problems;
  std::vector<CheckedTag> tags;
};
// Walks every tag of an index file without the engine's state: header fields, tag table, key
// order, branch keys equal to the greatest key of their subtree, leaves at one depth, no node
// reached twice, entry counts. Reads only; the file may be open elsewhere.
IndexCheck CheckIndexFile(std::string_view path);
// CheckIndexFile of the current work area's index, and each tag against the table: every record
// that satisfies the FOR condition has exactly one entry, carrying the record's key (a unique tag:
// every entry carries its record's key). The record position is kept.
IndexCheck CheckIndex();

}  // namespace vorel
