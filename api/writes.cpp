// Reading one record and the writes: append, update, delete and recall, commit. On a shared
// table each write takes the lock it needs and releases it again, unless the caller holds it.
#include <array>

#include "api/api_internal.h"
#include "memos/memo.h"
#include "tables/plugin.h"

namespace vorel {

namespace {

Error NotInTable(const WorkArea& wa, int32_t n) {
  return detail::MakeError(ErrorCode::RequestBeyondRange,
                           "record " + std::to_string(n) + " is not in " + wa.file.path + " (" +
                               std::to_string(wa.file.recordCount) + " records)");
}

// Makes record n current, read afresh from the file; 0 or the engine's code.
Result<void> GoTo(WorkArea& wa, int32_t n) {
  if (n < 1 || n > RecCountIn(wa)) return NotInTable(wa, n);
  VOREL_RETURN_IF_FAILED(GOIn(wa, n));
  if (wa.file.currentRecord != n) return NotInTable(wa, n);
  return {};
}

Error LockRefused(const WorkArea& wa, std::string_view what) {
  if (LastError != 0) return detail::LastEngineError();
  return detail::MakeError(platform::DosError::LockViolation,
                           std::string(what) + " of " + wa.file.path +
                               " is locked by another program or another lock of this table");
}

bool Shared(const WorkArea& wa) {
  return !wa.exclusive && MultiUser && wa.lockMode != LockMode::WholeFile;
}

// The lock a write of record n needs, for the write's duration unless the caller holds it.
class WriteLock {
 public:
  WriteLock(WorkArea& wa, int32_t n) : wa_(wa), n_(n) {}
  ~WriteLock() {
    if (!taken_) return;
    const SavedError saved;
    UnlockRecIn(wa_, n_);
    saved.Restore();
  }
  Result<void> Take() {
    if (!Shared(wa_) || IsLockedIn(wa_, n_)) return {};
    if (!RLockIn(wa_)) return LockRefused(wa_, "record " + std::to_string(n_));
    taken_ = true;
    // What another program wrote before the lock was granted.
    return GoTo(wa_, n_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  WorkArea& wa_;
  int32_t n_;
  bool taken_ = false;
};

// The append lock for one append, unless the caller holds it.
class AppendBracket {
 public:
  explicit AppendBracket(WorkArea& wa) : wa_(wa) {}
  ~AppendBracket() {
    if (taken_) (void)Release();
  }
  Result<void> Take() {
    if (!Shared(wa_) || wa_.lockMode == LockMode::Append) return {};
    if (!ALockIn(wa_)) return LockRefused(wa_, "appending");
    taken_ = true;
    return {};
  }
  // Publishes the appended record and releases the lock.
  Result<void> Release() {
    taken_ = false;
    VOREL_RETURN_IF_FAILED(UnlockIn(wa_));
    return {};
  }
  bool Taken() const { return taken_; }
  AppendBracket(const AppendBracket&) = delete;
  AppendBracket& operator=(const AppendBracket&) = delete;

 private:
  WorkArea& wa_;
  bool taken_ = false;
};

// The field numbers (0-based) the values name, in their order; an error for a name the table
// does not have.
class NamedFields {
 public:
  Result<void> Resolve(const detail::TableShape& shape, std::span<const FieldValue> values) {
    if (values.size() > inline_.size()) more_.resize(values.size());
    indexes_ = values.size() > inline_.size() ? more_.data() : inline_.data();
    std::array<uint64_t, 4> seen{};  // a bit per field (a table has at most 255)
    distinct_ = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      const int index = shape.FieldIndex(values[i].field);
      if (index < 0)
        return detail::MakeError(ErrorCode::InvalidParameter,
                                 "the table has no field " + values[i].field);
      indexes_[i] = index;
      uint64_t& word = seen[static_cast<size_t>(index) / 64];
      const uint64_t bit = uint64_t{1} << (index % 64);
      if ((word & bit) == 0) ++distinct_;
      word |= bit;
    }
    return {};
  }
  int operator[](size_t i) const { return indexes_[i]; }
  size_t Distinct() const { return distinct_; }

 private:
  std::array<int, 32> inline_;  // most writes name a few fields
  std::vector<int> more_;
  int* indexes_ = inline_.data();
  size_t distinct_ = 0;
};

// Puts the values into the current record buffer (memo texts stored as new memos).
Result<void> PutValues(detail::TableState& state, std::span<const FieldValue> values,
                       const NamedFields& named) {
  WorkArea& wa = state.Area();
  const detail::TableShape& shape = *state.shape;
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = named[i];
    const FieldInfo& field = shape.fields[static_cast<size_t>(index)];
    Result<std::string> stored = detail::StoredForm(field, shape.names[static_cast<size_t>(index)],
                                                    values[i].value, *shape.page);
    if (!stored) return stored.error();
    // A memo's text becomes a new memo, byte for byte (its line breaks and blanks at the end
    // too); the field holds its block number (right-aligned by PutFieldStoredTextIn).
    if (field.type == 'M' && !stored->empty()) {
      const int32_t block = AddMemoBytes(*stored);
      if (block == 0) return detail::LastEngineError();
      stored = std::to_string(block);
    }
    VOREL_RETURN_IF_FAILED(PutFieldStoredTextIn(wa, index + 1, *stored));
  }
  return {};
}

template <class Change>
Result<void> ChangeRecord(const std::shared_ptr<detail::TableState>& table, int32_t n,
                          Change&& change) {
  return detail::Guarded<Result<void>>(table, [&](detail::TableState& state) -> Result<void> {
    WorkArea& wa = state.Area();
    if (Result<void> at = GoTo(wa, n); !at) return at;
    WriteLock lock(wa, n);
    if (Result<void> taken = lock.Take(); !taken) return taken;
    return change(state, wa);
  });
}

}  // namespace

Result<Record> Table::record(int32_t n) {
  return detail::Guarded<Result<Record>>(state_, [&](detail::TableState& state) -> Result<Record> {
    if (Result<void> at = GoTo(state.Area(), n); !at) return at.error();
    Record record;
    state.Copy(record, state_);
    return record;
  });
}

Result<int32_t> Table::append(std::span<const FieldValue> values) {
  return detail::Guarded<Result<int32_t>>(
      state_, [&](detail::TableState& state) -> Result<int32_t> {
        WorkArea& wa = state.Area();
        AppendBracket lock(wa);
        if (Result<void> taken = lock.Take(); !taken) return taken.error();
        NamedFields named;
        if (Result<void> resolved = named.Resolve(*state.shape, values); !resolved)
          return resolved.error();
        // A record whose every field is given needs no blank record first.
        if (named.Distinct() == state.shape->fields.size())
          wa.typedRecord[0] = 0;  // not deleted
        else
          ClearRecordIn(wa);
        if (Result<void> put = PutValues(state, values, named); !put) return put.error();
        VOREL_RETURN_IF_FAILED(AppendIn(wa));
        const int32_t number = wa.file.currentRecord;
        if (lock.Taken())
          if (Result<void> released = lock.Release(); !released) return released.error();
        return number;
      });
}

Result<void> Table::update(int32_t n, std::span<const FieldValue> values) {
  return ChangeRecord(state_, n, [&](detail::TableState& state, WorkArea& wa) -> Result<void> {
    NamedFields named;
    if (Result<void> resolved = named.Resolve(*state.shape, values); !resolved) return resolved;
    if (Result<void> put = PutValues(state, values, named); !put) return put;
    VOREL_RETURN_IF_FAILED(ReplaceIn(wa));
    return {};
  });
}

Result<void> Table::remove(int32_t n) {
  return ChangeRecord(state_, n, [](detail::TableState&, WorkArea& wa) -> Result<void> {
    VOREL_RETURN_IF_FAILED(DeleteRecIn(wa));
    return {};
  });
}

Result<void> Table::recall(int32_t n) {
  return ChangeRecord(state_, n, [](detail::TableState&, WorkArea& wa) -> Result<void> {
    VOREL_RETURN_IF_FAILED(RecallRecIn(wa));
    return {};
  });
}

Result<void> Table::commit() {
  return detail::Guarded<Result<void>>(state_, [](detail::TableState& state) -> Result<void> {
    WorkArea& wa = state.Area();
    // The table's commit point (count, date and end marker written, the file synced), then the
    // memo file synced too.
    VOREL_RETURN_IF_FAILED(CommitIn(wa));
    if (auto* memo = dynamic_cast<MemoFileRecord*>(wa.memoFile.get());
        memo && memo->file.IsOpen()) {
      FlushFile(memo->file);
      VOREL_RETURN_IF_FAILED(LastError);
    }
    return {};
  });
}

}  // namespace vorel
