// The multi-user semaphore file of an indexed table: a 4-byte record (users, readers, update
// counter) under a lock at offset 1, length 4. Readers announce themselves, a writer waits until
// no reader is inside and holds the lock while it writes; each completed write advances the
// counter so that the others re-read the anchors before they use the index again.
//
// The record alone cannot tell a program that is inside from one that died there, so every
// participant also holds presence locks beyond the record, which the kernel drops with the
// program however it ends: a reader inside a shared lock on InsideByte, a writer waiting for the
// readers to leave a shared lock on WriterWaitingByte. A reader count that no lock on InsideByte
// backs is left over and is put right by the next reader or writer; a file that no program has
// open is reset by the next one to log in. New readers let an announced writer go first, so a
// steady stream of readers never keeps writers out.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "indexes/index_internal.h"
#include "platform/system.h"
#include "runtime/byte_coding.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

constexpr int LockAttempts = 1001;
constexpr auto AttemptPause = std::chrono::milliseconds(10);
constexpr uint32_t LockPatienceMs = 10000;  // the semaphore lock, as its message says

const char* const ActionNames[] = {"LOGIN",   "LOGOUT",        "INCREAD",
                                   "DECREAD", "LOCKSEMAPHORE", "UNLOCKSEMAPHORE"};

}  // namespace

std::array<AreaSemaphore, SemaphoreAreas>& Areas() {
  thread_local std::array<AreaSemaphore, SemaphoreAreas> areas;
  return areas;
}

uint64_t MillisecondsSince(uint64_t start) {
  return platform::TickCountMs() - start;
}

bool ReadWaitExpired(uint64_t start) {
  return SemaphoreReadWait != 0 && MillisecondsSince(start) > uint64_t{SemaphoreReadWait} * 1000;
}

[[noreturn]] void FailAction(uint16_t code, const std::string& text, const SemaphoreRecord& r,
                             uint8_t action) {
  RaiseIndexError(code, text + r.name + " " + ActionNames[action]);
}

void TakeLock(SemaphoreRecord& r, uint8_t action) {
  if (!MultiUser) {
    r.holdingLock = true;
    return;
  }
  const uint16_t code = r.file.LockWaiting(1, 4, LockPatienceMs, LongestPauseMicros);
  if (code == 0) {
    r.holdingLock = true;
    return;
  }
  RaiseIndexError(ErrorCode::SemaphoreFileError,
                  "10 second timeout: Cannot lock index semaphore file: " + r.name + " " +
                      ActionNames[action] +
                      "\r\nPossible cause: Network lock limit exceeded\r\n Lock result code: " +
                      std::to_string(code));
}

// One attempt at the semaphore lock.
bool TryLock(SemaphoreRecord& r) {
  r.holdingLock = !MultiUser || r.file.Lock(1, 4) == 0;
  return r.holdingLock;
}

void ReleaseLock(SemaphoreRecord& r, uint8_t action) {
  if (!r.holdingLock) return;
  r.holdingLock = false;
  if (!MultiUser) return;
  if (const uint16_t code = r.file.Unlock(1, 4))
    FailAction(code, "Cannot unlock index semaphore file: ", r, action);
}

// Reads the record; a file shorter than 4 bytes is a failure, not a record of zeros.
uint16_t ReadRecord(SemaphoreRecord& r) {
  size_t got = 0;
  const uint16_t code = r.file.ReadAt(0, r.image.data(), r.image.size(), &got);
  return code != 0 ? code : got < r.image.size() ? platform::DosError::ShortRead : 0;
}

void ReadOrFail(SemaphoreRecord& r, uint8_t action) {
  if (const uint16_t code = ReadRecord(r)) {
    ReleaseLock(r, action);
    FailAction(code, "Cannot read: ", r, action);
  }
}

void WriteOrFail(SemaphoreRecord& r, uint8_t action) {
  if (const uint16_t code = r.file.WriteAt(0, r.image.data(), r.image.size())) {
    ReleaseLock(r, action);
    FailAction(code, "Cannot write to: ", r, action);
  }
}

