// SQLite output of a table: the schema from the field types (C TEXT, N INTEGER or REAL, D an ISO
// date as TEXT, L INTEGER 0/1 or NULL, M TEXT) and the records through prepared statements.
#include "cli/sqlite.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "cli/output.h"
#include "cli/plugins.h"

namespace vorel::cli {
namespace {

std::string TableName(const std::string& file) {
  return std::filesystem::path(file).stem().string();
}

std::string SqlType(const FieldInfo& field) {
  switch (field.type) {
    case 'N':
      return field.decimals == 0 ? "INTEGER" : "REAL";
    case 'F':
      return "REAL";
    case 'L':
      return "INTEGER";
    default:  // C, D (ISO dates) and M
      return "TEXT";
  }
}

// The open database; closed (and the transaction rolled back) unless committed.
class Database {
 public:
  explicit Database(const std::string& path) {
    // One thread uses the connection: no mutex around each call.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      Fail("cannot open " + path);
  }
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string text = error != nullptr ? error : "";
      sqlite3_free(error);
      throw ToolError("SQLite: " + text);
    }
  }
  sqlite3* Handle() const { return db_; }
  [[noreturn]] void Fail(const std::string& context) const {
    throw ToolError("SQLite: " + context + ": " + sqlite3_errmsg(db_));
  }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Database& db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
      db.Fail(sql);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds a value as its field's column type wants it (1-based parameter); the value is read
  // when the row is inserted (Step), so it must stay unchanged until then.
  void Bind(int n, const FieldInfo& field, const FieldValue& value) {
    int result = SQLITE_OK;
    switch (value.kind) {
      case ValueKind::Null:
        result = sqlite3_bind_null(statement_, n);
        break;
      case ValueKind::Logical:
        result = sqlite3_bind_int(statement_, n, value.text == "T" ? 1 : 0);
        break;
      case ValueKind::Number:
        result = BindNumber(n, field, value.text);
        break;
      default:  // the value stays as it is until the row is inserted
        result = sqlite3_bind_text(statement_, n, value.text.data(),
                                   static_cast<int>(value.text.size()), SQLITE_STATIC);
    }
    if (result != SQLITE_OK) db_.Fail("bind");
  }
  void BindInt(int n, int value) {
    if (sqlite3_bind_int(statement_, n, value) != SQLITE_OK) db_.Fail("bind");
  }
  void Step() {
    if (sqlite3_step(statement_) != SQLITE_DONE) db_.Fail("insert");
    sqlite3_reset(statement_);
  }

 private:
  int BindNumber(int n, const FieldInfo& field, const std::string& text) {
    if (field.type == 'N' && field.decimals == 0) {
      int64_t integer = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
      if (error == std::errc{} && end == text.data() + text.size())
        return sqlite3_bind_int64(statement_, n, integer);
    }
    double real = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
    if (error == std::errc{} && end == text.data() + text.size())
      return sqlite3_bind_double(statement_, n, real);
    return sqlite3_bind_text(statement_, n, text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC);
  }

  Database& db_;
  sqlite3_stmt* statement_ = nullptr;
};

// The field a tag key names, alone or inside UPPER(); nullptr for any other key.
const FieldInfo* KeyField(const TableView& table, std::string key, bool* upper) {
  auto trim = [](std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  key = trim(key);
  std::string head = key.substr(0, 6);
  for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  *upper = head == "UPPER(" && key.back() == ')';
  if (*upper) key = trim(key.substr(6, key.size() - 7));
  const int n = table.FindField(key);
  return n == 0 ? nullptr : &table.Fields()[static_cast<size_t>(n - 1)];
}

void CreateIndexes(Database& db, const TableView& table, const std::string& name) {
  const IndexReport index = CheckProductionIndex();
  for (const IndexTag& tag : index.tags) {
    bool upper = false;
    const FieldInfo* field = KeyField(table, tag.key, &upper);
    if (field == nullptr || !tag.forCondition.empty()) {
      ShowFailure("vorel: ",
                  "tag " + DecodeText(tag.name) + " (" + DecodeText(tag.key) +
                      (tag.forCondition.empty() ? "" : " FOR " + DecodeText(tag.forCondition)) +
                      ") has no SQL index");
      continue;
    }
    const std::string column = SqlIdentifier(DecodeText(field->name));
    db.Execute("CREATE INDEX " + SqlIdentifier(name + "_" + DecodeText(tag.name)) + " ON " +
               SqlIdentifier(name) + " (" + (upper ? "upper(" + column + ")" : column) +
               (tag.descending ? " DESC" : "") + ")");
  }
}

}  // namespace

std::string SqlIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string CreateTableStatement(const std::vector<SelectedColumn>& columns,
                                 const std::string& name, bool deletedColumn) {
  std::string sql = "CREATE TABLE " + SqlIdentifier(name) + " (";
  std::vector<std::string> names;
  for (const SelectedColumn& column : columns) names.push_back(column.name);
  // SQLite takes column names without regard to the case of ASCII letters.
  names = DistinctNames(std::move(names), true);
  for (size_t i = 0; i < columns.size(); ++i)
    sql += (i ? ", " : "") + SqlIdentifier(names[i]) + " " + SqlType(columns[i].shape);
  if (deletedColumn) sql += ", \"_deleted\" INTEGER";
  return sql + ")";
}

int PrintCreateTable(const TableOptions& options) {
  OpenTable table(options, TableAccess::Read);
  Output out("");
  out.Write(
      CreateTableStatement(SelectedColumns(table, Selection{}), TableName(options.file), false) +
      ";\n");
  out.Finish();
  return ExitStatus::Success;
}

int ExportToSqlite(const TableOptions& options, const Selection& selection,
                   const std::string& database, const std::string& name) {
  OpenTable table(options, TableAccess::Read);
  const std::vector<SelectedColumn> fields = SelectedColumns(table, selection);
  RequireMemoLayerFor(fields);
  const std::string tableName = name.empty() ? TableName(options.file) : name;
  Database db(database);
  db.Execute("BEGIN");  // a failure rolls back when the database closes
  db.Execute(CreateTableStatement(fields, tableName, selection.deleted));
  std::string insert = "INSERT INTO " + SqlIdentifier(tableName) + " VALUES (";
  const size_t columns = fields.size() + (selection.deleted ? 1 : 0);
  for (size_t i = 0; i < columns; ++i) insert += i ? ", ?" : "?";
  Statement statement(db, insert + ")");
  int64_t rows = 0;
  std::vector<FieldValue> values(fields.size());  // one per column: bound until the row's insert
  ForEachRecord(table, selection, "export", [&] {
    for (size_t i = 0; i < fields.size(); ++i) {
      ColumnValueInto(table, fields[i], values[i]);
      statement.Bind(static_cast<int>(i + 1), fields[i].shape, values[i]);
    }
    if (selection.deleted) statement.BindInt(static_cast<int>(fields.size() + 1), table.Deleted());
    statement.Step();
    ++rows;
  });
  if (table.HasProductionIndex()) CreateIndexes(db, table, tableName);
  db.Execute("COMMIT");
  table.Close();
  std::fprintf(stderr, "%s: %s into table %s\n", database.c_str(), Counted(rows, "record").c_str(),
               tableName.c_str());
  return ExitStatus::Success;
}

}  // namespace vorel::cli
