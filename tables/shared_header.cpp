// The prolog of a shared table as other programs must see it. Readers take the record count from
// the prolog, so what one program appended is published (count and end-of-file marker) before
// its append lock is released, and a closing program rewrites the prolog only under that lock,
// with the count of the file at that moment: never its own, possibly stale, count.
#include <algorithm>
#include <chrono>
#include <thread>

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
  // Counted under the lock this work area still holds, the count is the file's.
  if (!(wa.countSettled && HoldsAppendLock(wa))) {
    uint64_t size = 0;
    if (const uint16_t code = f.file.Size(size)) return code;
    // Whole records only: a trailing marker byte (or anything shorter than a record) is not one.
    f.recordCount = RecordsInFile(f, f.recordCount, size);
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

void SettleRecoveredRecords(WorkArea& wa) {
  DbfFile& f = wa.file;
  if (f.recoveredFrom == 0 || !TakesRegionLocks(wa)) return;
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
