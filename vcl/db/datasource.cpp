/*
 * Passes state changes and data events from a dataset through a data source to its links. The
 * source caches the dataset's state in state_, and NotifyState tells the links and the handlers
 * only when that value changes. Each link derives its active and editing flags from the source and
 * keeps firstRecord_, the dataset buffer at which its own window starts. Source and link point at
 * each other, so AddDataLink, RemoveDataLink and the link's destructor update both sides together.
 */
#include "vcl/db/datasource.h"

#include <algorithm>

#include "vcl/db/dataset.h"

namespace vcl {

// ---- TDataSource ------------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Destroying comes first so that NotifyState, run by SetDataSet below, stops before the source's
// own handlers. The loop ends because each SetDataSource(nullptr) erases the link from links_ by
// way of RemoveDataLink.
TDataSource::~TDataSource() {
  Destroying();
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    TDataSet* old = dataSet_;
    // Cleared before the call, so whatever RemoveDataSource calls back finds this source already
    // detached.
    dataSet_ = nullptr;
    old->RemoveDataSource(this);
  }
  if (dataSet) {
    dataSet_ = dataSet;
    dataSet->AddDataSource(this);
  }
  NotifyState();
}

void TDataSource::SetEnabled(bool enabled) {
  enabled_ = enabled;
  NotifyState();
}

void TDataSource::Edit() {
  if (autoEdit_ && state_ == dsBrowse && dataSet_) dataSet_->Edit();
}

void TDataSource::NotifyState() {
  // A disabled source reports dsInactive even over an open dataset, so disabling it deactivates
  // its links.
  TDataSetState state = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
  if (state == state_) return;
  TDataSetState prior = state_;
  state_ = state;
  // Works on a copy, because a link's callback may attach or detach links and so change links_
  // during the loop.
  std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) link->UpdateState();
  if (ComponentState().Contains(csDestroying)) return;
  if (OnStateChange) OnStateChange(*this);
  // Coming out of dsInactive makes the whole record new to listeners, hence the null field.
  if (prior == dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int distance) {
  if (event == deUpdateState) {
    NotifyState();
    return;
  }
  if (state_ == dsInactive) return;
  std::vector<TDataLink*> links = links_;
  // Links go before the source's handler: on deUpdateRecord the controls have written their edits
  // by the time OnUpdateData runs.
  for (TDataLink* link : links) link->DataEvent(event, field, distance);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(*this, field);
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  link->dataSource_ = this;
  if (dataSet_) dataSet_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  // Cleared before UpdateState, which then sees no source and switches the link to inactive and
  // not editing. The link is also out of links_ before the dataset recounts its buffers.
  link->dataSource_ = nullptr;
  std::erase(links_, link);
  link->UpdateState();
  if (dataSet_) dataSet_->UpdateBufferCount();
}

// ---- TDataLink --------------------------------------------------------------------------------

TDataLink::~TDataLink() {
  if (dataSource_) {
    // Leave quietly: the derived part that would hear the state change is already gone.
    TDataSource* source = dataSource_;
    dataSource_ = nullptr;
    std::erase(source->links_, this);
    if (source->dataSet_) source->dataSet_->UpdateBufferCount();
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) dataSource_->RemoveDataLink(this);
  if (source) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
  return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  UpdateState();
}

void TDataLink::SetBufferCount(int count) {
  count = std::max(count, 1);
  if (count == bufferCount_) return;
  bufferCount_ = count;
  if (active_) {
    // The dataset adjusts its buffers first, since UpdateRange reads its record count and active
    // record.
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::RecordCount() const {
  if (!active_) return 0;
  // In dsSetKey the window counts as the single row 0, whatever the buffers hold.
  if (dataSource_->State() == dsSetKey) return 1;
  int count = DataSet()->recordCount_ - firstRecord_;
  return std::clamp(count, 0, bufferCount_);
}

int TDataLink::ActiveRecord() const {
  if (!active_ || dataSource_->State() == dsSetKey) return 0;
  return DataSet()->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int row) {
  if (!active_ || dataSource_->State() == dsSetKey) return;
  TDataSet* dataSet = DataSet();
  int index = row + firstRecord_;
  // An empty dataset still accepts buffer 0. With firstRecord_ 3, five rows and 6 records, row 2
  // maps to buffer 5 and passes, while row 3 maps to 6 and raises.
  if (row < 0 || row >= bufferCount_ || index >= std::max(dataSet->recordCount_, 1))
    throw ERangeError();
  // No event is sent and nothing here puts the old row back, so a caller that only wants to read
  // another row must restore it.
  dataSet->activeRecord_ = index;
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  // Reflects the state after the request: with AutoEdit off, a browsing dataset stays in browse
  // and this gives false.
  return editing_;
}

void TDataLink::UpdateRecord() {
  updating_ = true;
  // While updating_ is set, DataEvent holds back RecordChanged, so the control isn't refreshed by
  // its own write.
  TryFinally([&] { UpdateData(); }, [&] { updating_ = false; });
}

int TDataLink::MoveBy(int distance) {
  return DataSet()->MoveBy(distance);
}

bool TDataLink::Bof() const {
  return DataSet()->Bof();
}

bool TDataLink::Eof() const {
  return DataSet()->Eof();
}

void TDataLink::UpdateState() {
  SetActive(dataSource_ && dataSource_->State() != dsInactive);
  SetEditing(dataSource_ && IsEditMode(dataSource_->State()) && !readOnly_);
}

void TDataLink::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  // The window is placed before ActiveChanged, so an override can already use RecordCount and
  // ActiveRecord.
  if (active)
    UpdateRange();
  else
    firstRecord_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool editing) {
  if (editing == editing_) return;
  editing_ = editing;
  EditingChanged();
}

// Keeps the dataset's active record inside this window, showing as many records as it can.
void TDataLink::UpdateRange() {
  TDataSet* dataSet = DataSet();
  int active = dataSet->activeRecord_;
  // With 5 rows, 10 records and active record 7, low is 3 and high is 5, so a window at 0 moves to
  // 3. High also stops the window from leaving blank rows at the end while there are records to
  // fill them.
  int low = std::max(0, active - bufferCount_ + 1);
  int high = std::max(low, std::min(active, std::max(0, dataSet->recordCount_ - bufferCount_)));
  firstRecord_ = std::clamp(firstRecord_, low, high);
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int distance) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(field);
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int moved = 0;
      if (dataSource_->State() != dsSetKey) {
        firstRecord_ += distance;  // follow the rows the buffers shifted
        // Only movement beyond the buffer shift counts as scrolling. With 3 rows, 5 records, a
        // window at 2, active record 4 and distance -1, the window follows to 1, UpdateRange puts
        // it at 2, and moved is 1.
        int before = firstRecord_;
        UpdateRange();
        moved = firstRecord_ - before;
      }
      if (event == deDataSetChange)
        DataSetChanged();
      else if (event == deDataSetScroll)
        DataSetScrolled(moved);
      else
        LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    default:
      break;
  }
}

}  // namespace vcl
