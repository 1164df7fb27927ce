#pragma once
// Unit uvrcds: TVrCDataSet, the DBF dataset with its designer-visible properties, a read-only
// switch, an optional link that keeps the engine's work area on the dataset's current record,
// and the direct record operations through which a program fills the engine's typed record
// itself and appends it, bypassing the framework's insert and post.
#include <cstdint>
#include <functional>

#include "components/ucommon.h"

namespace vorel {

class TVrCDataSet : public TVrDataSet {
 public:
  explicit TVrCDataSet(vcl::TComponent* owner = nullptr);
  ~TVrCDataSet() override;

  // Appends the typed record as a new record and shows it (the dataset's pending edit is
  // dropped without being posted).
  void AppendRec();
  // Points pointer at the typed record when size is its size; otherwise engine error 266 and
  // the pointer is left as it was.
  void AssignUserPointer(void*& pointer, uint16_t size);
  template <typename T>
  void AssignUserPointer(T*& pointer, uint16_t size) {
    void* raw = pointer;
    AssignUserPointer(raw, size);
    pointer = static_cast<T*>(raw);
  }
  // Blanks the typed record and shows the blank record in the edit state.
  void ClearRecord();
  // After a key search: the last record when the engine stands at end-of-file, else the record
  // the engine found.
  void AfterFind();

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // When true, every scroll and cancel moves the engine's work area to the current record.
  bool SyncEngineRecord() const { return syncEngineRecord_; }
  void SetSyncEngineRecord(bool sync) { syncEngineRecord_ = sync; }
  // Called after every scroll and cancel; cleared when the table is closed.
  std::function<void()> OnEngineSync;

  void SyncWorkArea() override;
  void ResetSync() override;

 protected:
  bool GetCanModify() override;
  void DoAfterCancel() override;
  void DoAfterScroll() override;
  void DoBeforeDelete() override;

 private:
  bool readOnly_ = false;
  bool syncEngineRecord_ = false;
};

}  // namespace vorel
