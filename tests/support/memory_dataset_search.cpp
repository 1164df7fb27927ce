// Searching, bookmarks and BLOB streams of the in-memory dataset.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/memory_dataset.h"
#include "tests/support/memory_internal.h"
#include "vcl/core/sysutils.h"

namespace vorel::test {

using namespace vcl;

// ---- Bookmarks and searching ------------------------------------------------------------------

int TMemDataSet::CompareBookmarks(const char* a, const char* b) {
  // Two null bookmarks are equal, and a real one sorts before a null one.
  if (!a && !b) return 0;
  if (a && !b) return -1;
  if (!a && b) return 1;
  if (!cursorOpen_) return 0;
  int32_t x = ReadInt32(a), y = ReadInt32(b);
  // Comparing ids gives row order because ids grow along the table.
  return x < y ? -1 : x > y ? 1 : 0;
}

bool TMemDataSet::BookmarkValid(const char* bookmark) {
  return cursorOpen_ && bookmark && table_->IndexOfId(ReadInt32(bookmark)) >= 0;
}

// Scans from the first row and answers the index of the first match, or -1. The cursor is borrowed
// for the scan and put back afterwards.
int TMemDataSet::FindMatch(const std::string& keyFields, const Variant& keyValues,
                           TLocateOptions options) {
  std::vector<TField*> fields = GetFieldList(keyFields);
  auto keyOf = [&](size_t i) -> const Variant& {
    // A single value serves as the key for every field; an array needs one element per field.
    return keyValues.IsArray() ? keyValues[static_cast<int>(i)] : keyValues;
  };
  // Each row is read through its fields in the calculating state over the temporary buffer.
  char* scratch = TempBuffer();
  // In this state RowBuffer answers CalcBuffer, so the fields read the row under test and not the
  // active record.
  TDataSetState previous = SetTempState(dsCalcFields);
  int found = -1;
  TryFinally(
      [&] {
        int savedPos = pos_;
        bool savedVanished = vanished_;
        for (int r = 0; r < table_->Count() && found < 0; ++r) {
          pos_ = r;
          FillBuffer(scratch);
          CalculateFields(scratch);
          bool all = true;
          for (size_t i = 0; i < fields.size() && all; ++i) {
            Variant value = fields[i]->AsVariant();
            const Variant& key = keyOf(i);
            if (value.Type() == VarType::String && key.Type() == VarType::String) {
              std::string a = value.AsString(), b = key.AsString();
              // The value is cut to the key's length: key "Sm" matches "Smith", whose first two
              // characters are compared. An empty key therefore matches any text.
              if (options.Contains(loPartialKey)) a = a.substr(0, b.size());
              all = options.Contains(loCaseInsensitive) ? SameText(a, b) : a == b;
            } else {
              // Numbers, nulls and mixed types go by Variant's own equality; the options affect
              // only text.
              all = value == key;
            }
          }
          if (all) found = r;
        }
        pos_ = savedPos;
        vanished_ = savedVanished;
      },
      [&] { RestoreState(previous); });
  return found;
}

bool TMemDataSet::Locate(const std::string& keyFields, const Variant& keyValues,
                         TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  int row = FindMatch(keyFields, keyValues, options);
  // A failed search leaves the cursor and the loaded records alone.
  if (row < 0) return false;
  pos_ = row;
  vanished_ = false;
  // The buffers still hold the old rows, so they are reloaded around the new cursor position.
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TMemDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                            const std::string& resultFields) {
  CheckBrowseMode();
  int row = FindMatch(keyFields, keyValues, {});
  if (row < 0) return Variant::Null();
  Variant result;
  TDataSetState previous = SetTempState(dsCalcFields);
  TryFinally(
      [&] {
        int savedPos = pos_;
        // FillBuffer reads the row at pos_, so the cursor is moved just for that call and the
        // dataset stays where it was.
        pos_ = row;
        FillBuffer(TempBuffer());
        pos_ = savedPos;
        CalculateFields(TempBuffer());
        // Has to be read before RestoreState, while the fields still look at the temporary buffer.
        result = FieldValues(resultFields);
      },
      [&] { RestoreState(previous); });
  return result;
}

bool TMemDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  // Starts the search from the active record, as the cursor may have been left elsewhere by
  // fetching.
  UpdateCursorPos();
  CursorPosChanged();
  int n = table_->Count();
  // The loop steps before it tests, so a restart begins one place outside the table: from -1 to
  // row 0, or from n to row n - 1.
  if (restart) pos_ = goForward ? -1 : n;
  vanished_ = false;
  for (pos_ += goForward ? 1 : -1; pos_ >= 0 && pos_ < n; pos_ += goForward ? 1 : -1) {
    // Without a findCondition no row matches.
    if (findCondition && findCondition(*table_, static_cast<size_t>(pos_))) {
      Resync({rmExact, rmCenter});
      SetFound(true);
      break;
    }
  }
  // A miss leaves the cursor before the first row or after the last, depending on the direction.
  if (!Found()) pos_ = std::clamp(pos_, -1, n);
  if (Found()) DoAfterScroll();
  return Found();
}

// ---- BLOB streams ----------------------------------------------------------------------------

// A memo's text as a memory stream. A write stream takes a new memo handle at once (the buffer
// refers to it) and stores its text when it is destroyed.
class MemBlobStream : public TMemoryStream {
 public:
  MemBlobStream(TMemDataSet& dataSet, TField& field, TBlobStreamMode mode, char* slot)
      : dataSet_(dataSet), field_(field), mode_(mode), slot_(slot) {
    // A null memo has zeroed bytes and so handle 0, which reads as an empty stream.
    int32_t handle = ReadInt32(slot + 1);
    if (mode == bmRead) {
      const std::string& text = dataSet.table_->memos[static_cast<size_t>(handle)];
      WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
      SetPosition(0);
    } else {
      // The old text is not overwritten: the stored row keeps its former handle until the record
      // is posted, so dropping the edit leaves its memo intact. With 3 texts present, the new
      // handle is 3.
      dataSet.table_->memos.emplace_back();
      WriteInt32(slot + 1, static_cast<int32_t>(dataSet.table_->memos.size() - 1));
      slot[0] = 1;
    }
  }
  ~MemBlobStream() override {
    if (mode_ == bmRead) return;
    // The slot lies in the record buffer, so the stream must be destroyed before that buffer is
    // freed or reused.
    int32_t handle = ReadInt32(slot_ + 1);
    dataSet_.table_->memos[static_cast<size_t>(handle)] =
        std::string(Memory(), static_cast<size_t>(Size()));
    // An empty text counts as null.
    if (Size() == 0) slot_[0] = 0;
    // An exception leaving a destructor would end the program, so errors from the change event are
    // handled here.
    try {
      dataSet_.DataEvent(deFieldChange, &field_);
    } catch (...) {
      HandleCurrentException();
    }
  }

 private:
  TMemDataSet& dataSet_;
  TField& field_;
  TBlobStreamMode mode_;
  char* slot_;
};

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  char* row = RowBuffer();
  // There is no stream without a current row, or for a field that is not a table column.
  if (!row || field->FieldNo() <= 0) return nullptr;
  if (mode != bmRead && !IsEditMode(State())) DatabaseError(SNotEditing, this);
  char* slot = row + table_->SlotOffset(static_cast<size_t>(field->FieldNo() - 1));
  return std::make_unique<MemBlobStream>(*this, *field, mode, slot);
}

}  // namespace vorel::test
