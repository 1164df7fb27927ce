#pragma once
// Helpers shared inside the memo layer; every one takes the work area and memo file it works on.
#include <cstdint>
#include <string>
#include <string_view>

#include "memos/memo.h"
#include "tables/plugin.h"

namespace vorel {

namespace MemoCode {
constexpr uint16_t WriteFault = 29;
constexpr uint16_t ReadFault = 30;
}  // namespace MemoCode

// The memo-file record of a work area, or nullptr.
MemoFileRecord* MemoOf(WorkArea& wa);
// The current work area when it has a memo file; otherwise reports 215 or 1019 with context.
WorkArea* MemoAreaOrReport(std::string_view context);
memo_format::Kind KindOf(const MemoFileRecord& m);

// The memo block number a memo field's bytes name; 0 when they name none.
int32_t MemoReferenceIn(std::string_view fieldBytes);
// A field's bytes in a raw record.
inline std::string_view FieldBytes(const char* record, const FieldInfo& field) {
  return std::string_view(record + field.offset, field.length);
}

uint64_t MemoFileSize(const MemoFileRecord& m);
// Blocks the file spans (at least 1).
uint32_t FileBlocks(const MemoFileRecord& m);

// ---- Pad lock and header ---------------------------------------------------------------------

bool SharedPad(const WorkArea& wa);
bool LockPad(WorkArea& wa, MemoFileRecord& m);
bool UnlockPad(WorkArea& wa, MemoFileRecord& m);
// The block-aligned end with the pad locked; -1 after reporting (pad released).
int64_t LockPadAndSeekEnd(WorkArea& wa, MemoFileRecord& m, std::string_view context);
// The block that starts at the end LockPadAndSeekEnd answered (block 1 of a new dBASE III file).
uint32_t BlockAtEnd(const MemoFileRecord& m, int64_t end);
// Next free block (or the free chain's end) := the blocks the file spans; the dBASE IV counter
// grows by the blocks last read. Answers the platform code.
uint16_t WriteHeaderEnd(WorkArea& wa, MemoFileRecord& m);

// ---- Reading ---------------------------------------------------------------------------------

// A memo's place and length: the data start, the header size and the data length (the text up
// to 0x1A for a headerless memo). 1003 for a block or length outside the file.
struct MemoExtent {
  uint64_t dataStart = 0;
  uint32_t headerSize = 0;
  uint32_t length = 0;
  bool lengthKnown = false;
  uint32_t recordType = memo_format::FptTextType;  // the FPT block's type; text otherwise
};
// With head, the bytes read at the block (up to 4096) are handed over.
uint16_t LocateMemo(const MemoFileRecord& m, int32_t block, MemoExtent& extent,
                    std::string* head = nullptr);
// The whole data of memo block, read transform applied; the platform or memo code.
// With recordType, the FPT block's type (0 picture, 1 text, 2 object; 1 for DBT memos).
uint16_t ReadMemoData(const WorkArea& wa, MemoFileRecord& m, int32_t block, std::string& data,
                      uint32_t* recordType = nullptr);
// Where the headerless memo whose data starts at from ends, below size: at the first 0x1A that
// another 0x1A follows, or only zero bytes to the end of its block, or the end of the file; when
// none does, at its first 0x1A (size when it has none). A lone 0x1A before such an end is taken for
// data, as binary memos hold them. known, when given, holds the file's bytes from offset from on.
uint16_t FindEndOfText(const MemoFileRecord& m, uint64_t from, uint64_t size, uint64_t& end,
                       std::string_view known = {});
// Splits text into MemoLines as GetMemo does.
void SplitIntoLines(std::string_view text);

// ---- Writing ---------------------------------------------------------------------------------

struct StoreOptions {
  uint32_t placedBlock = 0;  // at least this block (placed copies); 0 = anywhere
  bool flush = true;         // flushed with FlushAfterWrite; false when the caller flushes later
};
// Stores data as the memo that replaces oldBlock (0 for none): pad lock, placement, header,
// data, next-free update, flush with FlushAfterWrite, unlock. Answers the block, 0 after reporting
// with context.
int32_t StoreMemo(WorkArea& wa, MemoFileRecord& m, int32_t oldBlock, std::string_view data,
                  std::string_view context, StoreOptions options = {});
// The bytes on disk for a memo of data in the file's kind (header or end marks, block padding).
std::string StoredForm(const WorkArea& wa, const MemoFileRecord& m, std::string_view data);
// Applies a table transform to memo data in 512-byte units counted from the data start.
void TransformMemoData(const RecordTransform& transform, char* data, size_t length);

// The old memo's blocks go back to the free chain once its record no longer names it.
void DeferRelease(WorkArea& wa, MemoFileRecord& m, int32_t oldBlock);
// Frees what DeferRelease kept whose record has moved on (pad held by the caller).
void SettleReleases(WorkArea& wa, MemoFileRecord& m);

// ---- Free chain of the dBASE IV kind ---------------------------------------------------------

// A run of n blocks taken from the free chain (0 when none fits); the platform code.
uint16_t TakeFreeRun(MemoFileRecord& m, uint32_t n, uint32_t& block);
// Links the run of count blocks at block into the chain in ascending order.
uint16_t GiveBackRun(MemoFileRecord& m, uint32_t block, uint32_t count);
// Points the chain's last link (the header when the chain is empty) at endBlock.
uint16_t SetChainEnd(MemoFileRecord& m, uint32_t endBlock);

// ---- Texts -----------------------------------------------------------------------------------

void ReportMemo(uint16_t code, const MemoFileRecord& m, std::string_view context);

}  // namespace vorel
