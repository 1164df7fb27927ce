/*
 * Serves an in-memory list of movies to the dataset framework through flat 32-byte record buffers.
 * The hooks share one cursor, pos_: first, last and bookmark moves place it, GetRecord steps it
 * and packs the row found there into a buffer. Field reads and writes then work on the active
 * buffer alone, and posting unpacks that buffer into a row of the table. A record's id doubles as
 * its bookmark, so a row is found again even after others were erased and indexes have shifted.
 */
#include "tests/forms/grid_dataset.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vorel::test {

namespace {

// Record buffer: id (4), bookmark flag (1), title present (1), title (21), year present (1),
// year (4).
constexpr int IdAt = 0, FlagAt = 4, TitleSetAt = 5, TitleAt = 6, TitleSize = 21,
              YearSetAt = TitleAt + TitleSize, YearAt = YearSetAt + 1, BufferSize = YearAt + 4;

// Copies the bytes instead of casting the pointer, so the offset needs no alignment.
int32_t ReadInt(const char* at) {
  int32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void WriteInt(char* at, int32_t value) {
  std::memcpy(at, &value, 4);
}

}  // namespace

// Returned by value, since a generated row is stored nowhere. Index 5 gives id 6, "Movie 5", 1905.
// Past the generated rows, at() throws for an index out of range.
MovieTable::Row MovieTable::Get(int index) const {
  if (index < generated) return {index + 1, "Movie " + std::to_string(index), 1900 + index % 100};
  return rows.at(static_cast<size_t>(index - generated));
}

void MovieTable::Put(int index, const Row& row) {
  if (index < generated) throw std::logic_error("generated rows are read-only");
  rows.at(static_cast<size_t>(index - generated)) = row;
}

// Replaces whatever id the caller set. The maximum keeps new ids clear of the generated ones: with
// 3 generated rows the first appended row gets 4, the next 5. Since nextId only grows here, the id
// of an erased row is not handed out again.
void MovieTable::Append(Row row) {
  row.id = std::max(nextId, generated + 1);
  nextId = row.id + 1;
  rows.push_back(std::move(row));
}

void MovieTable::Erase(int index) {
  if (index < generated) throw std::logic_error("generated rows are read-only");
  rows.erase(rows.begin() + (index - generated));
}

// Generated ids are turned into an index by arithmetic; the stored rows are searched one by one.
// -1 means no such row.
int MovieTable::IndexOfId(int32_t id) const {
  if (id >= 1 && id <= generated) return id - 1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) return generated + static_cast<int>(i);
  return -1;
}

TMovieDataSet::TMovieDataSet(vcl::TComponent* owner, MovieTable& table)
    : TDataSet(owner), table_(table) {}

// Closing has to happen here: once this destructor has finished, virtual calls from the base no
// longer reach the overrides of this class.
TMovieDataSet::~TMovieDataSet() {
  Destroying();
  Close();
}

char* TMovieDataSet::AllocRecordBuffer() {
  return new char[BufferSize]();
}

void TMovieDataSet::FreeRecordBuffer(char*& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

uint16_t TMovieDataSet::GetRecordSize() {
  return BufferSize;
}

void TMovieDataSet::Fill(char* buffer, int index) {
  const MovieTable::Row row = table_.Get(index);
  std::memset(buffer, 0, BufferSize);
  WriteInt(buffer + IdAt, row.id);
  buffer[FlagAt] = vcl::bfCurrent;
  buffer[TitleSetAt] = !row.title.empty();
  // At most 20 bytes are copied into a field of 21 that was just zeroed, so the title stays
  // terminated.
  std::memcpy(buffer + TitleAt, row.title.data(), std::min<size_t>(row.title.size(), 20));
  buffer[YearSetAt] = 1;
  WriteInt(buffer + YearAt, row.year);
}

MovieTable::Row TMovieDataSet::FromBuffer(const char* buffer) const {
  MovieTable::Row row;
  row.id = ReadInt(buffer + IdAt);
  row.title = std::string(buffer + TitleAt, strnlen(buffer + TitleAt, TitleSize - 1));
  row.year = buffer[YearSetAt] ? ReadInt(buffer + YearAt) : 0;
  return row;
}

// The cursor may rest one step outside the rows at either end. With 3 rows, gmNext from 2 goes to
// 3 and reports grEOF, and a following gmPrior returns to 2. The buffer is left untouched at
// either end, but the call still counts as a fetch.
vcl::TGetResult TMovieDataSet::GetRecord(char* buffer, vcl::TGetMode mode, bool) {
  ++fetches;
  const int count = table_.Count();
  switch (mode) {
    case vcl::gmNext:
      pos_ = std::min(pos_ + 1, count);
      break;
    case vcl::gmPrior:
      pos_ = std::max(pos_ - 1, -1);
      break;
    case vcl::gmCurrent:
      break;
  }
  if (pos_ < 0) return vcl::grBOF;
  if (pos_ >= count) return vcl::grEOF;
  Fill(buffer, pos_);
  return vcl::grOK;
}

void TMovieDataSet::GetBookmarkData(char* buffer, char* data) {
  std::memcpy(data, buffer + IdAt, 4);
}

void TMovieDataSet::SetBookmarkData(char* buffer, const char* data) {
  std::memcpy(buffer + IdAt, data, 4);
}

vcl::TBookmarkFlag TMovieDataSet::GetBookmarkFlag(char* buffer) {
  return static_cast<vcl::TBookmarkFlag>(buffer[FlagAt]);
}

void TMovieDataSet::SetBookmarkFlag(char* buffer, vcl::TBookmarkFlag flag) {
  buffer[FlagAt] = static_cast<char>(flag);
}

void TMovieDataSet::InternalInitRecord(char* buffer) {
  std::memset(buffer, 0, BufferSize);
}

void TMovieDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  FieldDefs().Add("title", vcl::ftString, 20);
  FieldDefs().Add("year", vcl::ftInteger);
}

