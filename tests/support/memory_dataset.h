#pragma once
// A small in-memory table and a buffer-based dataset over it, overriding the framework's record
// buffer hooks the way a table dataset does; the framework's and the grid's tests share it. Rows
// keep their values in the field classes' native forms; new rows always go to the end, as in a
// DBF table. The table can be changed behind the dataset's back (another program deleting a
// record), and it can begin with generated rows that are computed when read and never stored,
// so that a table of a million rows costs nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/db/db.h"

namespace vorel::test {

struct MemColumn {
  std::string name;
  vcl::TFieldType type;
  int size = 0;  // text length for ftString
};

struct MemTable {
  explicit MemTable(std::vector<MemColumn> columns);

  struct Row {
    int32_t id;
    std::vector<char> data;  // per column: has-value byte, then the native value
  };

  int SlotSize(size_t column) const;
  int SlotOffset(size_t column) const;
  int RecordSize() const;
  int ColumnIndex(const std::string& name) const;

  // Appends a row; values by column, an empty variant for null. Answers the row id.
  int32_t AddRow(const std::vector<vcl::Variant>& values);
  // Appends a row in the native form (RecordSize bytes). Answers the row id.
  int32_t AddRowData(const char* data);
  // The first `count` rows (ids 1..count) come from values(index) whenever they are read; they
  // cannot be changed or deleted. Stored rows follow them.
  void Generate(int count, std::function<std::vector<vcl::Variant>(int index)> values);

  // Rows by index over the whole table, generated ones first.
  int Count() const { return generated_ + static_cast<int>(rows.size()); }
  int32_t IdAt(int index) const;
  const char* DataAt(int index) const;  // valid until the next call
  void StoreAt(int index, const char* data);
  void EraseAt(int index);
  int IndexOfId(int32_t id) const;
  // Where a row with this id stands or would stand (ids grow along the table).
  int IndexForId(int32_t id) const;
  void EraseId(int32_t id);
  // Plain values of one column, for checks.
  std::string Text(size_t row, const std::string& column) const;
  int32_t Integer(size_t row, const std::string& column) const;

  std::vector<MemColumn> columns;
  std::vector<Row> rows;               // the stored rows, after the generated ones
  std::vector<std::string> memos{""};  // memo texts by handle; handle 0 is "no memo"
  int32_t nextId = 1;

 private:
  // Writes values in the native form; memo values go to `memos` (none for generated rows).
  void Encode(const std::vector<vcl::Variant>& values, char* data,
              std::vector<std::string>* memoTexts) const;
  Row& Stored(int index);

  int generated_ = 0;
  std::function<std::vector<vcl::Variant>(int)> generate_;
  mutable std::vector<char> generatedData_;
};

class TMemDataSet : public vcl::TDataSet {
 public:
  explicit TMemDataSet(vcl::TComponent* owner = nullptr, MemTable* table = nullptr);
  ~TMemDataSet() override;

  void SetTable(MemTable* table) { table_ = table; }
  void SetReadOnlyTable(bool readOnly) { readOnly_ = readOnly; }
  // The predicate FindFirst/FindNext/... look for.
  std::function<bool(const MemTable&, size_t row)> findCondition;
  // Fetch failures to simulate a damaged table: the next n fetches fail.
  int failFetches = 0;
  // Counts fetches through the record hook.
  int fetchCount = 0;
  // Messages of the exceptions handed to the exception hook.
  std::vector<std::string> handledErrors;

  bool GetFieldData(vcl::TField* field, void* buffer) override;
  void SetFieldData(vcl::TField* field, const void* buffer) override;
  int CompareBookmarks(const char* a, const char* b) override;
  bool BookmarkValid(const char* bookmark) override;
  bool Locate(const std::string& keyFields, const vcl::Variant& keyValues,
              vcl::TLocateOptions options) override;
  vcl::Variant Lookup(const std::string& keyFields, const vcl::Variant& keyValues,
                      const std::string& resultFields) override;
  std::unique_ptr<vcl::TStream> CreateBlobStream(vcl::TField* field,
                                                 vcl::TBlobStreamMode mode) override;
  void SetRecNo(int recNo) override;
  bool IsSequenced() override { return !Filtered(); }

  using vcl::TDataSet::ActiveBuffer;
  using vcl::TDataSet::ActiveRecord;
  using vcl::TDataSet::BufferRecordCount;
  using vcl::TDataSet::CalcFieldsSize;

 protected:
  char* AllocRecordBuffer() override;
  void FreeRecordBuffer(char*& buffer) override;
  vcl::TGetResult GetRecord(char* buffer, vcl::TGetMode mode, bool doCheck) override;
  uint16_t GetRecordSize() override;
  void GetBookmarkData(char* buffer, char* data) override;
  void SetBookmarkData(char* buffer, const char* data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(char* buffer) override;
  void SetBookmarkFlag(char* buffer, vcl::TBookmarkFlag flag) override;
  void InternalInitRecord(char* buffer) override;
  void ClearCalcFields(char* buffer) override;
  bool IsCursorOpen() override { return cursorOpen_; }
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(char* buffer) override;
  void InternalGotoBookmark(const char* bookmark) override;
  void InternalAddRecord(char* buffer, bool append) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalHandleException() override;
  bool FindRecord(bool restart, bool goForward) override;
  int GetRecNo() override;
  int GetRecordCount() override;
  bool GetCanModify() override { return !readOnly_; }

 private:
  friend class MemBlobStream;
  char* RowBuffer();
  int InfoOffset() const;
  void GotoId(int32_t id);
  void FillBuffer(char* buffer);
  int FindMatch(const std::string& keyFields, const vcl::Variant& keyValues,
                vcl::TLocateOptions options);

  MemTable* table_;
  std::vector<std::unique_ptr<char[]>> buffers_;
  bool cursorOpen_ = false;
  bool readOnly_ = false;
  int bufferSize_ = 0;
  // The cursor: a row index, -1 before the first and rows.size() after the last. When the row
  // it stood on vanished, it stands between rows: on the position of the next one.
  int pos_ = -1;
  bool vanished_ = false;
};

}  // namespace vorel::test
