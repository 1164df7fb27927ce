#pragma once
// TDataSource connects a dataset to data-aware controls; each control holds a TDataLink on the
// source. A link sees its own window of the dataset's record buffers (BufferCount rows; a grid
// asks for as many as it shows) and hears about the dataset through its virtual methods.
#include <vector>

#include "vcl/core/component.h"
#include "vcl/db/dbtypes.h"

namespace vcl {

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // The dataset's state while enabled and attached, else dsInactive.
  TDataSetState State() const { return state_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Controls may start an edit by themselves (true by default).
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
  // Puts a browsing dataset into edit when AutoEdit is on.
  void Edit();

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field, int distance);
  void NotifyState();
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  TDataSetState state_ = dsInactive;
  bool enabled_ = true;
  bool autoEdit_ = true;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // The source's dataset is open.
  bool Active() const { return active_; }
  // The dataset is in an edit state and the link is not read-only.
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  // Rows of this link's window (at least 1); the dataset keeps as many buffers as its largest
  // link asks for.
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int count);
  // Records in this link's window.
  int RecordCount() const;
  // The dataset's active record as a row of this window. Setting it points the dataset's
  // active record at another row for reading its fields (a grid paints its rows that way) and
  // raises ERangeError for a row outside the window.
  int ActiveRecord() const;
  void SetActiveRecord(int row);

  // Starts an edit through the source; true when the link is editing afterwards.
  bool Edit();
  // Asks the control to write its pending edit (UpdateData) without hearing it back.
  void UpdateRecord();
  int MoveBy(int distance);
  bool Bof() const;
  bool Eof() const;

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The window moved by distance rows (positive: towards the end).
  virtual void DataSetScrolled(int distance) {
    (void)distance;
    DataSetChanged();
  }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, TField* field, int distance);
  void UpdateState();
  void UpdateRange();
  void SetActive(bool active);
  void SetEditing(bool editing);

  TDataSource* dataSource_ = nullptr;
  int firstRecord_ = 0;
  int bufferCount_ = 1;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
};

}  // namespace vcl
