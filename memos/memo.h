#pragma once
// Unit memo: the memo files beside tables (dBASE III and IV DBT, FPT), the line view of a memo
// with a text device on top of it, adding, copying and packing memos, the memo pad lock, and
// the BLOB descriptors that read and write one memo as a byte stream.
//
// Every command acts on the current work area. The unit's start-up fills MemoHooks, through
// which the table layer opens and closes memo files and reads memos.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "runtime/hooks.h"
#include "runtime/units.h"
#include "tables/dbf4.h"

namespace vorel {

// The memo unit: its start-up fills MemoHooks and resets the line view's settings.
constexpr UnitRank MemosUnitRank = 130;
extern const Unit MemosUnit;
inline const UnitRegistrar MemosStartUp{MemosUnit};

// ---- Settings and the line buffer ------------------------------------------------------------

inline thread_local uint16_t MemoLineLimit = 1024;  // lines a memo may have in the line view
inline thread_local bool MemoWordWrap = false;      // lines of MemoWidth + 1 instead of 254
inline thread_local uint8_t MemoWidth = 78;
constexpr size_t MemoLineLength = 254;
constexpr uint8_t HardBreak = 0x0D;
constexpr uint8_t SoftBreak = 0x8D;

// The line view of one memo (one per program): the lines and the break byte that ended each.
struct MemoLineBuffer {
  std::vector<std::string> lines;
  std::vector<uint8_t> breaks;
  void Clear() {
    lines.clear();
    breaks.clear();
  }
};
inline thread_local MemoLineBuffer MemoLines;

// ---- The memo-file record of a work area -----------------------------------------------------

namespace BlobMode {
constexpr uint8_t None = 0, Read = 1, Write = 2;
}

constexpr int32_t BlobTransferUnit = 512;
constexpr int32_t BlobNoUnit = 2147483647 - 512;

// The state of one memo open as a byte stream.
struct BlobDescriptor {
  bool active = false;
  uint8_t mode = BlobMode::None;
  int32_t length = -1;  // data bytes; -1 while unknown
  int64_t dataStart = 0;
  int32_t headerSize = 0;
  int32_t position = 0;
  int32_t block = 0;
  int32_t translation = 0;  // -1 decide from the first data, 1 OEM <-> ANSI, 0 none
  std::unique_ptr<uint8_t[]> unitBuffer;
  int32_t unitStart = BlobNoUnit;
  uint16_t unitFill = 0;
  // Kept beside the stored fields: the highest position written, and the memo being replaced.
  int32_t highestWritten = 0;
  int32_t replacedBlock = 0;
};

// Blocks of a replaced memo, handed back to the free chain once its record no longer names it.
struct PendingRelease {
  int32_t record = 0;
  int32_t block = 0;
};

struct MemoFileRecord : WorkAreaExtension {
  platform::PlatformFile file;
  std::string name;  // the memo file's path, as opened
  uint8_t memoType = 0x8B;
  uint16_t blockSize = 512;
  bool padLocked = false;
  uint32_t blocksLastRead = 0;     // by the last GetMemo, for the header counter
  mutable uint64_t knownSize = 0;  // the file size last seen by a reader
  BlobDescriptor blob;
  std::vector<PendingRelease> pendingReleases;
};

// ---- Memo files ------------------------------------------------------------------------------

// Opens the memo file of the current work area's table (the table's path without extension).
void OpenMemofile(std::string_view tablePathWithoutExtension);
void CloseMemofile();
// Closes the memo file and opens a new empty one of the default memo type and block size.
void RecreateMemofile();

// ---- Memo pad and header ---------------------------------------------------------------------

bool LockMemoPad();
bool UnlockMemoPad();
// Locks the pad and answers the block-aligned end of the memo file; 0 after reporting a failure.
int64_t LockMemoPadAndSeekEOF(std::string_view context);
void MainHeaderWrite(uint32_t nextFree);
void UpdateMemoHeader();
uint32_t ReadGroupHeader(int32_t block);
void WriteGroupHeader(int64_t position, uint32_t dataLength);

// ---- Memo operations -------------------------------------------------------------------------

// Reads memo block into MemoLines.
void GetMemo(int32_t block);
// Writes MemoLines as the memo that replaces oldBlock; answers its block (0 without lines).
int32_t EditMemo(int32_t oldBlock);
int32_t CloseMemo(int32_t oldBlock);
// A text device over the memo that *memoReference names; nullptr after reporting an error.
std::unique_ptr<MemoDevice> AssignMemo(int32_t* memoReference);
// Stores text (trailing blanks removed) as a new memo; answers its block, 0 on failure.
int32_t AddMemo(std::string_view text);
// Stores bytes exactly as they are as a new memo (a tool's copy or import of a memo, whose line
// breaks and blanks at the end are part of it); answers its block, 0 on failure.
int32_t AddMemoBytes(std::string_view bytes);
// Copies memo sourceBlock of work area sourceArea into the current work area's memo file.
int32_t CopyMemo(uint8_t sourceArea, int32_t sourceBlock, bool placed);
// Rewrites the memo file with only the memos the records name (table in exclusive use).
void PackMemofile();
// The memo's text, read whole (no line view); empty for block 0 or after a reported error.
// With recordType, the type of an FPT block (0 picture, 1 text, 2 object; 1 for DBT memos).
std::string MemoText(int32_t block, uint32_t* recordType = nullptr);

// ---- BLOB descriptors ------------------------------------------------------------------------

void CreateMemoDescriptor(bool withBuffer);
// Opens memo block for reading (mode 1) or for writing its replacement (mode 2; announcedSize
// 0 when unknown). Answers the first block, negated for a dBASE III memo file; 0 on failure.
int32_t CreateBlobDescriptor(bool translate, int32_t block, uint8_t mode,
                             int32_t announcedSize = 0);
int32_t ReadBlobStream(void* buffer, int32_t count);
int32_t WriteBlobStream(void* buffer, int32_t count);
int32_t SeekBlobStream(int32_t offset, uint8_t origin);
void DestroyBlobDescriptor();

}  // namespace vorel
