// Record and append locks as guards.
#include "api/api_internal.h"
#include "tables/plugin.h"

namespace vorel {

namespace {

Error Refused(const WorkArea& wa, const std::string& what) {
  if (LastError != 0) return detail::LastEngineError();
  return detail::MakeError(
      platform::DosError::LockViolation,
      what + " of " + wa.file.path + " is locked by another program or another lock of this table");
}

}  // namespace

Result<RecordLockGuard> Table::lockRecord(int32_t n) {
  return detail::Guarded<Result<RecordLockGuard>>(
      state_, [&](detail::TableState& state) -> Result<RecordLockGuard> {
        WorkArea& wa = state.Area();
        if (n < 1 || n > RecCountIn(wa))
          return detail::MakeError(ErrorCode::RequestBeyondRange,
                                   "record " + std::to_string(n) + " is not in " + state.path);
        if (IsLockedIn(wa, n))
          return detail::MakeError(ErrorCode::InvalidOperation,
                                   "record " + std::to_string(n) + " is locked already");
        VOREL_RETURN_IF_FAILED(GOIn(wa, n));
        if (!RLockIn(wa)) return Refused(wa, "record " + std::to_string(n));
        // The record as it is now that nobody else may change it.
        VOREL_RETURN_IF_FAILED(GOIn(wa, n));
        return RecordLockGuard(state_, n);
      });
}

Result<AppendLockGuard> Table::lockAppend() {
  return detail::Guarded<Result<AppendLockGuard>>(
      state_, [&](detail::TableState& state) -> Result<AppendLockGuard> {
        WorkArea& wa = state.Area();
        if (wa.lockMode == LockMode::Append)
          return detail::MakeError(ErrorCode::InvalidOperation, "the append lock is held already");
        if (!ALockIn(wa)) return Refused(wa, "appending");
        return AppendLockGuard(state_);
      });
}

RecordLockGuard::RecordLockGuard(RecordLockGuard&& other) noexcept
    : table_(std::move(other.table_)), record_(other.record_) {}

RecordLockGuard& RecordLockGuard::operator=(RecordLockGuard&& other) noexcept {
  if (this != &other) {
    (void)release();
    table_ = std::move(other.table_);
    record_ = other.record_;
  }
  return *this;
}

RecordLockGuard::~RecordLockGuard() {
  (void)release();
}

Result<void> RecordLockGuard::release() {
  if (!table_) return {};
  const std::shared_ptr<detail::TableState> table = std::move(table_);
  if (!table->open) return {};  // closing the table released it
  return detail::Guarded<Result<void>>(table, [&](detail::TableState& state) -> Result<void> {
    if (!UnlockRecIn(state.Area(), record_)) return detail::LastEngineError();
    return {};
  });
}

AppendLockGuard::AppendLockGuard(AppendLockGuard&& other) noexcept
    : table_(std::move(other.table_)) {}

AppendLockGuard& AppendLockGuard::operator=(AppendLockGuard&& other) noexcept {
  if (this != &other) {
    (void)release();
    table_ = std::move(other.table_);
  }
  return *this;
}

AppendLockGuard::~AppendLockGuard() {
  (void)release();
}

Result<void> AppendLockGuard::release() {
  if (!table_) return {};
  const std::shared_ptr<detail::TableState> table = std::move(table_);
  if (!table->open) return {};
  return detail::Guarded<Result<void>>(table, [&](detail::TableState& state) -> Result<void> {
    VOREL_RETURN_IF_FAILED(UnlockIn(state.Area()));
    return {};
  });
}

}  // namespace vorel
