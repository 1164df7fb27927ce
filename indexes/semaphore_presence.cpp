// Presence locks of the semaphore file: readers inside, the stale-count repair, writers waiting.
#include <optional>

#include "indexes/index_internal.h"
#include "platform/system.h"

namespace vorel {

namespace {

bool LockedByOthers(const SemaphoreRecord& r, uint64_t byte) {
  bool locked = true;
  // A probe that fails counts as held: nothing is repaired or passed on a guess.
  return r.file.LockedElsewhere(byte, 1, locked) != 0 || locked;
}

}  // namespace

void ShowPresence(SemaphoreRecord& r, uint8_t action) {
  if (!MultiUser) return;
  if (const uint16_t code = r.file.LockShared(InsideByte, 1))
    FailAction(code, "Cannot lock index semaphore file: ", r, action);
}

void HidePresence(SemaphoreRecord& r) {
  if (MultiUser) r.file.Unlock(InsideByte, 1);
}

// Under the semaphore lock: readers counted beyond this program's own whom no program inside
// backs with its presence lock died inside (or are a writer that died holding the index).
void RepairReaders(SemaphoreRecord& r) {
  const int8_t own = r.countedAsReader ? 1 : 0;
  if (!MultiUser || r.Readers() <= own || LockedByOthers(r, InsideByte)) return;
  r.image[1] = static_cast<uint8_t>(own);
  // A writer that died inside may have changed nodes that programs keep cached: the counter moves
  // as its release would have moved it, so that every program re-reads the anchors.
  PutLE16(&r.image[2], static_cast<uint16_t>(r.Counter() + 1));
}

// A reader that finds a writer waiting for the readers to leave lets it go first: it waits until
// no writer waits any more or a write has gone through since it came (so that writers cannot
// keep readers out either), at most SemaphoreReadWait seconds.
void DeferToWaitingWriters(SemaphoreRecord& r) {
  if (!MultiUser) return;
  const uint64_t start = platform::TickCountMs();
  std::optional<uint16_t> counterAtArrival;
  platform::RetryPause pause(LongestPauseMicros);
  while (LockedByOthers(r, WriterWaitingByte)) {
    if (ReadRecord(r) != 0 || ReadWaitExpired(start)) return;
    if (!counterAtArrival)
      counterAtArrival = r.Counter();
    else if (r.Counter() != *counterAtArrival)
      return;
    pause.Wait();
  }
}

namespace {

[[noreturn]] void ReportReadTimeout(const SemaphoreRecord& r) {
  RaiseIndexError(ErrorCode::SemaphoreFileError,
                  std::to_string(SemaphoreReadWait) + " second timeout, cannot read: " + r.name +
                      "\r\nPossible cause: Other user's program has terminated abnormally.\r\n"
                      "Cure: Log all users of this application off the network,\r\nthen delete " +
                      r.name);
}

// While a writer waits for readers to leave, new readers let it go first.
class WriterAnnouncement {
 public:
  explicit WriterAnnouncement(SemaphoreRecord& r) : r_(r) {}
  ~WriterAnnouncement() {
    if (made_) r_.file.Unlock(WriterWaitingByte, 1);
  }
  WriterAnnouncement(const WriterAnnouncement&) = delete;
  WriterAnnouncement& operator=(const WriterAnnouncement&) = delete;
  void Make() {
    if (!made_ && MultiUser) made_ = r_.file.LockShared(WriterWaitingByte, 1) == 0;
  }

 private:
  SemaphoreRecord& r_;
  bool made_ = false;
};

}  // namespace

void WaitForReadersToLeave(SemaphoreRecord& r) {
  const uint64_t start = platform::TickCountMs();
  WriterAnnouncement announcement(r);
  platform::RetryPause pause(LongestPauseMicros);
  // The record is read under the lock only: advisory locks never make a read fail, so a read
  // before the lock would only repeat the one after it (and a short file is reported at once
  // rather than read again until the wait runs out).
  while (true) {
    // Busy with a reader coming or going: announced before waiting for the lock too.
    if (!TryLock(r)) {
      announcement.Make();
      TakeLock(r, SemaphoreAction::LockSemaphore);
    }
    ReadOrFail(r, SemaphoreAction::LockSemaphore);
    RepairReaders(r);
    // A reader inside who is this program itself does not count against it.
    if (r.Readers() - (r.countedAsReader ? 1 : 0) <= 0) break;
    ReleaseLock(r, SemaphoreAction::LockSemaphore);
    if (ReadWaitExpired(start)) ReportReadTimeout(r);
    announcement.Make();
    pause.Wait();
  }
  r.image[1] = 1;
  WriteOrFail(r, SemaphoreAction::LockSemaphore);
}

}  // namespace vorel
