// The record journal of a table whose rewrites no index journals: a record that crosses a 4 KB
// page of the file can reach it in part when its program is killed during the write (the kernel
// stops between pages), which would leave a committed record half old, half new. Before such a
// record is overwritten, its old and new images go to "NAME.DBF.journal" beside the table; the
// next open that may write (or the next rewrite through the journal) puts the old image of a
// journal left hot back, but only over a record that is a mix of the two: one that is wholly new
// was written whole, and one that is neither was written since by another program, whose
// change is committed and stays.
//
// The journal file (integers little-endian):
//   0   8  "VRDBFJNL"
//   8   4  1 while hot (an image to put back), 0 when cold
//   12  4  length of the image (the record length)
//   16  8  the image's offset in the table
//   24  4  FNV-1a checksum of both images
//   28  4  0
//   32     the old image, then the new one (as stored)
// Header and images go to the file in one write, before the record is overwritten: a journal
// whose images do not match their checksum was cut short by a kill, before the record was
// touched, and is not put back. The name keeps the
// table's extension out of the last one: neither the long name nor a Windows short name matches
// *.DBF or any other table or index pattern. Programs sharing the table take a lock on the
// journal's first byte while they use it; the kernel drops it when a program dies, so a hot
// journal whose byte is free is a dead writer's.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "runtime/byte_coding.h"
#include "tables/dbf4_internal.h"

