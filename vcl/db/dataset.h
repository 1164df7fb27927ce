#pragma once
// TDataSet: the dataset framework over record buffers. The dataset keeps a window of record
// buffers around the active record (as many as the largest buffer count its data links ask for,
// plus one spare that serves as the temporary buffer), fills them through the fetch hook, and
// drives a subclass through the protected hooks below. The layout of a record buffer is the
// subclass's business: the framework hands buffers around as char* and never looks inside.
//
// A subclass closes itself in its own destructor (Destroying(); Close();), since the hooks that
// free the buffers cannot be reached from this class's destructor.
#include <memory>
#include <string>
#include <vector>

#include "vcl/core/component.h"
#include "vcl/core/stream.h"
#include "vcl/core/variant.h"
#include "vcl/db/dbtypes.h"
#include "vcl/db/field.h"
#include "vcl/db/fielddefs.h"

namespace vcl {

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // ---- Opening and closing --------------------------------------------------------------
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != dsInactive; }
  // While the component is loading, the value is kept and applied by Loaded.
  void SetActive(bool active);
  TDataSetState State() const { return state_; }

  // ---- Navigation ------------------------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // The number of records actually moved (negative backwards).
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return activeRecord_ >= recordCount_; }
  int RecNo() { return GetRecNo(); }
  virtual void SetRecNo(int recNo);
  int RecordCount() { return GetRecordCount(); }

  // ---- Editing ---------------------------------------------------------------------------
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Insert or append a record with values for the first fields, in order, and post it.
  void InsertRecord(const std::vector<Variant>& values);
  void AppendRecord(const std::vector<Variant>& values);
  void Refresh();
  // Asks the controls to write pending edits into the fields (EDatabaseError when not editing).
  void UpdateRecord();
  // Posts or cancels a pending edit (CheckActive first).
  void CheckBrowseMode();
  // Rebuilds the buffer window around the cursor's record. rmExact: that record must exist
  // ("Record not found" otherwise); without it a vanished record is replaced by its neighbour.
  // rmCenter: the record goes to the middle of the window, else it keeps its row.
  void Resync(TResyncMode mode);
  bool CanModify() { return GetCanModify(); }
  bool Modified() const { return modified_; }
  virtual bool IsSequenced() { return true; }
  // Where the active record stands in the dataset's order, from 0 (first) to 1 (last), as far
  // as a dataset that is not sequenced can estimate it cheaply; negative when it cannot.
  virtual double ApproximatePosition() { return -1; }
  // The reverse: moves to about that position (0 first, 1 last); nothing where the dataset
  // cannot estimate positions.
  virtual void SetApproximatePosition(double) {}
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool filtered);
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool on) { autoCalcFields_ = on; }

  // ---- Bookmarks -------------------------------------------------------------------------
  // Empty when no record is current.
  TBookmark GetBookmark();
  // Nothing for an empty bookmark; EDatabaseError "Invalid bookmark" for one of the wrong size.
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkAvailable();
  // nullptr stands for an absent bookmark. The base answers 0 and false.
  virtual int CompareBookmarks(const char* a, const char* b);
  virtual bool BookmarkValid(const char* bookmark);
  int BookmarkSize() const { return bookmarkSize_; }

  // ---- Searching -------------------------------------------------------------------------
  // keyFields: names separated by ";"; keyValues: one value or an array, one per name. The base
  // finds nothing (false, Null).
  virtual bool Locate(const std::string& keyFields, const Variant& keyValues,
                      TLocateOptions options);
  virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                         const std::string& resultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return found_; }

  // ---- Fields ----------------------------------------------------------------------------
  TFields& Fields() { return fields_; }
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }
  // EDatabaseError "Field '%s' not found".
  TField& FieldByName(const std::string& name) const;
  // One name gives that field's value, several (separated by ";") an array of values.
  Variant FieldValues(const std::string& names);
  void SetFieldValues(const std::string& names, const Variant& values);
  // The fields named in a ";" list (EDatabaseError for an unknown name).
  std::vector<TField*> GetFieldList(const std::string& names) const;
  bool DefaultFields() const { return defaultFields_; }
  // Native value of a field of the current row (see fieldtypes.h); false when null. The base
  // answers false and stores nothing.
  virtual bool GetFieldData(TField* field, void* buffer);
  virtual void SetFieldData(TField* field, const void* buffer);
  // The stream over a BLOB field's value; the base has none.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Fetches the record under the cursor into buffer; false when there is none.
  virtual bool GetCurrentRecord(char* buffer);

  // ---- Controls --------------------------------------------------------------------------
  // While disabled, data events do not reach the data sources; enabling sends one data-set
  // change (or a layout change when one was suppressed, and the state when it changed).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ != 0; }
  // Notifies the data sources (field change: field given; scroll: distance = shift of rows).
  void DataEvent(TDataEvent event, TField* field = nullptr, int distance = 0);
  int BufferCount() const { return bufferCount_; }

  // ---- Events ----------------------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

 protected:
  // ---- Record buffers ---------------------------------------------------------------------
  virtual char* AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(char*& buffer) = 0;
  // Fetches the current, next or prior record into buffer. With doCheck a failure may raise.
  virtual TGetResult GetRecord(char* buffer, TGetMode mode, bool doCheck) = 0;
  virtual uint16_t GetRecordSize() = 0;
  virtual void GetBookmarkData(char* buffer, char* data) = 0;
  virtual void SetBookmarkData(char* buffer, const char* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(char* buffer) = 0;
  virtual void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) = 0;
  virtual void InitRecord(char* buffer);
  virtual void InternalInitRecord(char* buffer) = 0;
  virtual void ClearCalcFields(char* buffer);

  // ---- Cursor -----------------------------------------------------------------------------
  virtual bool IsCursorOpen() = 0;
  // infoQuery: read the field definitions only; otherwise open for browsing.
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(char* buffer) = 0;
  virtual void InternalGotoBookmark(const char* bookmark) = 0;
  virtual void InternalAddRecord(char* buffer, bool append) = 0;
  virtual void InternalPost();  // base: checks required fields
  virtual void InternalDelete() = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  // Called inside a catch block; the base hands the exception to the application's handler.
  virtual void InternalHandleException();
  virtual bool FindRecord(bool restart, bool goForward);
  virtual int GetRecNo() { return -1; }
  virtual int GetRecordCount() { return -1; }
  virtual bool GetCanModify() { return true; }
  virtual TFieldClass GetFieldClass(TFieldType type);

  // ---- Notifications --------------------------------------------------------------------
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();

  void Loaded() override;

  // ---- State ------------------------------------------------------------------------------
  void SetState(TDataSetState state);
  // A state for the duration of an internal step; data events are held back meanwhile.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify();
  void SetModified(bool modified) { modified_ = modified; }
  void SetFound(bool found) { found_ = found; }
  void SetBookmarkSize(int size) { bookmarkSize_ = size; }
  void CheckRequiredFields();

  // ---- Cursor and buffer window ----------------------------------------------------------
  // Forgets which buffer's record the cursor stands on.
  void CursorPosChanged() { currentRecord_ = -1; }
  // Puts the cursor on the active record.
  void UpdateCursorPos();
  // Empties the window: no records, Bof and Eof set.
  void ClearBuffers();
  char* ActiveBuffer() const;
  char* TempBuffer() const;
  char* CalcBuffer() const { return calcBuffer_; }
  int ActiveRecord() const { return activeRecord_; }
  int CurrentRecord() const { return currentRecord_; }
  // Records held in the window.
  int BufferRecordCount() const { return recordCount_; }

  // ---- Fields -----------------------------------------------------------------------------
  void CreateFields();
  // Binding numbers the data fields from their definitions and lays out the calculated-field
  // area; unbinding clears that again.
  void BindFields(bool binding);
  void DestroyFields();
  int CalcFieldsSize() const { return calcFieldsSize_; }
  int BlobFieldCount() const { return blobFieldCount_; }
  // Computes the calculated and lookup fields of buffer (in the calculating-fields state).
  void GetCalcFields(char* buffer);
  virtual void CalculateFields(char* buffer);
  // Opens the cursor for the definitions when needed and reads them.
  void InitFieldDefs();

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  friend class TFieldDefs;
  friend class TFieldDef;

  void DoInternalOpen();
  void OpenCursorComplete();
  void SetBufListSize(int size);
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void MoveBuffer(int from, int to);
  void ActivateBuffers();
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecordWithValues(const std::vector<Variant>& values, bool append);
  void SetFields(const std::vector<Variant>& values);
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError);
  void UpdateCalcFields();
  void CalcLookupValue(TField& field);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void FireEvent(const TDataSetNotifyEvent& event);

  TDataSetState state_ = dsInactive;
  std::vector<char*> buffers_;  // bufferCount_ rows plus the spare
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  char* calcBuffer_ = nullptr;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool filtered_ = false;
  bool autoCalcFields_ = true;
  bool streamedActive_ = false;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  int bookmarkSize_ = 0;
  int calcFieldsSize_ = 0;
  int blobFieldCount_ = 0;
  bool internalCalcFields_ = false;
  int disableCount_ = 0;
  TDataSetState disableState_ = dsInactive;
  TDataEvent enableEvent_ = deDataSetChange;
  TFieldDefs fieldDefs_;
  TFields fields_;
  std::vector<TDataSource*> dataSources_;
};

}  // namespace vcl
