// TDataSet: the window of record buffers and navigation through it.
//
// buffers_ holds bufferCount_ rows and one spare at the end. Rows 0..recordCount_-1 hold
// records in table order; activeRecord_ is the row the user stands on; currentRecord_ the row
// whose record the subclass's cursor stands on (-1: unknown). A fetch always goes into the spare
// buffer at index recordCount_, which then takes its place by rotating the buffer pointers.
#include <algorithm>

#include "vcl/db/dataset.h"
#include "vcl/db/datasource.h"
#include "vcl/db/dbconsts.h"

namespace vcl {

// Slides a window of rows over the table by repeating one step: put the cursor on an edge row,
// fetch its neighbour into the spare buffer and rotate that buffer into place. GetNextRecord and
// GetPriorRecord do this step, and First, Last, MoveBy, Resync and SetBufferCount build on them.
// First, Last and MoveBy settle a pending edit through CheckBrowseMode before rows move, then
// notify the data sources. Resync rebuilds from where the cursor stands, not from activeRecord_,
// so callers place the cursor first.
char* TDataSet::ActiveBuffer() const {
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(activeRecord_)];
}

char* TDataSet::TempBuffer() const {
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(recordCount_)];
}

void TDataSet::SetBufListSize(int size) {
  int current = static_cast<int>(buffers_.size());
  if (size < current) {
    for (int i = current - 1; i >= size; --i) {
      char* buffer = buffers_[static_cast<size_t>(i)];
      // The pointer leaves the list before it is freed, so buffers_ never holds a freed buffer.
      buffers_.pop_back();
      FreeRecordBuffer(buffer);
    }
    return;
  }
  // Reserving first means push_back cannot fail on growth and lose a buffer just allocated.
  buffers_.reserve(static_cast<size_t>(size));
  while (static_cast<int>(buffers_.size()) < size) buffers_.push_back(AllocRecordBuffer());
}

void TDataSet::SetBufferCount(int count) {
  if (count == bufferCount_) return;
  if (count < bufferCount_ && recordCount_ > 0) {
    // Keep the rows the links show (the active one among them) in the smaller window.
    int drop = activeRecord_;
    for (TDataSource* source : dataSources_)
      for (TDataLink* link : source->links_)
        if (link->active_) drop = std::min(drop, link->firstRecord_);
    // The active row must still fit. With 10 rows, active row 7, a link starting at row 5 and
    // count 4, drop is max(5, 4) = 5: old row 5 becomes row 0 and the active row becomes 2. Had
    // the link started at row 0, drop would be 4 and the active row 3.
    drop = std::max(drop, activeRecord_ - count + 1);
    // Rotating sends the dropped rows to the end of the list, where SetBufListSize frees from.
    std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.end());
    activeRecord_ -= drop;
    if (currentRecord_ >= 0) currentRecord_ -= drop;
    recordCount_ = std::min(recordCount_ - drop, count);
    if (currentRecord_ < 0 || currentRecord_ >= recordCount_) currentRecord_ = -1;
    for (TDataSource* source : dataSources_)
      for (TDataLink* link : source->links_)
        if (link->active_) link->firstRecord_ = std::max(0, link->firstRecord_ - drop);
  }
  SetBufListSize(count + 1);
  bufferCount_ = count;
  if (ComponentState().Contains(csDestroying)) return;
  // Rows below are fetched first, and rows above only fill what room is left. GetPriorRecord moves
  // activeRecord_ itself, but the links' first rows have to be shifted here.
  GetNextRecords();
  int added = GetPriorRecords();
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->links_)
      if (link->active_) link->firstRecord_ += added;
}

void TDataSet::UpdateBufferCount() {
  // While destroyed the subclass's hooks are gone; the window goes with the dataset.
  if (ComponentState().Contains(csDestroying) || !internalOpenComplete_ || !IsCursorOpen()) return;
  int count = 1;
  for (TDataSource* source : dataSources_)
    for (TDataLink* link : source->links_) count = std::max(count, link->bufferCount_);
  SetBufferCount(count);
}

// Moves one buffer pointer and closes the gap; no record is copied. With A B C D, MoveBuffer(0, 3)
// gives B C D A and MoveBuffer(3, 0) gives D A B C.
void TDataSet::MoveBuffer(int from, int to) {
  auto first = buffers_.begin();
  if (from < to)
    std::rotate(first + from, first + from + 1, first + to + 1);
  else if (from > to)
    std::rotate(first + to, first + from, first + from + 1);
}

void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

// Makes buffer 0 a window of one row. The fetched record must already be in that buffer and the
// cursor on it.
void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  char* buffer = buffers_[static_cast<size_t>(index)];
  // The flag tells how to find the row again: a row inserted into an empty table or appended has
  // no record of its own, so the cursor goes to the matching end of the table.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