namespace vorel {
namespace {

constexpr uint8_t JournalMagic[8] = {'V', 'R', 'D', 'B', 'F', 'J', 'N', 'L'};
constexpr uint64_t HotOffset = 8;
constexpr uint64_t ChecksumOffset = 24;
constexpr uint64_t ImageOffset = 32;
// How long a rewrite waits for another program's use of the journal (a few writes).
constexpr uint32_t JournalPatienceMs = 2000;

struct RecordJournal : WorkAreaExtension {
  platform::PlatformFile file;
  std::vector<uint8_t> bytes;    // header and images
  std::vector<uint8_t> current;  // the record as the file holds it, at a put-back
  // Made cold by this program, which no other program shares the table with.
  bool knownCold = false;
};

uint32_t ChecksumOf(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

std::string RecordJournalPath(const DbfFile& f) {
  return f.path + ".journal";
}

RecordJournal& JournalOf(WorkArea& wa) {
  if (!wa.recordJournal) wa.recordJournal = std::make_unique<RecordJournal>();
  return static_cast<RecordJournal&>(*wa.recordJournal);
}

uint16_t OpenJournalFile(WorkArea& wa, RecordJournal& j, bool create) {
  if (j.file.IsOpen()) return 0;
  const std::string path = RecordJournalPath(wa.file);
  if (platform::FileExists(path))
    return j.file.Open(path, {platform::Access::ReadWrite, platform::Share::DenyNone});
  return create ? j.file.Create(path, platform::Share::DenyNone) : platform::DosError::FileNotFound;
}

// Makes the journal cold (0). A table nobody else writes then skips the check for a hot journal
// at its next rewrite.
uint16_t MakeCold(WorkArea& wa, RecordJournal& j) {
  uint8_t bytes[4]{};
  const uint16_t code = j.file.WriteAt(HotOffset, bytes, sizeof bytes);
  j.knownCold = code == 0 && wa.file.readAhead.enabled;
  return code;
}

// The record at offset holds, page piece by page piece, either the old or the new image, and not
// the new one whole: a rewrite stopped between two pages.
bool IsTornBetween(const uint8_t* current, const uint8_t* old, const uint8_t* fresh,
                   uint64_t offset, size_t length) {
  bool allNew = true;
  for (size_t at = 0; at < length;) {
    const size_t piece = static_cast<size_t>(
        std::min<uint64_t>(length - at, FilePageSize - (offset + at) % FilePageSize));
    const bool isOld = std::memcmp(current + at, old + at, piece) == 0;
    const bool isNew = std::memcmp(current + at, fresh + at, piece) == 0;
    if (!isOld && !isNew) return false;
    allNew = allNew && isNew;
    at += piece;
  }
  return !allNew;
}

// Puts a hot journal's old image back and makes the journal cold: over a torn record only when
// the journal is another program's (left by a dead writer), always when this program's own
// rewrite failed. A journal that does not describe a record of this table is left alone. The
// caller holds the journal.
enum class PutBack { OverTornRecord, Always };
uint16_t PutBackHotImage(WorkArea& wa, RecordJournal& j, PutBack when = PutBack::OverTornRecord) {
  if (j.knownCold) return 0;
  DbfFile& f = wa.file;
  j.bytes.resize(ImageOffset + 2 * size_t{f.recordLength});
  size_t got = 0;
  j.file.ReadAt(0, j.bytes.data(), j.bytes.size(), &got);
  const uint8_t* head = j.bytes.data();
  if (got != j.bytes.size() || std::memcmp(head, JournalMagic, sizeof JournalMagic) != 0 ||
      GetLE32(head + HotOffset) != 1)
    return 0;
  const uint32_t length = GetLE32(head + 12);
  const uint64_t offset = GetLE64(head + 16);
  if (length != f.recordLength || offset < f.headerLength ||
      (offset - f.headerLength) % f.recordLength != 0 ||
      GetLE32(head + ChecksumOffset) != ChecksumOf(head + ImageOffset, 2 * size_t{length}))
    return 0;
  j.current.resize(length);
  if (const uint16_t code = f.file.ReadAt(offset, j.current.data(), length, &got)) return code;
  if (got != length) return ErrorCode::DiskRead;
  const uint8_t* old = head + ImageOffset;
  if (when == PutBack::OverTornRecord &&
      !IsTornBetween(j.current.data(), old, old + length, offset, length))
    return MakeCold(wa, j);
  if (const uint16_t code = f.WriteBytes(offset, old, length)) return code;
  f.mapping.Reset();
  if (FlushAfterWrite)
    if (const uint16_t code = f.file.Flush()) return code;
  return MakeCold(wa, j);
}

// Holds the journal's lock while it lives, in shared use.
class JournalHold {
 public:
  JournalHold(WorkArea& wa, RecordJournal& j, uint32_t patienceMs) : j_(j) {
    if (!TakesRegionLocks(wa)) {
      held_ = true;
      return;
    }
    code_ = patienceMs == 0 ? j.file.Lock(0, 1) : j.file.LockWaiting(0, 1, patienceMs);
    held_ = locked_ = code_ == 0;
  }
  ~JournalHold() {
    if (locked_) j_.file.Unlock(0, 1);
  }
  bool Held() const { return held_; }
  uint16_t Code() const { return code_; }
  JournalHold(const JournalHold&) = delete;
  JournalHold& operator=(const JournalHold&) = delete;

 private:
  RecordJournal& j_;
  bool held_ = false;
  bool locked_ = false;
  uint16_t code_ = 0;
};

// Writes the old image of the record at offset and the new one the record buffer will store, and
// makes the journal hot.
uint16_t JournalImages(WorkArea& wa, RecordJournal& j, uint64_t offset) {
  DbfFile& f = wa.file;
  j.bytes.assign(ImageOffset + 2 * size_t{f.recordLength}, 0);
  uint8_t* head = j.bytes.data();
  size_t got = 0;
  uint16_t code = f.file.ReadAt(offset, head + ImageOffset, f.recordLength, &got);
  if (code == 0 && got != f.recordLength) code = ErrorCode::DiskRead;
  if (code != 0) return code;
  uint8_t* fresh = head + ImageOffset + f.recordLength;
  std::memcpy(fresh, f.recordBuffer, f.recordLength);
  ApplyRecordWriteTransform(f, reinterpret_cast<char*>(fresh));
  std::memcpy(head, JournalMagic, sizeof JournalMagic);
  PutLE32(head + HotOffset, 1);
  PutLE32(head + 12, f.recordLength);
  PutLE64(head + 16, offset);
  PutLE32(head + ChecksumOffset, ChecksumOf(head + ImageOffset, 2 * size_t{f.recordLength}));
  j.knownCold = false;
  if ((code = j.file.WriteAt(0, j.bytes.data(), j.bytes.size())) != 0) return code;
  return FlushAfterWrite ? j.file.Flush() : 0;
}

}  // namespace

bool RewriteNeedsRecordJournal(const WorkArea& wa) {
  const DbfFile& f = wa.file;
  return !f.virt.isVirtual && f.currentRecord >= 1 && f.currentRecord <= f.recordCount &&
         CrossesFilePage(f.RecordOffset(f.currentRecord), f.recordLength);
}

void RewriteThroughRecordJournal(WorkArea& wa) {
  DbfFile& f = wa.file;
  RecordJournal& j = JournalOf(wa);
  if (const uint16_t code = OpenJournalFile(wa, j, true)) {
    SetError(code, "Cannot create " + RecordJournalPath(f) + " [Replace]");
    return;
  }
  const JournalHold hold(wa, j, JournalPatienceMs);
  if (!hold.Held()) {
    SetError(hold.Code(), "File:  " + RecordJournalPath(f) + " [Replace]");
    return;
  }
  // A dead writer's image goes back before this rewrite takes the journal over.
  uint16_t code = PutBackHotImage(wa, j);
  const uint64_t offset = f.RecordOffset(f.currentRecord);
  if (code == 0) code = JournalImages(wa, j, offset);
  if (code != 0) {
    SetError(code, "File:  " + RecordJournalPath(f) + " [Replace]");
    return;
  }
  PutDbfRecord(f, f.currentRecord);
  if (LastError != 0) {
    // What part of the record reached the file goes back.
    const SavedError failure;
    PutBackHotImage(wa, j, PutBack::Always);
    failure.Restore();
    return;
  }
  uint16_t done = FlushAfterWrite ? f.file.Flush() : 0;
  if (done == 0) done = MakeCold(wa, j);
  if (done != 0) {
    // The journal stays hot: the next open would put the old record back, so it goes back now
    // and the rewrite fails.
    PutBackHotImage(wa, j, PutBack::Always);
    SetError(done, "File:  " + RecordJournalPath(f) + " [Replace]");
  }
}

void RollBackRecordJournal(WorkArea& wa) {
  DbfFile& f = wa.file;
  if (f.virt.isVirtual || (f.openMode & 0x03) == 0) return;
  if (!platform::FileExists(RecordJournalPath(f))) return;
  RecordJournal& j = JournalOf(wa);
  if (OpenJournalFile(wa, j, false) != 0) return;
  // A program that holds the journal is rewriting a record now: its journal is not left over.
  const JournalHold hold(wa, j, 0);
  if (hold.Held()) PutBackHotImage(wa, j);
}

void CloseRecordJournal(WorkArea& wa) {
  if (!wa.recordJournal) return;
  RecordJournal& j = JournalOf(wa);
  const bool remove = j.file.IsOpen() && NobodyElseWrites(wa.exclusive, wa.file.openMode & 0xFF);
  uint8_t hot[4]{};
  size_t got = 0;
  if (remove) j.file.ReadAt(HotOffset, hot, sizeof hot, &got);
  j.file.Close();
  // Alone with the table, a cold journal goes with the close.
  if (remove && got == sizeof hot && GetLE32(hot) == 0)
    platform::DeleteFile(RecordJournalPath(wa.file));
  wa.recordJournal.reset();
}

}  // namespace vorel
