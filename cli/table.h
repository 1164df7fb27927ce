#pragma once
// The table a command works on: opened in work area 1 for reading or exclusively, with the code
// page its text is in, and the stored bytes of the current record's fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tool.h"
#include "tables/dbf4.h"

namespace vorel::cli {

// The header byte that names the code page of the table's text.
constexpr size_t LanguageDriverOffset = 29;

enum class TableAccess {
  Read,       // read-only; other programs may read, and write when they had it open first
  Exclusive,  // read-write, nobody else may open the table meanwhile
};

// A table open in a work area, as the commands read it: its fields' stored bytes in the record
// buffer and the code page of its text.
class TableView {
 public:
  TableView() = default;
  // Takes the code page from the table's language-driver byte, else fallback, and selects it.
  TableView(WorkArea& area, uint16_t fallbackPage);

  WorkArea& Area() const { return *area_; }
  DbfFile& File() const { return area_->file; }
  const std::vector<FieldInfo>& Fields() const { return area_->file.fields; }
  // The page the table's text is in, and whether its language-driver byte said so.
  uint16_t CodePage() const { return codePage_; }
  bool CodePageFromTable() const { return codePageFromTable_; }
  // Makes the table's page the one text is converted with (one page is in force at a time).
  void SelectCodePage() const;

  // Field 1..n of the table whose name matches ignoring case; ToolError when there is none.
  int FieldIndex(std::string_view name) const;
  // The same, 0 when there is none. A name the table has twice: the occurrence-th field of that
  // name (from 0), 0 past the last.
  int FindField(std::string_view name, size_t occurrence = 0) const;
  // The stored bytes of a field in the record buffer.
  std::string_view Stored(const FieldInfo& field) const {
    return {area_->file.recordBuffer + field.offset, field.length};
  }
  bool Deleted() const { return area_->file.recordBuffer[0] == DeletedFlag; }
  // The memo file's path as the directory spells it (as given when the file is missing).
  std::string MemoPath() const;
  // The header's production-index flag is set, or an index file named like the table lies beside
  // it (the engine does not always set the flag).
  bool HasProductionIndex() const;
  // The record count the header states (opening never lets the table reach past the file).
  uint32_t HeaderRecordCount() const;

 protected:
  WorkArea* area_ = nullptr;

 private:
  uint16_t codePage_ = 437;
  bool codePageFromTable_ = false;
};

// The table of a command, open in work area 1 (every other area closed first), or in another
// area beside it, until Close or the end of the scope.
class OpenTable : public TableView {
 public:
  OpenTable(const TableOptions& options, TableAccess access, uint8_t area = 1);
  ~OpenTable();
  OpenTable(const OpenTable&) = delete;
  OpenTable& operator=(const OpenTable&) = delete;

  // Closes the table and reports what closing reports (the header rewrite after changes).
  void Close();
  // Makes the table's work area the current one.
  void SelectArea() const { Select(areaNumber_); }

 private:
  uint8_t areaNumber_ = 1;
};

// Makes navigation show deleted records (or hide them) for its lifetime; the table's setting
// comes back unless the table was closed meanwhile.
class DeletedRecordsShown {
 public:
  explicit DeletedRecordsShown(bool shown) : previous_(SetIgnoreDel(!shown)) {}
  ~DeletedRecordsShown() {
    if (CurrentWorkArea() != nullptr) SetIgnoreDel(previous_);
  }
  DeletedRecordsShown(const DeletedRecordsShown&) = delete;
  DeletedRecordsShown& operator=(const DeletedRecordsShown&) = delete;

 private:
  bool previous_;
};

// Table text (bytes of the selected code page) to UTF-8, and back; Encode raises ToolError for
// a character the page lacks instead of storing a replacement.
std::string DecodeText(std::string_view stored);
// DecodeText into out (replacing what it held), keeping out's storage: for values converted
// record after record.
void DecodeTextInto(std::string_view stored, std::string& out);
std::string EncodeText(std::string_view utf8, std::string_view context);
// nullopt when some byte has no character in the page (the bytes are not text of it).
std::optional<std::string> DecodeTextStrictly(std::string_view stored);
// The page those convert with.
uint16_t TextCodePage();
// Makes page the one text is shown, read and stored in (as opening a table of that page does).
void SelectTextCodePage(uint16_t page);

}  // namespace vorel::cli
