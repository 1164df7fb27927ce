// vorel import --sqlite: a new table made from an SQLite table. Every row is read and every value
// checked first; the fields take their types from the values (integers N, other numbers N with
// the decimals they show, ISO dates D, 0/1 columns declared BOOLEAN L, text C as wide as its
// longest value, or M past 254 bytes), a _deleted column sets the deletion flag. Only then is the
// table created and filled through a new file; a failure leaves no table behind.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "cli/field_text.h"
#include "cli/rewrite.h"
#include "cli/sqlite.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

constexpr size_t LongestCharacterField = 254;

struct Column {
  std::string name, declared;
  bool integers = true, numbers = true, dates = true, logicals = true, any = false;
  size_t width = 0, decimals = 0, integerDigits = 0;
};

using Row = std::vector<std::optional<std::string>>;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool IsIsoDate(const std::string& s) {
  return s.size() == 10 && s[4] == '-' && s[7] == '-' &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

class Reader {
 public:
  explicit Reader(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      Fail("cannot open " + path);
  }
  ~Reader() {
    sqlite3_finalize(statement_);
    sqlite3_close_v2(db_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The columns and declared types, through the pragma's table function (the name is bound).
  std::vector<Column> Columns(const std::string& table) {
    Prepare("SELECT name, type FROM pragma_table_info(?)");
    sqlite3_bind_text(statement_, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<Column> columns;
    while (sqlite3_step(statement_) == SQLITE_ROW) columns.push_back({Text(0), Upper(Text(1))});
    if (columns.empty()) throw ToolError("SQLite: no table " + table);
    return columns;
  }
  std::vector<Row> Rows(const std::string& table, std::vector<Column>& columns) {
    Prepare("SELECT * FROM " + SqlIdentifier(table));
    std::vector<Row> rows;
    int result;
    while ((result = sqlite3_step(statement_)) == SQLITE_ROW) {
      Row row;
      for (size_t i = 0; i < columns.size(); ++i)
        row.push_back(Value(static_cast<int>(i), columns[i]));
      rows.push_back(std::move(row));
    }
    if (result != SQLITE_DONE) Fail("reading " + table);
    return rows;
  }

 private:
  void Prepare(const std::string& sql) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) Fail(sql);
  }
  std::string Text(int n) {
    const unsigned char* text = sqlite3_column_text(statement_, n);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
  }
  // The value as text, noting what it says about its column's type.
  std::optional<std::string> Value(int n, Column& column) {
    const int type = sqlite3_column_type(statement_, n);
    if (type == SQLITE_NULL) return std::nullopt;
    std::string text =
        type == SQLITE_BLOB
            ? std::string(static_cast<const char*>(sqlite3_column_blob(statement_, n)),
                          static_cast<size_t>(sqlite3_column_bytes(statement_, n)))
            : Text(n);
    column.any = true;
    column.integers = column.integers && type == SQLITE_INTEGER;
    column.logicals = column.logicals && type == SQLITE_INTEGER && (text == "0" || text == "1");
    const bool number = (type == SQLITE_INTEGER || type == SQLITE_FLOAT) &&
                        text.find_first_of("eE") == std::string::npos;
    column.numbers = column.numbers && number;
    column.dates = column.dates && type == SQLITE_TEXT && IsIsoDate(text);
    if (number) {
      const size_t dot = text.find('.');
      column.decimals =
          std::max(column.decimals, dot == std::string::npos ? 0 : text.size() - dot - 1);
      column.integerDigits =
          std::max(column.integerDigits, dot == std::string::npos ? text.size() : dot);
    }
    column.width = std::max(column.width, text.size());
    return text;
  }
  [[noreturn]] void Fail(const std::string& context) const {
    throw ToolError("SQLite: " + context + ": " + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

FieldInfo FieldFor(const Column& column, bool longText) {
  FieldInfo field;
  field.name = Upper(column.name);
  if (!column.any) {
    field.type = 'C';
    field.length = 1;
  } else if (column.logicals && column.declared.find("BOOL") != std::string::npos) {
    field.type = 'L';
    field.length = 1;
  } else if (column.integers) {
    field.type = 'N';
    field.length = static_cast<uint8_t>(std::min<size_t>(column.width, 20));
  } else if (column.numbers) {
    field.type = 'N';
    field.decimals = static_cast<uint8_t>(std::min<size_t>(column.decimals, 15));
    field.length =
        static_cast<uint8_t>(std::min<size_t>(column.integerDigits + 1 + field.decimals, 20));
  } else if (column.dates) {
    field.type = 'D';
    field.length = 8;
  } else if (longText) {
    field.type = 'M';
    field.length = 10;
  } else {
    field.type = 'C';
    field.length = static_cast<uint8_t>(std::max<size_t>(column.width, 1));
  }
  return field;
}

// A table created here that then failed is erased again, with its memo file.
struct CreatedFiles {
  std::string table, memo;
  bool keep = false;
  ~CreatedFiles() {
    if (keep) return;
    for (const std::string& name : {table, memo})
      if (!name.empty() && platform::FileExists(name)) platform::DeleteFile(name);
  }
};

}  // namespace

int ImportFromSqlite(const TableOptions& options, const std::string& database,
                     const std::string& tableName) {
  if (tableName.empty()) throw ToolError("--sqlite needs --table NAME");
  const std::string path = DefaultExtension(options.file, "DBF");
  if (platform::FileExists(path)) throw ToolError(path + " exists; --sqlite creates the table");
  Reader reader(database);
  std::vector<Column> columns = reader.Columns(tableName);
  const std::vector<Row> rows = reader.Rows(tableName, columns);
  // The page the new table's text is stored in.
  SelectTextCodePage(options.codepage);
  std::vector<FieldInfo> fields;
  int deletedColumn = -1;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == "_deleted") {
      deletedColumn = static_cast<int>(i);
      continue;
    }
    size_t longest = 0;
    for (const Row& row : rows)
      if (row[i]) longest = std::max(longest, EncodeText(*row[i], columns[i].name).size());
    columns[i].width = longest;  // in the table's code page
    fields.push_back(FieldFor(columns[i], longest > LongestCharacterField));
    CheckFieldName(fields.back().name, "column " + columns[i].name);
  }
  for (const FieldInfo& field : fields)
    if (field.type == 'M' && !MemoHooks.Present())
      throw ToolError("column " + field.name +
                      " needs a memo field, and the build has no memo layer");
  // Every value is converted before the table exists.
  std::vector<FieldInfo> placed = fields;
  uint16_t offset = 1;
  for (FieldInfo& field : placed) {
    field.offset = offset;
    offset = static_cast<uint16_t>(offset + field.length);
  }
  std::string records;
  std::vector<std::pair<size_t, std::string>> memos;  // record offset of the field, stored text
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string record(offset, ' ');
    size_t f = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (static_cast<int>(i) == deletedColumn) {
        if (rows[r][i] && *rows[r][i] != "0") record[0] = static_cast<char>(DeletedFlag);
        continue;
      }
      const FieldInfo& field = placed[f++];
      if (!rows[r][i]) continue;
      std::string text = *rows[r][i];
      if (field.type == 'L') text = text == "1" ? "T" : "F";
      try {
        if (field.type == 'M') {
          memos.push_back({records.size() + field.offset, EncodeText(text, field.name)});
        } else {
          record.replace(field.offset, field.length, StoredFormOf(field, text));
        }
      } catch (const ToolError& e) {
        throw ToolError("row " + std::to_string(r + 1) + ": " + e.what());
      }
    }
    records += record;
  }
  CreatedFiles created{path, ForceExtension(path, GetMemoExtension(DefaultMemoType))};
  CreateTableAt(path, fields, DefaultMemoType, LanguageDriverOf(options.codepage), "import");
  {
    OpenTable table(options, TableAccess::Exclusive);
    created.memo = table.MemoPath();
    for (const auto& [at, text] : memos) {
      const int32_t block = text.empty() ? 0 : MemoHooks.AddMemo(text);
      std::string digits = block > 0 ? std::to_string(block) : "";
      records.replace(at, 10, std::string(10 - digits.size(), ' ') + digits);
    }
    RewriteTable(
        table, StoredHeader(table.File(), "import"), [](const std::string&) { return true; },
        "import", records);
    table.Close();
  }
  created.keep = true;
  std::fprintf(stderr, "%s: %s from table %s\n", path.c_str(),
               Counted(static_cast<int64_t>(rows.size()), "row").c_str(), tableName.c_str());
  return ExitStatus::Success;
}

}  // namespace vorel::cli
