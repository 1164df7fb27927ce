#pragma once
// Unit uvrfds: TVrFileDataSet, the DBF dataset that opens its table file with its options
// (creating it from DbfFields when it is missing) and writes records under the engine's locks
// with a retry protocol driven by events; TVrDbf, the component placed on forms.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/uvrcds.h"
#include "tables/vrdbflow.h"
#include "vcl/core/stream.h"
#include "vcl/core/strings.h"
#include "vcl/db/fieldtypes.h"

namespace vorel {

// When the production index is built on open.
enum TCreateIndexType : uint8_t { ciNotFound, ciAlways, ciVerifyHeader, ciNever };

// Retry enters as false; a handler sets it true to try the lock again.
using TVrLockFailedEvent = std::function<void(vcl::TComponent& sender, bool& retry)>;
using TBeforeMakeIndexEvent = std::function<void(const std::string& name, bool& canMake)>;
using TAfterMakeIndexEvent = std::function<void(const std::string& name)>;

// A window that shows the progress of an index build, advanced one step at a time.
class TIndexProgress {
 public:
  virtual ~TIndexProgress() = default;
  virtual void Step() = 0;
};
// Creates the progress window of an index build with its caption; the components' windows
// install it at start-up. While it is empty, builds show no progress.
inline std::function<std::unique_ptr<TIndexProgress>(const std::string& caption)>
    IndexProgressWindow;
// Steps a progress window takes during one index build.
constexpr uint32_t IndexProgressSteps = 100;

class TVrFileDataSet : public TVrCDataSet {
 public:
  explicit TVrFileDataSet(vcl::TComponent* owner = nullptr);
  ~TVrFileDataSet() override;

  // Locks the whole table for appending (the engine's ALock); its answer.
  bool ALock();
  // Releases every lock of the table.
  void UnLock();

  bool IsSequenced() override;
  double ApproximatePosition() override;
  void SetApproximatePosition(double position) override;
  bool OpenTable(const std::string& fileName) override;
  void s_AppendWithLock() override;
  void s_DeleteWithLock() override;
  void s_RestoreWithLock() override;
  void s_ReplaceWithLock() override;
  bool IsLive() override;
  // Locates by key when the controlling order is built from the one located field (the field,
  // or UPPER of it for a case-insensitive locate); otherwise field by field.
  bool Locate(const std::string& keyFields, const vcl::Variant& keyValues,
              vcl::TLocateOptions options) override;
  // A TVrBlobStream on the memo field, translating OEM text exactly when the table is OEM.
  std::unique_ptr<vcl::TStream> CreateBlobStream(vcl::TField* field,
                                                 vcl::TBlobStreamMode mode) override;

  // ---- Indexes -----------------------------------------------------------------------------
  // Key search on the controlling order (the key cut to 100 characters); the engine's found flag.
  bool Find(const std::string& key);
  // Find with whole-key comparison (ExactMatch on for the search only).
  bool FindExact(const std::string& key);
  // IndexList as the engine's tag array: one 455-byte definition per tag, then an empty one.
  // A tag line too short to hold its flags and key, or a key or condition over 220 characters,
  // is refused with the engine's error (the array is then empty).
  std::vector<uint8_t> MakeTagList();
  // Whether the table's semaphore file shows other users; a file from an earlier day is erased
  // first unless another program holds it open.
  bool OtherUsersActive();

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
  friend class TVrBlobStream;

  // Find and FindExact: the search in the table's area, then AfterFind.
  bool FindKey(const char* context, const std::string& key, bool exact);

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

// The content of one memo field of the dataset's active record as a stream. Read mode reads the
// text the record is edited with, or else the memo the record names (through the work area's
// BLOB descriptor). Write and read-write modes collect what is written; the text becomes the
// record's pending memo when the stream goes, stored as a memo when the record is posted (see
// TVrDataSet::PendingMemo). Only one stream per dataset can be open at a time.
class TVrBlobStream : public vcl::TStream {
 public:
  TVrBlobStream(vcl::TBlobField& field, vcl::TBlobStreamMode mode, bool translate);
  // Hands the text written to the dataset and announces a field change when the value changed;
  // never throws (failures go to the application's exception handler).
  ~TVrBlobStream() override;
  TVrBlobStream(const TVrBlobStream&) = delete;
  TVrBlobStream& operator=(const TVrBlobStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override;

  bool Modified() const { return modified_; }
  uint8_t Mode() const { return mode_; }

 private:
  // The memo reference in the active buffer (nullptr without one).
  char* ReferenceSlot() const;
  void Finish();

  vcl::TBlobField& field_;
  TVrFileDataSet& dataSet_;
  bool modified_ = false;
  uint8_t mode_ = vcl::bmRead;
  bool descriptorOpen_ = false;  // reading the stored memo
  bool inMemory_ = false;        // reading or writing text_
  bool written_ = false;
  bool hadText_ = false;  // the value before this stream was not empty
  std::string text_;
  size_t position_ = 0;
};

// The table component of forms; publishes the options and events of TVrFileDataSet.
class TVrDbf : public TVrFileDataSet {
 public:
  using TVrFileDataSet::TVrFileDataSet;
};

}  // namespace vorel