namespace {

void Pause() {
  std::this_thread::sleep_for(AttemptPause);
}

[[noreturn]] void Fail(uint16_t code, const SemaphoreRecord& r, const std::string& text) {
  RaiseIndexError(code, text + r.name + " Action=LOGIN [Database Semaphore]");
}

// The table's semaphore byte serialises LOGIN and LOGOUT between programs.
void TakeTableByte(const std::string& name, uint8_t action) {
  for (int attempt = 0; attempt < LockAttempts; ++attempt) {
    bool locked = false;
    {
      const QuietErrors quiet;
      locked = LockSemaphoreByte();
    }
    LastError = 0;
    if (locked) return;
    Pause();
  }
  RaiseIndexError(ErrorCode::SemaphoreFileError, "Cannot lock database for: " + name + " Action=" +
                                                     ActionNames[action] + " [Database Semaphore]");
}

struct TableByte {
  explicit TableByte(const std::string& name, uint8_t action) { TakeTableByte(name, action); }
  ~TableByte() {
    const QuietErrors quiet;
    UnlockSemaphoreByte();
  }
};

// Opens the semaphore file, creating it or resetting it when no other program has it open:
// whatever a program that is gone left in it (killed inside, or on an earlier day) holds nobody.
// Only an exclusive open may reset the file, so a file in use is never truncated under its users.
// The code of the step that decided.
uint16_t OpenForLogin(SemaphoreRecord& r, bool& alone) {
  using platform::Access;
  using platform::Share;
  alone = false;
  uint16_t code = r.file.Open(r.name, {Access::ReadWrite, Share::DenyAll});
  if (code == 0) {
    code = r.file.Truncate(0);
  } else if (code == platform::DosError::FileNotFound) {
    code = r.file.Create(r.name, Share::DenyAll);
  }
  if (code == 0) {
    r.image.fill(0);
    if (const uint16_t w = r.file.WriteAt(0, r.image.data(), r.image.size()))
      Fail(w, r, "Cannot write to: ");
    r.file.Close();
    alone = true;
  } else if (code != platform::DosError::SharingViolation &&
             code != platform::DosError::AccessDenied && code != 3 && code != 150 && code != 162 &&
             code != 163) {
    return code;
  }
  return r.file.Open(r.name, {Access::ReadWrite, Share::DenyNone});
}

void Login(AreaSemaphore& slot) {
  auto record = std::make_unique<SemaphoreRecord>();
  SemaphoreRecord& r = *record;
  r.name = SemaphoreFileName();
  TableByte byte(r.name, SemaphoreAction::Login);
  bool alone = false;
  if (const uint16_t code = OpenForLogin(r, alone))
    RaiseIndexError(code, "Cannot open/create: " + r.name + " LOGIN");
  TakeLock(r, SemaphoreAction::Login);
  ReadOrFail(r, SemaphoreAction::Login);
  if (r.image[0] < 255) ++r.image[0];
  r.usersAtLogin = r.image[0];
  WriteOrFail(r, SemaphoreAction::Login);
  ReleaseLock(r, SemaphoreAction::Login);
  r.lastSeen = alone ? 0 : r.Counter();
  slot.record = std::move(record);
}

// Ends a write. The record is not read again: every program changes it only under the lock,
// which this program has held since it last read it.
void Unlock(SemaphoreRecord& r, uint8_t action) {
  // This program's own write leaves the journal as it found it (a failed rollback keeps the
  // index's own mark of a hot journal), so a cold journal stays known across it.
  const bool coldKept = r.journalColdKnown && r.journalColdAt == r.Counter();
  PutLE16(&r.image[2], static_cast<uint16_t>(r.Counter() + 1));
  if (coldKept) r.journalColdAt = r.Counter();
  r.image[1] = 0;
  WriteOrFail(r, action);
  ReleaseLock(r, action);
  r.lastSeen = r.Counter();
}

void Logout(AreaSemaphore& slot) {
  SemaphoreRecord& r = *slot.record;
  TableByte byte(r.name, SemaphoreAction::Logout);
  struct Free {
    AreaSemaphore& slot;
    ~Free() {
      slot.record.reset();
      slot.readRequests = slot.lockRequests = 0;
    }
  } free{slot};
  if (r.holdingLock) Unlock(r, SemaphoreAction::Logout);  // a writer leaving mid-way
  TakeLock(r, SemaphoreAction::Logout);
  ReadOrFail(r, SemaphoreAction::Logout);
  if (r.countedAsReader && r.Readers() > 0) --r.image[1];
  if (r.image[0] > 0) --r.image[0];
  WriteOrFail(r, SemaphoreAction::Logout);
  ReleaseLock(r, SemaphoreAction::Logout);
  r.file.Close();  // drops this program's presence locks
  // The last program to leave deletes the file. The user count may still count programs that
  // were killed; the erase, refused while any other program has the file open, decides.
  EraseFile(r.name);
}

// A request that failed holds nothing and is not counted: the caller does not release it.
template <class Step>
void Counted(int& nesting, Step&& step) {
  try {
    step();
  } catch (const EVorelError&) {
    --nesting;
    throw;
  }
}

void EnterOrLeave(SemaphoreRecord& r, uint8_t action) {
  const bool inc = action == SemaphoreAction::IncRead;
  // A reader shows its presence before it is counted and hides it after it is no longer counted,
  // so that a count backed by no presence is always one left over.
  if (inc) {
    DeferToWaitingWriters(r);
    ShowPresence(r, action);
  }
  // A failure on the way leaves this program not counted (a count it could not take back is
  // left over, repaired by the next one).
  struct Settle {
    SemaphoreRecord& r;
    ~Settle() {
      if (!r.countedAsReader) HidePresence(r);
    }
  } settle{r};
  if (!inc) r.countedAsReader = false;
  TakeLock(r, action);
  ReadOrFail(r, action);
  if (inc) RepairReaders(r);
  if (inc && r.Readers() < 127) ++r.image[1];
  if (!inc && r.Readers() > 0) --r.image[1];
  WriteOrFail(r, action);
  ReleaseLock(r, action);
  r.countedAsReader = inc;
}

void ChangeReaders(SemaphoreRecord& r, uint8_t action) {
  const bool inc = action == SemaphoreAction::IncRead;
  if (inc) {
    if (++r.readNesting > 1) return;
  } else {
    if (--r.readNesting < 0) {
      r.readNesting = 0;
      RaiseIndexError(ErrorCode::InternalError, "Unbalanced IncRead/DecRead for semaphore file: " +
                                                    r.name + " " + ActionNames[action]);
    }
    if (r.readNesting > 0) return;
  }
  if (r.holdingLock || r.countedAsReader == inc) return;
  if (inc)
    Counted(r.readNesting, [&] { EnterOrLeave(r, action); });
  else
    EnterOrLeave(r, action);
}

void LockForWriting(SemaphoreRecord& r) {
  if (++r.writeNesting > 1 || r.holdingLock) return;
  Counted(r.writeNesting, [&] { WaitForReadersToLeave(r); });
}

void UnlockAfterWriting(SemaphoreRecord& r) {
  if (--r.writeNesting < 0) {
    r.writeNesting = 0;
    ReleaseLock(r, SemaphoreAction::UnlockSemaphore);
    RaiseIndexError(ErrorCode::InternalError,
                    "Unbalanced Lock/Unlock for semaphore file: " + r.name + " UNLOCKSEMAPHORE");
  }
  if (r.writeNesting == 0 && r.holdingLock) {
    Unlock(r, SemaphoreAction::UnlockSemaphore);
    // A reader of this program that was inside before the write is inside again.
    if (r.countedAsReader) {
      TakeLock(r, SemaphoreAction::UnlockSemaphore);
      ReadOrFail(r, SemaphoreAction::UnlockSemaphore);
      if (r.Readers() < 127) ++r.image[1];
      WriteOrFail(r, SemaphoreAction::UnlockSemaphore);
      ReleaseLock(r, SemaphoreAction::UnlockSemaphore);
    }
  }
}

}  // namespace