// Leaves activeRecord_ alone, so when a full window drops its first row the same index means the
// next record, and the caller must allow for that. With an empty window the fetch starts from
// wherever the cursor was put.
bool TDataSet::GetNextRecord() {
  if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
  bool ok = GetRecord(buffers_[static_cast<size_t>(recordCount_)], gmNext, true) == grOK;
  if (!ok) {
    // After a failed fetch the cursor's place is unknown, so the next SetCurrentRecord must
    // position it again.
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0)
    ActivateBuffers();
  else if (recordCount_ < bufferCount_)
    ++recordCount_;
  else
    MoveBuffer(0, recordCount_);  // the first row leaves the full window
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  bool ok = GetRecord(buffers_[static_cast<size_t>(recordCount_)], gmPrior, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    MoveBuffer(recordCount_, 0);  // the last row leaves a full window
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      // The rows moved down by one, so this keeps the active row on the same record.
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  return n;
}

// ---- Navigation -------------------------------------------------------------------------------

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // Emptying the window first stops GetNextRecord from putting the cursor back on an old row.
  ClearBuffers();
  TryFinally(
      [&] {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
      },
      [&] {
        // Fetching the first row cleared bof_, so it is set again here. eof_ stays false even for
        // a single record, until a move past it fails.
        bof_ = true;
        DataEvent(deDataSetChange);
      });
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  TryFinally(
      [&] {
        InternalLast();
        // The cursor stands at the end, so this gives the last record. Each further row goes in
        // above it and pushes activeRecord_ down, which leaves the last record active.
        GetPriorRecord();
        GetPriorRecords();
      },
      [&] {
        eof_ = true;
        DataEvent(deDataSetChange);
      });
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  DoBeforeScroll();
  int moved = 0;
  if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
  bof_ = false;
  eof_ = false;
  int oldRecordCount = recordCount_;
  int shift = 0;  // how far the rows moved inside the buffers
  TryFinally(
      [&] {
        for (; distance > 0; --distance, ++moved) {
          if (activeRecord_ < recordCount_ - 1) {
            ++activeRecord_;
            continue;
          }
          bool full = recordCount_ == bufferCount_;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          // Only a full window shifts its rows. With 3 full rows, active row 1 and distance 2, the
          // first step stays inside the window and the second fetches: shift is -1 and moved is 2.
          if (full) --shift;
          activeRecord_ = recordCount_ - 1;
        }
        for (; distance < 0; ++distance, --moved) {
          if (activeRecord_ > 0) {
            --activeRecord_;
            continue;
          }
          bool full = recordCount_ == bufferCount_;
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          if (full) ++shift;
          activeRecord_ = 0;
        }
      },
      [&] {
        // A changed row count needs a full redraw, while an equal count lets the links just scroll
        // by shift.
        if (recordCount_ != oldRecordCount)
          DataEvent(deDataSetChange);
        else
          DataEvent(deDataSetScroll, nullptr, shift);
      });
  DoAfterScroll();
  return moved;
}

void TDataSet::SetRecNo(int) {}

void TDataSet::Resync(TResyncMode mode) {
  if (buffers_.empty()) return;  // no window while the cursor is closed
  char* spare = buffers_[static_cast<size_t>(recordCount_)];
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK &&
             GetRecord(spare, gmNext, false) != grOK && GetRecord(spare, gmPrior, false) != grOK) {
    // The record and both neighbours are gone: the dataset is empty now.
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // The number of rows wanted above the record: 4 when centring in a window of 10. Keeping the row
  // uses the old activeRecord_, which each prior fetch builds up again from 0.
  int before = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  TryFinally(
      [&] {
        while (before > 0 && GetPriorRecord()) --before;
        GetNextRecords();
        // Near the end of the table the rows below run out, so more rows from above fill the
        // window and the record ends up lower than asked.
        GetPriorRecords();
      },
      [&] { DataEvent(deDataSetChange); });
}

// ---- Bookmarks --------------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
  // IsEmpty is tested before the buffer is looked at. A row still being inserted is not flagged
  // bfCurrent, so it has no bookmark until it is posted.
  return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  if (!BookmarkAvailable() || bookmarkSize_ <= 0) return TBookmark();
  std::vector<char> data(static_cast<size_t>(bookmarkSize_));
  GetBookmarkData(ActiveBuffer(), data.data());
  return TBookmark(std::move(data));
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.Empty()) return;
  if (bookmark.Size() != bookmarkSize_) DatabaseError(SInvalidBookmark, this);
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.Data());
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

int TDataSet::CompareBookmarks(const char*, const char*) {
  return 0;
}

bool TDataSet::BookmarkValid(const char*) {
  return false;
}

// ---- Searching --------------------------------------------------------------------------------

bool TDataSet::Locate(const std::string&, const Variant&, TLocateOptions) {
  return false;
}

Variant TDataSet::Lookup(const std::string&, const Variant&, const std::string&) {
  return Variant::Null();
}

bool TDataSet::FindRecord(bool, bool) {
  return false;
}

bool TDataSet::GetCurrentRecord(char*) {
  return false;
}

}  // namespace vcl
