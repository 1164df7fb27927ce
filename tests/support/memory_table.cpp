/*
 * Keeps rows as flat byte records, one slot per column, and converts Variants to and from that
 * form. Encode does the conversion both for AddRow, which stores the result, and for DataAt, which
 * rebuilds a generated row in one shared buffer at each read. Indexes below generated_ mean
 * generated rows; higher ones map to rows after subtracting generated_. AddRowData hands out
 * growing ids and never refills a gap, and the id lookups depend on that order.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/memory_dataset.h"
#include "tests/support/memory_internal.h"
#include "vcl/core/sysutils.h"

namespace vorel::test {

using namespace vcl;

namespace {

int NativeSize(const MemColumn& c) {
  switch (c.type) {
    case ftString:
      // One byte more than the text length, for the terminating zero that Text relies on.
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

int MemTable::SlotSize(size_t column) const {
  // The extra byte is the has-value flag in front of the value.
  return 1 + NativeSize(columns[column]);
}

// For an integer, a text of length 10 and a boolean the slots take 5, 12 and 3 bytes, so the
// offsets are 0, 5 and 17 and the record has 20 bytes.
int MemTable::SlotOffset(size_t column) const {
  int offset = 0;
  for (size_t i = 0; i < column; ++i) offset += SlotSize(i);
  return offset;
}

int MemTable::RecordSize() const {
  // The offset just past the last column is the total size.
  return SlotOffset(columns.size());
}

int MemTable::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameText(columns[i].name, name)) return static_cast<int>(i);
  throw std::invalid_argument("no column " + name);
}

void MemTable::Encode(const std::vector<Variant>& values, char* data,
                      std::vector<std::string>* memoTexts) const {
  // Zeroing first makes every column null until it is set, and also supplies the terminator after
  // each text.
  std::memset(data, 0, static_cast<size_t>(RecordSize()));
  // Missing values leave their columns null and surplus ones are ignored.
  for (size_t c = 0; c < columns.size() && c < values.size(); ++c) {
    const Variant& v = values[c];
    if (v.IsEmpty() || v.IsNull()) continue;
    char* slot = data + SlotOffset(c);
    slot[0] = 1;
    switch (columns[c].type) {
      case ftString: {
        // Longer text is cut to the column's length, which keeps the last byte of the slot zero.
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
        // Only the day count is kept; a time of day in the value is dropped.
        WriteInt32(slot + 1, DateTimeToTimeStamp(v.AsDateTime()).Date);
        break;
      case ftMemo:
      case ftBlob:
        // DataAt passes no memo list, since storing a text at every read would make the list grow
        // without end.
        if (!memoTexts) throw std::invalid_argument("generated rows hold no memos");
        memoTexts->push_back(v.AsString());
        WriteInt32(slot + 1, static_cast<int32_t>(memoTexts->size() - 1));
        break;
      default:
        throw std::invalid_argument("column type not supported by the table");
    }
  }
}

int32_t MemTable::AddRow(const std::vector<Variant>& values) {
  std::vector<char> data(static_cast<size_t>(RecordSize()));
  // Memo texts are added to memos here, and the row's bytes carry just their handles.
  Encode(values, data.data(), &memos);
  return AddRowData(data.data());
}

int32_t MemTable::AddRowData(const char* data) {
  // Ids 1 to generated_ belong to the generated rows. After Generate(1000, ...) the first stored
  // row gets 1001 and the next 1002.
  const int32_t id = std::max(nextId, generated_ + 1);
  nextId = id + 1;
  rows.push_back(Row{id, std::vector<char>(data, data + RecordSize())});
  return id;
}

void MemTable::Generate(int count, std::function<std::vector<Variant>(int index)> values) {
  // Stored rows already present would have ids that clash with the generated ones.
  if (!rows.empty()) throw std::logic_error("generated rows come before the stored ones");
  generated_ = count;
  generate_ = std::move(values);
}

int32_t MemTable::IdAt(int index) const {
  return index < generated_ ? index + 1 : rows.at(static_cast<size_t>(index - generated_)).id;
}

const char* MemTable::DataAt(int index) const {
  if (index >= generated_) return rows.at(static_cast<size_t>(index - generated_)).data.data();
  generatedData_.resize(static_cast<size_t>(RecordSize()));
  // The function is called again at each read, so it should answer the same values for the same
  // index.
  Encode(generate_(index), generatedData_.data(), nullptr);
  return generatedData_.data();
}

MemTable::Row& MemTable::Stored(int index) {
  // StoreAt and EraseAt both pass through here, which is what protects the generated rows; at()
  // rejects an index past the end.
  if (index < generated_) throw std::logic_error("generated rows are read-only");
  return rows.at(static_cast<size_t>(index - generated_));
}

void MemTable::StoreAt(int index, const char* data) {
  Row& row = Stored(index);
  std::memcpy(row.data.data(), data, row.data.size());
}

void MemTable::EraseAt(int index) {
  // Called only for its checks, so a bad index throws before the iterator is formed.
  Stored(index);
  rows.erase(rows.begin() + (index - generated_));
}

int MemTable::IndexOfId(int32_t id) const {
  // Generated ids follow directly from the index; stored ones are searched, as erasing leaves
  // gaps.
  if (id >= 1 && id <= generated_) return id - 1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) return generated_ + static_cast<int>(i);
  return -1;
}

// With 3 generated rows and stored ids 4 and 6, id 5 gives index 4, the row with id 6, and id 9
// gives 5, which is Count. Ids below 1 give 0.
int MemTable::IndexForId(int32_t id) const {
  if (id <= generated_) return std::max(id - 1, 0);
  auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.id >= id; });
  return generated_ + static_cast<int>(it - rows.begin());
}

void MemTable::EraseId(int32_t id) {
  int index = IndexOfId(id);
  // An id that is not in the table is ignored.
  if (index >= 0) EraseAt(index);
}

std::string MemTable::Text(size_t row, const std::string& column) const {
  size_t c = static_cast<size_t>(ColumnIndex(column));
  // The pointer may lead into the shared buffer, so it is used up before another row is read.
  const char* slot = DataAt(static_cast<int>(row)) + SlotOffset(c);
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

int32_t MemTable::Integer(size_t row, const std::string& column) const {
  size_t c = static_cast<size_t>(ColumnIndex(column));
  // The has-value byte is not looked at: a null written by Encode reads as 0.
  return ReadInt32(DataAt(static_cast<int>(row)) + SlotOffset(c) + 1);
}

}  // namespace vorel::test