// The order matters: fields are created from the definitions and bound once they exist. The cursor
// starts before the first row, so the first gmNext lands on row 0.
void TMovieDataSet::InternalOpen() {
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(4);
  pos_ = -1;
  open_ = true;
}

void TMovieDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
}

// Works because the id at IdAt has the same four bytes as a bookmark.
void TMovieDataSet::InternalSetToRecord(char* buffer) {
  InternalGotoBookmark(buffer + IdAt);
}

// An id that no longer exists leaves the cursor where it was.
void TMovieDataSet::InternalGotoBookmark(const char* bookmark) {
  const int index = table_.IndexOfId(ReadInt(bookmark));
  if (index >= 0) pos_ = index;
}

void TMovieDataSet::InternalAddRecord(char* buffer, bool) {
  table_.Append(FromBuffer(buffer));
  pos_ = table_.Count() - 1;
  // The table has just assigned the id; without writing it back, the buffer's bookmark would not
  // find the new row.
  WriteInt(buffer + IdAt, table_.Get(pos_).id);
}

void TMovieDataSet::InternalPost() {
  TDataSet::InternalPost();
  if (State() == vcl::dsEdit) {
    table_.Put(pos_, FromBuffer(ActiveBuffer()));
  } else {
    InternalAddRecord(ActiveBuffer(), true);
  }
}

// The cursor stays, so it now points at the row that followed, or at Count() if the last one was
// erased.
void TMovieDataSet::InternalDelete() {
  table_.Erase(pos_);
}

// Record numbers start at 1. A freshly initialised record has id 0, which matches no row, and so
// gives -1.
int TMovieDataSet::GetRecNo() {
  const int index = table_.IndexOfId(ReadInt(ActiveBuffer() + IdAt));
  return index < 0 ? -1 : index + 1;
}

void TMovieDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  // The inner maximum keeps the upper bound at 1 for an empty table, since clamp requires low <=
  // high. With 5 rows, 9 becomes 5 and the cursor 4.
  recNo = std::clamp(recNo, 1, std::max(table_.Count(), 1));
  if (table_.Count() == 0 || recNo == RecNo()) return;
  DoBeforeScroll();
  pos_ = recNo - 1;
  Resync({vcl::rmCenter});
  DoAfterScroll();
}

// False means the field is null. A null buffer asks only whether there is a value.
bool TMovieDataSet::GetFieldData(vcl::TField* field, void* buffer) {
  const char* record = ActiveBuffer();
  if (!record) return false;
  if (field->FieldName() == "title") {
    if (!record[TitleSetAt]) return false;
    if (buffer) std::memcpy(buffer, record + TitleAt, TitleSize);
    return true;
  }
  if (!record[YearSetAt]) return false;
  if (buffer) std::memcpy(buffer, record + YearAt, 4);
  return true;
}

void TMovieDataSet::SetFieldData(vcl::TField* field, const void* buffer) {
  char* record = ActiveBuffer();
  if (field->FieldName() == "title") {
    record[TitleSetAt] = buffer != nullptr;
    // Cleared first, so a shorter title leaves no rest of the longer one behind.
    std::memset(record + TitleAt, 0, TitleSize);
    if (buffer)
      std::memcpy(record + TitleAt, buffer, strnlen(static_cast<const char*>(buffer), 20));
  } else {
    record[YearSetAt] = buffer != nullptr;
    if (buffer) std::memcpy(record + YearAt, buffer, 4);
  }
  DataEvent(vcl::deFieldChange, field);
}

}  // namespace vorel::test
