// Region locks shared with other programs: append lock, record locks, the semaphore byte.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/system.h"
#include "platform/ui.h"
#include "tables/dbf4_internal.h"

namespace vorel {

uint64_t RecordLockOffset(const DbfFile& f, int32_t n) {
  // Record locks lie above LockBase by the record's own file offset. LockBase itself is the
  // semaphore byte and LockBase + 1 the append lock.
  return LockBase + f.RecordOffset(n);
}

bool InLockList(const WorkArea& wa, int32_t n) {
  return std::any_of(wa.recordLocks.begin(), wa.recordLocks.end(),
                     [n](const RecordLock& lock) { return lock.record == n; });
}

bool TakesRegionLocks(const WorkArea& wa) {
  // An exclusively opened table needs no region locks, yet lockMode and the lock list are still
  // kept, so callers see the same states.
  return !wa.exclusive && MultiUser;
}

namespace {

// The region lock primitive: nothing to do while MultiUser is off.
uint16_t RegionLock(WorkArea& wa, bool lock, uint64_t offset, uint64_t length) {
  // Reports success, so locking code runs unchanged for a single user.
  if (!MultiUser) return 0;
  return lock ? wa.file.file.Lock(offset, length) : wa.file.file.Unlock(offset, length);
}

// Lets the user interface process its messages for the given number of seconds.
void WaitBetweenAttempts(uint8_t seconds) {
  const uint64_t start = platform::TickCountMs();
  const uint64_t wait = uint64_t{seconds} * 1000;
  while (true) {
    platform::ProcessMessages();
    const uint64_t now = platform::TickCountMs();
    // The first test ends the wait if the tick count has gone backwards, where the subtraction
    // would wrap to a huge number. With 0 seconds the messages are processed once.
    if (now < start || now - start >= wait) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Makes RetryCount + 1 attempts with a wait between them: for 2 it tries, waits, tries, waits,
// tries. Then LockFailedCallback may return true to start a whole new round; without a callback,
// or on false, the lock fails.
bool LockWithRetries(WorkArea& wa, uint64_t offset, uint64_t length) {
  int attempts = 0;
  while (true) {
    if (RegionLock(wa, true, offset, length) == 0) return true;
    if (attempts < RetryCount) WaitBetweenAttempts(RetryWait);
    ++attempts;
    if (attempts > RetryCount && LockFailedCallback && LockFailedCallback()) attempts = 0;
    if (attempts > RetryCount) return false;
  }
}

// True means refused, with the error already reported; callers just return false.
bool RefusedOnVirtual(const WorkArea& wa, std::string_view suffix) {
  if (!wa.file.virt.isVirtual) return false;
  SetError(ErrorCode::InvalidListOperation, suffix);
  return true;
}

// Releases one entry's region; the entry goes in any case. The platform code.
uint16_t ReleaseEntry(WorkArea& wa, size_t index) {
  const int32_t record = wa.recordLocks[index].record;
  uint16_t code = 0;
  if (TakesRegionLocks(wa))
    code = RegionLock(wa, false, RecordLockOffset(wa.file, record), wa.file.recordLength);
  // The entry goes even when the unlock failed; the release-all loop in UnlockRecIn relies on this
  // to end.
  wa.recordLocks.erase(wa.recordLocks.begin() + static_cast<ptrdiff_t>(index));
  wa.recordLockCount = static_cast<uint16_t>(wa.recordLocks.size());
  // With the last record lock gone the area counts as unlocked, so ALockIn can succeed again.
  if (wa.recordLocks.empty()) wa.lockMode = LockMode::None;
  if (code != 0) LastError = code;
  return code;
}

}  // namespace

bool ALockIn(WorkArea& wa) {
  LastError = 0;
  if (RefusedOnVirtual(wa, " [ALock]")) return false;
  // Repeated calls are not counted: one UnlockIn ends the append lock however often it was
  // requested.
  if (wa.lockMode == LockMode::Append) return true;
  // Record locks or a whole-file lock must be released first; this refusal leaves LastError at 0.
  if (wa.lockMode != LockMode::None) return false;
  if (TakesRegionLocks(wa) && !LockWithRetries(wa, LockBase + 1, 1)) return false;
  wa.lockMode = LockMode::Append;
  wa.countSettled = false;
  return true;
}

bool ALock() {
  WorkArea* wa = CommandArea("ALock");
  return wa && ALockIn(*wa);
}

bool RLockIn(WorkArea& wa) {
  LastError = 0;
  if (RefusedOnVirtual(wa, " [RLock]")) return false;
  // A MaxRecordLocks of 0 means no limit. With a limit of 3, a call made while three are held is
  // refused before a region lock is attempted.
  if (MaxRecordLocks != 0 && wa.recordLockCount >= MaxRecordLocks) {
    SetError(ErrorCode::RequestBeyondRange, "Vorel record lock limit exceeded [RLock]");
    return false;
  }
  const int32_t record = wa.file.currentRecord;
  // A record already held gets no second entry, so a single UnlockRec releases it.
  if (wa.lockMode == LockMode::Records && InLockList(wa, record)) return true;
  if (wa.lockMode == LockMode::WholeFile || wa.lockMode == LockMode::Append) return false;
  // Record 0 (an empty table) has no region of its own: its offset would reach the append lock.
  if (record < 1) return false;
  if (TakesRegionLocks(wa) &&
      !LockWithRetries(wa, RecordLockOffset(wa.file, record), wa.file.recordLength))
    return false;
  // New locks go to the front, so index 0 is the newest and the last index the oldest. UnlockRecIn
  // depends on this order for -1 and -2.
  wa.recordLocks.insert(wa.recordLocks.begin(), RecordLock{record, 0xFFFF});
  wa.recordLockCount = static_cast<uint16_t>(wa.recordLocks.size());
  wa.lockMode = LockMode::Records;
  return true;
}

bool RLock() {
  WorkArea* wa = CommandArea("RLock");
  return wa && RLockIn(*wa);
}

bool IsLockedIn(const WorkArea& wa, int32_t n) {
  LastError = 0;
  if (RefusedOnVirtual(wa, "[IsLocked]")) return false;
  // A whole-file lock answers true for whatever number is given, without checking that the record
  // exists. An append lock does not count as locking a record.
  if (wa.lockMode == LockMode::WholeFile) return true;
  return InLockList(wa, n);
}

bool IsLocked(int32_t n) {
  const WorkArea* wa = CommandArea("IsLocked");
  return wa && IsLockedIn(*wa, n);
}

// A positive n names a record; -1, -2 and -3 select the oldest, the newest and all locks. After
// locking records 2, 4 and 7 in turn, the list is 7, 4, 2: -1 releases 2 and -2 releases 7.
bool UnlockRecIn(WorkArea& wa, int32_t n) {
  LastError = 0;
  if (n > 0) {
    const auto it = std::find_if(wa.recordLocks.begin(), wa.recordLocks.end(),
                                 [n](const RecordLock& lock) { return lock.record == n; });
    if (it == wa.recordLocks.end()) {
      LastError = ErrorCode::InvalidParameter;
      LastErrorMsg = "Record not locked. [UnlockRec(" + std::to_string(n) + ")]";
      return false;
    }
    return ReleaseEntry(wa, static_cast<size_t>(it - wa.recordLocks.begin())) == 0;
  }
  switch (n) {
    case -1:  // the oldest
      // With nothing locked the result is false while LastError stays 0.
      return !wa.recordLocks.empty() && ReleaseEntry(wa, wa.recordLocks.size() - 1) == 0;
    case -2:  // the newest
      return !wa.recordLocks.empty() && ReleaseEntry(wa, 0) == 0;
    case -3: {
      uint16_t failed = 0;
      // Goes on after a failure so that the remaining locks are still released; the last failing
      // code is the one reported.
      while (!wa.recordLocks.empty())
        if (const uint16_t code = ReleaseEntry(wa, 0)) failed = code;
      LastError = failed;
      return failed == 0;
    }
    default:
      LastError = ErrorCode::InvalidParameter;
      LastErrorMsg = "[UnlockRec(" + std::to_string(n) + ")]";
      return false;
  }
}

bool UnlockRec(int32_t n) {
  WorkArea* wa = CommandArea("UnlockRec");
  return wa && UnlockRecIn(*wa, n);
}

uint16_t UnlockIn(WorkArea& wa) {
  LastError = 0;
  if (wa.file.virt.isVirtual) return 0;
  // Unlock is a commit point: other programs see what was appended under the lock (prolog count,
  // marker) before they may append; an exclusive table counts its appends in its prolog.
  const uint16_t publishCode =
      TakesRegionLocks(wa) ? PublishBeforeUnlock(wa) : CommitDbfFile(wa.file);
  wa.countSettled = false;
  uint16_t releaseCode = 0;
  switch (wa.lockMode) {
    case LockMode::Records:
      if (!UnlockRecIn(wa, -3)) releaseCode = LastError;
      break;
    case LockMode::WholeFile:
      if (TakesRegionLocks(wa))
        releaseCode = RegionLock(wa, false, LockBase + 1, WholeFileLockLength);
      break;
    case LockMode::Append:
      if (TakesRegionLocks(wa)) releaseCode = RegionLock(wa, false, LockBase + 1, 1);
      break;
    default:
      break;
  }
  wa.lockMode = LockMode::None;
  // Reported once the locks are gone (a raised error must not leave them held); a failed write
  // outranks the release's own result.
  if (publishCode != 0)
    SetError(publishCode, "File:  " + wa.file.path + " [Unlock]");
  else
    LastError = releaseCode;
  return LastError;
}

void Unlock() {
  if (WorkArea* wa = CommandArea("Unlock")) UnlockIn(*wa);
}

bool LockSemaphoreByteIn(WorkArea& wa) {
  LastError = 0;
  if (!MultiUser) return true;
  uint16_t& depth = wa.semaphoreDepth;
  // Only the outermost call takes the region; nested calls just raise the depth. A failed attempt
  // leaves the depth at 0. Unlike the other locks, this one ignores wa.exclusive.
  if (depth == 0 && !LockWithRetries(wa, LockBase, 1)) return false;
  ++depth;
  return true;
}

// Without MultiUser there is nothing to lock, open table or not.
bool LockSemaphoreByte() {
  LastError = 0;
  if (!MultiUser) return true;
  WorkArea* wa = CommandArea("LockSemaphoreByte");
  return wa && LockSemaphoreByteIn(*wa);
}

uint16_t UnlockSemaphoreByteIn(WorkArea& wa) {
  LastError = 0;
  if (!MultiUser) return 0;
  uint16_t& depth = wa.semaphoreDepth;
  // An inner unlock only lowers the count: after three locks, the first two calls give 2 and 1,
  // and the third frees the byte.
  if (depth > 1) {
    --depth;
    return 0;
  }
  // Set before the result is known, so even after a failed unlock the next LockSemaphoreByteIn
  // requests the region again.
  depth = 0;
  if (const uint16_t code = RegionLock(wa, false, LockBase, 1))
    SetError(code, "Error attempting to UNLOCK file " + wa.file.path + " in Workarea " +
                       std::to_string(SlotOf(wa)));
  return LastError;
}

void UnlockSemaphoreByte() {
  LastError = 0;
  if (!MultiUser) return;
  if (WorkArea* wa = CommandArea("UnlockSemaphoreByte")) UnlockSemaphoreByteIn(*wa);
}

}  // namespace vorel
