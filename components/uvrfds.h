#pragma once
// Unit uvrfds: TVrFileDataSet, the DBF dataset that opens its table file with its options
// (creating it from DbfFields when it is missing) and writes records under the engine's locks
// with a retry protocol driven by events; TVrDbf, the component placed on forms.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/uvrcds.h"
#include "tables/vrdbflow.h"
#include "vcl/core/strings.h"

namespace vorel {

// When the production index is built on open.
enum TCreateIndexType : uint8_t { ciNotFound, ciAlways, ciVerifyHeader, ciNever };

// Retry enters as false; a handler sets it true to try the lock again.
using TVrLockFailedEvent = std::function<void(vcl::TComponent& sender, bool& retry)>;
using TBeforeMakeIndexEvent = std::function<void(const std::string& name, bool& canMake)>;
using TAfterMakeIndexEvent = std::function<void(const std::string& name)>;

class TVrFileDataSet : public TVrCDataSet {
 public:
  explicit TVrFileDataSet(vcl::TComponent* owner = nullptr);
  ~TVrFileDataSet() override;

  // Locks the whole table for appending (the engine's ALock); its answer.
  bool ALock();
  // Releases every lock of the table.
  void UnLock();

  bool IsSequenced() override;
  bool OpenTable(const std::string& fileName) override;
  void s_AppendWithLock() override;
  void s_DeleteWithLock() override;
  void s_RestoreWithLock() override;
  void s_ReplaceWithLock() override;
  bool IsLive() override;

  // ---- Properties --------------------------------------------------------------------------
  TCreateIndexType CreateIndex() const { return createIndex_; }
  void SetCreateIndex(TCreateIndexType type) { createIndex_ = type; }
  bool CreateIfNotFound() const { return createIfNotFound_; }
  void SetCreateIfNotFound(bool create) { createIfNotFound_ = create; }
  bool AutoFixRecCount() const { return autoFixRecCount_; }
  void SetAutoFixRecCount(bool fix) { autoFixRecCount_ = fix; }
  vcl::TStrings& IndexList() { return *indexList_; }
  void SetIndexList(const vcl::TStrings& lines) { indexList_->Assign(lines); }
  bool Exclusive() const { return exclusive_; }
  // Reopens an open dataset in the new mode.
  void SetExclusive(bool exclusive);
  // Installed as the table's read and write hooks when set (applied to every record).
  RecordTransform ReadHook;
  RecordTransform WriteHook;

  TAfterMakeIndexEvent OnAfterMakeIndex;
  TBeforeMakeIndexEvent OnBeforeMakeIndex;
  TVrLockFailedEvent OnRLockFailedOnPost;
  TVrLockFailedEvent OnALockFailedOnInsert;
  TVrLockFailedEvent OnRLockFailedOnDelete;
  TVrLockFailedEvent OnRLockFailedOnRestore;

 protected:
  // Index preparation after a successful open, with the table's work area selected.
  virtual bool PrepareIndex();

 private:
  enum class LockKind : uint8_t { Append, Record };
  enum class Operation : uint8_t { Append, Delete, Recall, Replace };
  // The lock protocol shared by the four locked writes.
  void WithLock(std::string_view context, LockKind lock, Operation operation,
                const TVrLockFailedEvent& onFailed, std::string_view word);

  TCreateIndexType createIndex_ = ciNotFound;
  bool createIfNotFound_ = true;
  bool autoFixRecCount_ = false;
  std::unique_ptr<vcl::TStringList> indexList_;
  bool exclusive_ = false;
};

// The table component of forms; publishes the options and events of TVrFileDataSet.
class TVrDbf : public TVrFileDataSet {
 public:
  using TVrFileDataSet::TVrFileDataSet;
};

}  // namespace vorel
