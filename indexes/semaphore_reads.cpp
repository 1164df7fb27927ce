// Optimistic reads of a shared index without the reader count, and catching up with others' writes.
#include "indexes/index_internal.h"
#include "platform/system.h"

namespace vorel {

namespace {

// A record that showed somebody inside is read again for a moment: a writer is seldom inside for
// long, and a reader that joined the count instead would make the next writer wait for it.
bool NobodyInsideSoon(SemaphoreRecord& r) {
  constexpr uint64_t PatienceMs = 2;
  const uint64_t start = platform::TickCountMs();
  platform::RetryPause pause(LongestPauseMicros);
  while (ReadRecord(r) == 0) {
    if (r.Readers() == 0) return true;
    if (MillisecondsSince(start) >= PatienceMs) return false;
    pause.Wait();
  }
  return false;
}

}  // namespace

bool BeginOptimisticRead(uint8_t area, uint16_t& counter) {
  if (area >= SemaphoreAreas || !Areas()[area].record) return false;
  AreaSemaphore& slot = Areas()[area];
  SemaphoreRecord& r = *slot.record;
  // Inside a bracket of this program already, the bracket covers the read.
  if (slot.readRequests != 0 || slot.lockRequests != 0 || r.holdingLock || r.countedAsReader)
    return false;
  // The record as last read showed nobody inside (a writer counts as one reader). Nothing else
  // is read: only the record after the read decides (ConfirmOptimisticRead), as a write that
  // overlapped the read leaves its writer inside or the counter moved then. A write this program
  // has not caught up with is caught up with inside the read (the anchors are read again), and
  // the same check covers that: readers who only see others' writes go on without the reader
  // count, which leaves writers the index.
  if (r.Readers() != 0 && !NobodyInsideSoon(r)) return false;
  counter = r.Counter();
  ++slot.readRequests;  // read brackets inside nest into this one
  return true;
}

bool ConfirmOptimisticRead(uint8_t area, uint16_t counter) {
  SemaphoreRecord& r = *Areas()[area].record;
  const bool stands = ReadRecord(r) == 0 && r.Readers() == 0 && r.Counter() == counter;
  if (!stands) r.anchorsDoubtful = true;
  return stands;
}

void EndOptimisticRead(uint8_t area) {
  if (area < SemaphoreAreas && Areas()[area].readRequests > 0) --Areas()[area].readRequests;
}

bool SemaphoreCaughtUp(uint8_t area) {
  if (area >= SemaphoreAreas || !Areas()[area].record) return true;
  const SemaphoreRecord& r = *Areas()[area].record;
  return r.Counter() == r.lastSeen && !r.anchorsDoubtful;
}

bool SemaphoreCounterMoved(uint8_t area) {
  if (area >= SemaphoreAreas || !Areas()[area].record) return false;
  SemaphoreRecord& r = *Areas()[area].record;
  if (r.Counter() == r.lastSeen && !r.anchorsDoubtful) return false;
  r.lastSeen = r.Counter();
  r.anchorsDoubtful = false;
  if (WorkArea* wa = WorkAreaAt(area))
    if (IndexState* index = IndexOf(*wa)) ReadAnchorNodes(*index);
  return true;
}

namespace {

SemaphoreRecord* WriterRecord(uint8_t area) {
  if (area >= SemaphoreAreas || !Areas()[area].record) return nullptr;
  SemaphoreRecord* r = Areas()[area].record.get();
  return r->holdingLock ? r : nullptr;
}

}  // namespace

void NoteJournalCold(uint8_t area) {
  if (SemaphoreRecord* r = WriterRecord(area)) {
    r->journalColdAt = r->Counter();
    r->journalColdKnown = true;
  }
}

bool JournalColdSinceLastCheck(uint8_t area) {
  // The record was read when the lock was taken: its counter is the current one. Every writer
  // moves it when it leaves, and the repair of one that died inside moves it too.
  const SemaphoreRecord* r = WriterRecord(area);
  return r && r->journalColdKnown && r->Counter() == r->journalColdAt;
}

}  // namespace vorel