std::string SemaphoreFileName() {
  const WorkArea* wa = CurrentWorkArea();
  if (!wa) return {};
  const std::string& table = wa->file.path;
  if (SemaphoreDir.empty()) return ForceExtension(table, "@S@");
  std::string dir = SemaphoreDir;
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return ForceExtension(dir + FileNameOnly(table), "@S@");
}

void HandleSemafore(uint8_t action) {
  const uint8_t area = CurrentArea;
  if (area >= SemaphoreAreas)
    RaiseIndexError(ErrorCode::InternalError,
                    "Work area [" + std::to_string(area) + "] out of range. [HandleSemafore]");
  WorkArea* wa = CurrentWorkArea();
  if (!wa || wa->exclusive) return;
  AreaSemaphore& slot = Areas()[area];
  if (!slot.record) {
    if (action == SemaphoreAction::Login) Login(slot);
    return;
  }
  SemaphoreRecord& r = *slot.record;
  switch (action) {
    case SemaphoreAction::Logout:
      Logout(slot);
      break;
    case SemaphoreAction::IncRead:
    case SemaphoreAction::DecRead:
      ChangeReaders(r, action);
      break;
    case SemaphoreAction::LockSemaphore:
      LockForWriting(r);
      break;
    case SemaphoreAction::UnlockSemaphore:
      UnlockAfterWriting(r);
      break;
    default:
      break;
  }
}

