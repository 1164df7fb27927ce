// The prolog of a shared table as other programs must see it. Readers take the record count from
// the prolog, so what one program appended is published (count and end-of-file marker) before
// its append lock is released, and a closing program rewrites the prolog only under that lock,
// with the count of the file at that moment: never its own, possibly stale, count.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/byte_coding.h"
#include "tables/dbf4_internal.h"

namespace vorel {
namespace {

// How long a closing program waits for the append lock before leaving the prolog to the program
// that holds it (which publishes its own appends when it lets go).
constexpr int CloseLockAttempts = 200;
constexpr auto CloseLockPause = std::chrono::milliseconds(10);

bool HoldsAppendLock(const WorkArea& wa) {
  return wa.lockMode == LockMode::Append || wa.lockMode == LockMode::WholeFile;
}

bool NeedsPublishing(const WorkArea& wa) {
  return TakesRegionLocks(wa) && !wa.file.virt.isVirtual && wa.file.file.IsOpen() &&
         (wa.file.state == DbfState::Appended || wa.file.state == DbfState::HeaderDirty);
}

}  // namespace

uint16_t PublishSharedHeader(WorkArea& wa) {
  DbfFile& f = wa.file;
  // Counted under the lock this work area still holds, the count is the file's; when this
  // program's own append ended the file, nothing follows its marker.
  const bool settled = wa.countSettled && HoldsAppendLock(wa);
  if (!(settled && f.markedEnd == f.recordCount)) {
    uint64_t size = 0;
    if (const uint16_t code = f.file.Size(size)) return code;
    // Whole records only: a trailing marker byte (or anything shorter than a record) is not one.
    if (!settled) f.recordCount = RecordsInFile(f, f.recordCount, size);
    // Under the append lock nobody is writing past the records: what part of one is there is a
    // dead writer's.
    if (const uint16_t code = CutPartialRecord(f, size)) return code;
  }
  if (const uint16_t code = RewriteProlog(f)) return code;
  if (const uint16_t code = WriteEofMarkerUnlessThere(f)) return code;
  f.state = DbfState::Clean;
  return 0;
}

uint16_t PublishBeforeUnlock(WorkArea& wa) {
  if (!HoldsAppendLock(wa) || !NeedsPublishing(wa)) return 0;
  return PublishSharedHeader(wa);
}

namespace {

bool PartialRecordAtEnd(const DbfFile& f) {
  uint64_t size = 0;
  return f.file.Size(size) == 0 && HasPartialRecord(f, size);
}

// A table that no other program writes loses the part of a record a killed writer left at once.
void CutPartialRecordAlone(WorkArea& wa) {
  DbfFile& f = wa.file;
  uint64_t size = 0;
  if ((f.openMode & 0x03) == 0 || !f.readAhead.enabled || f.file.Size(size) != 0) return;
  // Failing, the bytes stay what they are: never a record.
  CutPartialRecord(f, size);
}

}  // namespace

void SettleRecoveredRecords(WorkArea& wa) {
  DbfFile& f = wa.file;
  if (f.virt.isVirtual || !f.file.IsOpen()) return;
  if (!TakesRegionLocks(wa)) {
    CutPartialRecordAlone(wa);
    return;
  }
  if (f.recoveredFrom == 0 && !PartialRecordAtEnd(f)) return;
  const uint64_t appendLock = LockBase + 1;
  if ((f.openMode & 0x03) != 0 && f.file.Lock(appendLock, 1) == 0) {
    // Nobody is appending: every whole record past the prolog's count is a dead writer's.
    PublishSharedHeader(wa);
    f.file.Unlock(appendLock, 1);
    return;
  }
  // Another program may be appending the records seen: its unlock counts them.
  f.recordCount = f.countInHeader;
  f.recoveredFrom = 0;
  f.state = DbfState::Clean;
}

namespace {

// The record count the prolog in the file holds now.
bool PublishedCount(const DbfFile& f, int32_t& count) {
  const bool dbase2 = f.family == DbfFamily::DBase2;
  uint8_t bytes[4]{};
  const size_t size = dbase2 ? 2 : 4;
  size_t got = 0;
  if (f.file.ReadAt(dbase2 ? 1 : 4, bytes, size, &got) != 0 || got != size) return false;
  const uint32_t stored = dbase2 ? GetLE16(bytes) : GetLE32(bytes);
  count = static_cast<int32_t>(std::min<uint32_t>(stored, MaxRecordCount));
  return true;
}

}  // namespace

void GiveLeftoversTheirKeys(WorkArea& wa) {
  DbfFile& f = wa.file;
  int32_t published = 0;
  if (!IndexHooks.AddRecoveredKeys || !PublishedCount(f, published)) return;
  f.countInHeader = published;
  if (f.recordCount <= published) return;
  if (f.recoveredFrom == 0 || f.recoveredFrom > published + 1) f.recoveredFrom = published + 1;
  const std::vector<uint8_t> typed(wa.typedRecord, wa.typedRecord + wa.typedRecordSize);
  const std::vector<char> raw(f.recordBuffer, f.recordBuffer + f.recordLength);
  const int32_t current = f.currentRecord;
  const bool atEnd = f.atEnd, atStart = f.atStart;
  {
    const SavedError standing;
    AreaSelection selection(wa);
    IndexHooks.AddRecoveredKeys();
    standing.Restore();
  }
  std::copy(typed.begin(), typed.end(), wa.typedRecord);
  std::copy(raw.begin(), raw.end(), f.recordBuffer);
  f.currentRecord = current;
  f.atEnd = atEnd;
  f.atStart = atStart;
}

uint16_t SettleSharedHeaderOnClose(WorkArea& wa) {
  if (!NeedsPublishing(wa)) return 0;
  if (HoldsAppendLock(wa)) return PublishSharedHeader(wa);
  const uint64_t appendLock = LockBase + 1;
  for (int attempt = 0; attempt < CloseLockAttempts; ++attempt) {
    if (wa.file.file.Lock(appendLock, 1) == 0) {
      const uint16_t code = PublishSharedHeader(wa);
      const uint16_t unlockCode = wa.file.file.Unlock(appendLock, 1);
      return code != 0 ? code : unlockCode;
    }
    std::this_thread::sleep_for(CloseLockPause);
  }
  // Another program keeps appending: its own unlock publishes the count. Only this program's
  // last-update date is lost, never a record.
  wa.file.state = DbfState::Clean;
  return 0;
}

}  // namespace vorel
