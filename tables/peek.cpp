// Peek and Poke: stored field bytes of any record, with the process-wide record cache.
#include <cstring>
#include <memory>

#include "tables/dbf4_internal.h"

namespace vorel {

namespace {

// Raw records of one table, whole records only.
struct PeekCache {
  // Null while nothing is cached. Its size is fixed at the first fill and kept until
  // ResetPeekCache.
  std::unique_ptr<char[]> buffer;
  uint16_t bytes = 0;
  // The area the records belong to; the same record number under another alias is a miss.
  std::string alias;
  uint16_t cachedRecords = 0;  // records the buffer is sized for
  uint16_t validRecords = 0;   // records the last fill really read (it may stop at the end)
  int32_t firstCachedRecord = 0;
};

thread_local PeekCache cache;

// The range is half open: with firstCachedRecord 11 and validRecords 4 it holds records 11 to 14.
bool CacheHolds(const WorkArea& wa, int32_t r) {
  return cache.buffer && cache.alias == wa.alias && r >= cache.firstCachedRecord &&
         r < cache.firstCachedRecord + cache.validRecords;
}

struct FieldSpan {
  uint16_t offset;
  uint16_t length;
};

FieldSpan SpanOf(const DbfFile& f, int n) {
  // Field 0 is the record's first byte, which in the DBF format is the deletion mark. Callers
  // check n beforehand, as nothing here does.
  if (n == 0) return {0, 1};
  const FieldInfo& field = f.fields[static_cast<size_t>(n - 1)];
  return {field.offset, field.length};
}

std::string PeekMessage(const DbfFile& f, int n, int32_t r) {
  return "DBF: " + f.path + " [Peek(" + std::to_string(n) + "," + std::to_string(r) + ")]";
}

// Fills the cache from record r on; false after reporting the failure.
bool FillCache(const WorkArea& wa, int n, int32_t r) {
  const DbfFile& f = wa.file;
  if (!cache.buffer) {
    uint32_t bytes = std::min<uint32_t>(PeekCacheSize, PeekCacheLimit);
    // Whole records only, and no more than the table has: 1000 bytes with records of 120 give 8
    // records and a buffer of 960 bytes.
    uint32_t records = std::min<uint32_t>(bytes / f.recordLength,
                                          static_cast<uint32_t>(std::max(f.recordCount, 1)));
    // A record longer than the configured cache size still gets a buffer that holds it whole.
    if (records == 0) records = 1;
    cache.cachedRecords = static_cast<uint16_t>(records);
    cache.bytes = static_cast<uint16_t>(records * f.recordLength);
    cache.buffer = std::make_unique<char[]>(cache.bytes);
  }
  size_t got = 0;
  uint16_t code = f.file.ReadAt(f.RecordOffset(r), cache.buffer.get(), cache.bytes, &got);
  // Near the end of the table the read comes back short. That is a success as long as one whole
  // record arrived, so the code is dropped.
  if (got >= f.recordLength) code = 0;
  if (code == 0 && got < f.recordLength) code = platform::DosError::ShortRead;
  if (code != 0) {
    // The failed read may have overwritten part of the buffer, so its old records must no longer
    // be found.
    cache.validRecords = 0;
    SetError(code, PeekMessage(f, n, r));
    return false;
  }
  cache.alias = wa.alias;
  cache.firstCachedRecord = r;
  // The division drops a partial record at the end: 361 bytes with records of 120 count as 3.
  cache.validRecords = static_cast<uint16_t>(got / f.recordLength);
  return true;
}

}  // namespace

bool PeekCacheHolds(const WorkArea& wa, int32_t r) {
  return CacheHolds(wa, r);
}

// Keeps a cached record in step with bytes just written to the file; a record outside the cache
// needs nothing. The offset must lie within the record.
void RefreshPeekCache(const WorkArea& wa, int32_t r, uint16_t offset, const char* data,
                      size_t length) {
  if (!CacheHolds(wa, r)) return;
  // For record 13 in a cache starting at 11, with records of 120 and offset 5, this is 2 * 120 + 5
  // = 245.
  const size_t at =
      static_cast<size_t>(r - cache.firstCachedRecord) * wa.file.recordLength + offset;
  // Cut at the record's end, so that long data cannot spill into the next cached record.
  std::memcpy(cache.buffer.get() + at, data,
              std::min<size_t>(length, wa.file.recordLength - offset));
}

void ReleasePeekCacheFor(std::string_view alias) {
  if (cache.buffer && cache.alias == alias) ResetPeekCache();
}

void ResetPeekCache() {
  cache = PeekCache{};
}

std::string PeekIn(WorkArea& wa, int n, int32_t r) {
  LastError = 0;
  DbfFile& f = wa.file;
  if (f.virt.isVirtual) {
    SetError(ErrorCode::InvalidListOperation, "Operation cannot be used on virtual files. [Peek]");
    return {};
  }
  if (cache.buffer && cache.alias != wa.alias) ResetPeekCache();
  if (r < 1 || r > f.recordCount || n < 0 || n > static_cast<int>(f.fields.size())) return {};
  const FieldSpan span = SpanOf(f, n);
  if (PeekCacheSize == 0) {
    std::string bytes(span.length, ' ');
    size_t got = 0;
    uint16_t code = f.file.ReadAt(f.RecordOffset(r) + span.offset, bytes.data(), span.length, &got);
    if (code == 0 && got < span.length) code = platform::DosError::ShortRead;
    if (code != 0) {
      SetError(code, PeekMessage(f, n, r));
      return {};
    }
    return bytes;
  }
  if (!CacheHolds(wa, r) && !FillCache(wa, n, r)) return {};
  const size_t at = static_cast<size_t>(r - cache.firstCachedRecord) * f.recordLength + span.offset;
  return std::string(cache.buffer.get() + at, span.length);
}

std::string Peek(int n, int32_t r) {
  WorkArea* wa = CommandArea("Peek");
  return wa ? PeekIn(*wa, n, r) : std::string();
}

uint16_t PokeIn(WorkArea& wa, std::string_view text, int n, int32_t r) {
  LastError = 0;
  const std::string suffix =
      ("[Poke(" + std::string(text) + "," + std::to_string(n) + "," + std::to_string(r) + ")]")
          .substr(0, 100);
  DbfFile& f = wa.file;
  if (f.virt.isVirtual) {
    SetError(ErrorCode::InvalidListOperation,
             "Operation cannot be used on virtual files." + suffix);
    return LastError;
  }
  if (r < 1 || r > f.recordCount || n < 0 || n > static_cast<int>(f.fields.size())) return 0;
  const bool allowed = !MultiUser || wa.exclusive || wa.lockMode == LockMode::WholeFile ||
                       (wa.lockMode == LockMode::Records && InLockList(wa, r));
  if (!allowed) {
    SetError(ErrorCode::RecordNotLocked, "Record not locked " + suffix);
    return LastError;
  }
  const FieldSpan span = SpanOf(f, n);
  const size_t count = std::min<size_t>(text.size(), span.length);
  uint16_t code = f.WriteBytes(f.RecordOffset(r) + span.offset, text.data(), count);
  if (code != 0) {
    SetError(code == platform::DosError::ShortWrite ? ErrorCode::DiskWrite : code, suffix);
    return LastError;
  }
  RefreshPeekCache(wa, r, span.offset, text.data(), count);
  return 0;
}

void Poke(std::string_view text, int n, int32_t r) {
  if (WorkArea* wa = CommandArea("Poke")) PokeIn(*wa, text, n, r);
}

}  // namespace vorel
