/*
 * Keeps table rows in memory as fixed-size byte records, in which every column has a slot made of
 * a null flag byte and its native value. Adding a row encodes variants into these slots, and the
 * reading methods decode them at offsets computed by the same functions, so both sides must agree
 * on the layout. Memo and blob texts lie outside the record in a shared list, and the slot holds
 * their index. Rows are found by an id that stays the same when erasing other rows shifts their
 * positions.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/vcl/memory_dataset.h"
#include "tests/vcl/memory_internal.h"
#include "vcl/core/sysutils.h"

namespace vorel::test {

using namespace vcl;

namespace {

// Size of the value without its flag byte. A string needs one byte more than its column size for
// the terminator, and a memo or blob takes only the 4 bytes of its index.
int NativeSize(const MemColumn& c) {
  switch (c.type) {
    case ftString:
      return c.size + 1;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftMemo:
    case ftBlob:
      return 4;
    case ftFloat:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBoolean:
      return 2;
    case ftUnknown:
      return 0;
  }
  return 0;
}

}  // namespace

// ---- MemTable -----------------------------------------------------------------------------------

MemTable::MemTable(std::vector<MemColumn> cols) : columns(std::move(cols)) {}

// The extra byte is the null flag: 0 for null, 1 for a value. An integer slot therefore takes 5
// bytes.
int MemTable::SlotSize(size_t column) const {
  return 1 + NativeSize(columns[column]);
}

// Adds up the slots before the column, without padding. An integer followed by a string of size 10
// start at 0 and 5. Passing the column count gives the end of the last slot, here 17, which is how
// RecordSize uses it.
int MemTable::SlotOffset(size_t column) const {
  int offset = 0;
  for (size_t i = 0; i < column; ++i) offset += SlotSize(i);
  return offset;
}

int MemTable::RecordSize() const {
  return SlotOffset(columns.size());
}

int MemTable::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameText(columns[i].name, name)) return static_cast<int>(i);
  throw std::invalid_argument("no column " + name);
}

// The record starts zeroed, so nulls, empty variants and columns beyond the given values all read
// as null, while surplus values are ignored. The row is appended only after its last column is
// written; an exception before that adds no row but has used up the id.
int32_t MemTable::AddRow(const std::vector<Variant>& values) {
  Row row{nextId++, std::vector<char>(static_cast<size_t>(RecordSize()), '\0')};
  for (size_t c = 0; c < columns.size() && c < values.size(); ++c) {
    const Variant& v = values[c];
    if (v.IsEmpty() || v.IsNull()) continue;
    char* slot = row.data.data() + SlotOffset(c);
    slot[0] = 1;
    switch (columns[c].type) {
      case ftString: {
        // Longer text is cut to the column size in bytes. The slot has one byte more, still zero
        // from the initial fill, and Text relies on it as the terminator.
        std::string s = v.AsString().substr(0, static_cast<size_t>(columns[c].size));
        std::memcpy(slot + 1, s.data(), s.size());
        break;
      }
      case ftInteger:
        WriteInt32(slot + 1, v.AsInteger());
        break;
      case ftFloat: {
        double d = v.AsFloat();
        std::memcpy(slot + 1, &d, 8);
        break;
      }
      case ftBoolean:
        slot[1] = v.AsBoolean() ? 1 : 0;
        break;
      case ftDate:
        WriteInt32(slot + 1, DateTimeToTimeStamp(v.AsDateTime()).Date);
        break;
      case ftMemo:
      case ftBlob:
        // The text is appended first, so its index is the new size minus one: the first memo gets
        // 0.
        memos.push_back(v.AsString());
        WriteInt32(slot + 1, static_cast<int32_t>(memos.size() - 1));
        break;
      // Reached only with a value present; a null in a column of these types was skipped above.
      default:
        throw std::invalid_argument("column type not supported by the table");
    }
  }
  rows.push_back(std::move(row));
  return rows.back().id;
}

int MemTable::IndexOfId(int32_t id) const {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) return static_cast<int>(i);
  return -1;
}

// An unknown id is ignored. Rows behind the erased one move down, so positions obtained earlier no
// longer fit. The memo list is left alone, because removing a text would shift the indexes held by
// other rows.
void MemTable::EraseId(int32_t id) {
  int index = IndexOfId(id);
  if (index >= 0) rows.erase(rows.begin() + index);
}

std::string MemTable::Text(size_t row, const std::string& column) const {
  size_t c = static_cast<size_t>(ColumnIndex(column));
  const char* slot = rows[row].data.data() + SlotOffset(c);
  if (!slot[0]) return "<null>";
  switch (columns[c].type) {
    case ftString:
      return std::string(slot + 1);
    case ftInteger:
      return std::to_string(ReadInt32(slot + 1));
    case ftMemo:
    case ftBlob:
      return memos[static_cast<size_t>(ReadInt32(slot + 1))];
    default:
      return "?";
  }
}

// Reads the four bytes without looking at the null flag or the column type. A null integer stored
// by AddRow gives 0, and a memo column gives its index in the memo list.
int32_t MemTable::Integer(size_t row, const std::string& column) const {
  size_t c = static_cast<size_t>(ColumnIndex(column));
  return ReadInt32(rows[row].data.data() + SlotOffset(c) + 1);
}

}  // namespace vorel::test