namespace {

void Nest(int& requests, bool on, uint8_t first, uint8_t last, const char* procedure) {
  if (on) {
    if (++requests == 1) Counted(requests, [&] { HandleSemafore(first); });
    return;
  }
  if (--requests < 0) {
    requests = 0;
    SetError(ErrorCode::InternalError,
             std::string("Non-symmetrical Lock-Unlock [") + procedure + "]");
    return;
  }
  if (requests == 0) HandleSemafore(last);
}

}  // namespace

void SetReadSemaphoreProc(bool on) {
  if (CurrentArea >= SemaphoreAreas) return;
  Nest(Areas()[CurrentArea].readRequests, on, SemaphoreAction::IncRead, SemaphoreAction::DecRead,
       "SetReadSemaphoreProc");
}

void SetLockSemaphoreProc(bool on) {
  if (CurrentArea >= SemaphoreAreas) return;
  Nest(Areas()[CurrentArea].lockRequests, on, SemaphoreAction::LockSemaphore,
       SemaphoreAction::UnlockSemaphore, "SetLockSemaphoreProc");
}

bool SemaphoreWriteHeld(uint8_t area) {
  if (area >= SemaphoreAreas || !Areas()[area].record) return true;
  return Areas()[area].record->holdingLock;
}

void SemaphoreLogout(uint8_t area) noexcept {
  if (area >= SemaphoreAreas || !Areas()[area].record) return;
  const uint8_t previous = CurrentArea;
  CurrentArea = area;
  {
    const QuietErrors quiet;
    // A logout often runs while an earlier failure unwinds (an index that would not open): that
    // failure stays the answer; the logout's own is reported only when nothing came before.
    const SavedError earlier;
    try {
      if (WorkAreaAt(area))
        Logout(Areas()[area]);
      else
        Areas()[area].record.reset();
    } catch (const EVorelError&) {
      // Reported in LastError.
    }
    earlier.Restore();
  }
  CurrentArea = previous;
}

void ResetSemaphores() {
  for (AreaSemaphore& slot : Areas()) slot = AreaSemaphore{};
}

}  // namespace vorel
