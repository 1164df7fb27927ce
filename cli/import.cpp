// vorel import: CSV rows (a header row of field names first) appended to a table, either a new
// one made from --fields definitions or an existing one. Every row is converted and checked
// before the first is written, so a bad row leaves the table as it was. Memo texts go into the
// memo file next, where nothing refers to them until their records are appended.
#include <charconv>
#include <fstream>
#include <sstream>

#include "cli/csv.h"
#include "cli/field_text.h"
#include "cli/plugins.h"
#include "cli/progress.h"
#include "cli/records.h"
#include "cli/sqlite.h"
#include "platform/file.h"
#include "platform/language_drivers.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

struct ImportOptions {
  std::string csv;
  std::string fields;  // "name, C, 20, 0; year, N, 4, 0"
};

std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    items.push_back(Trimmed(text.substr(start, end - start)));
    if (end == std::string_view::npos) return items;
    start = end + 1;
  }
}

uint8_t ByteItem(const std::string& item, const std::string& definition) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
  if (error != std::errc{} || end != item.data() + item.size() || value > 255)
    throw ToolError("--fields: \"" + definition + "\": length and decimals are numbers 0-255");
  return static_cast<uint8_t>(value);
}

// Field definitions "name, type, length, decimals" separated by semicolons; the engine checks
// types, lengths and names when it creates the table.
std::vector<FieldInfo> ParseDefinitions(const std::string& text) {
  std::vector<FieldInfo> definitions;
  for (const std::string& definition : Split(text, ';')) {
    if (definition.empty()) continue;
    const std::vector<std::string> items = Split(definition, ',');
    if (items.size() != 4 || items[1].size() != 1)
      throw ToolError("--fields: \"" + definition + "\" is not \"name, type, length, decimals\"");
    FieldInfo field;
    field.name = items[0];
    field.type = items[1][0];
    field.length = ByteItem(items[2], definition);
    field.decimals = ByteItem(items[3], definition);
    definitions.push_back(field);
  }
  if (definitions.empty()) throw ToolError("--fields: no field definitions");
  return definitions;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The table field of each CSV column. A name the table has twice (as an export of it writes it
// twice) pairs its columns with those fields in order.
std::vector<const FieldInfo*> ColumnFields(const OpenTable& table,
                                           const std::vector<std::string>& header) {
  std::vector<const FieldInfo*> columns;
  for (size_t c = 0; c < header.size(); ++c) {
    const FieldInfo& first = table.Fields()[static_cast<size_t>(table.FieldIndex(header[c]) - 1)];
    size_t earlier = 0;
    for (size_t i = 0; i < c; ++i) earlier += SameFieldName(header[i], header[c]);
    const int n = table.FindField(header[c], earlier);
    if (n == 0) throw ToolError("the CSV names field " + DecodeText(first.name) + " twice");
    columns.push_back(&table.Fields()[static_cast<size_t>(n - 1)]);
  }
  RequireMemoLayerFor(columns);
  return columns;
}

// The memo texts of the rows, in the table's code page: column and text, row after row.
using RowMemos = std::vector<std::vector<std::pair<size_t, std::string>>>;

// All rows in stored form, deletion flag first, one record after the other; memo fields are left
// blank and their texts kept in memos.
std::string StoredRecords(const OpenTable& table, CsvReader& reader,
                          const std::vector<const FieldInfo*>& columns, RowMemos& memos) {
  const uint16_t recordLength = table.File().recordLength;
  std::string records;
  std::vector<std::string> row;
  while (reader.NextRow(row)) {
    if (row.size() == 1 && row[0].empty()) continue;  // an empty line
    if (row.size() != columns.size())
      throw ToolError("line " + std::to_string(reader.Line()) + ": " + std::to_string(row.size()) +
                      " values for " + std::to_string(columns.size()) + " columns");
    std::string record(recordLength, ' ');
    memos.emplace_back();
    for (size_t i = 0; i < columns.size(); ++i) {
      try {
        if (columns[i]->type == 'M') {
          if (!row[i].empty()) memos.back().emplace_back(i, EncodeText(row[i], columns[i]->name));
          continue;
        }
        record.replace(columns[i]->offset, columns[i]->length, StoredFormOf(*columns[i], row[i]));
      } catch (const ToolError& e) {
        throw ToolError("line " + std::to_string(reader.Line()) + ": " + e.what());
      }
    }
    records += record;
  }
  return records;
}

// Writes each row's memo texts into the memo file and their block numbers into its record.
void StoreMemos(const OpenTable& table, const std::vector<const FieldInfo*>& columns,
                const RowMemos& memos, std::string& records) {
  const uint16_t recordLength = table.File().recordLength;
  for (size_t row = 0; row < memos.size(); ++row)
    for (const auto& [column, text] : memos[row]) {
      // The text whole, its line breaks and blanks at the end too.
      const int32_t block = AddMemoBytes(text).value_or(0);
      if (block == 0) RaiseLastError();
      const FieldInfo& field = *columns[column];
      records.replace(row * recordLength + field.offset, field.length,
                      StoredMemoBlock(field, block));
    }
}

void AppendRecords(OpenTable& table, const std::string& records) {
  DbfFile& file = table.File();
  const size_t count = records.size() / file.recordLength;
  Progress progress("import", static_cast<int64_t>(count));
  for (size_t n = 0; n < count; ++n) {
    records.copy(file.recordBuffer, file.recordLength, n * file.recordLength);
    AppendDbfRecord(file);
    progress.Update(static_cast<int64_t>(n + 1));
  }
}

// A table whose header names no code page gets the driver byte of the page its text was written
// in, so that the next reader (this tool, dbfread, dBASE) decodes it the same way.
void RecordCodePage(OpenTable& table) {
  DbfFile& file = table.File();
  if (table.CodePageFromTable() || file.family == DbfFamily::DBase2) return;
  const uint8_t driver = platform::LanguageDriverOfCodePage(table.CodePage());
  if (driver == 0) return;
  file.header.bytes[LanguageDriverOffset] = driver;
  if (const uint16_t code = file.WriteBytes(LanguageDriverOffset, &driver, 1))
    throw ToolError("cannot write the code page into " + file.path + " (error " +
                    std::to_string(code) + ")");
}

// A table created for an import that then failed is erased again, with its memo file.
class CreatedTable {
 public:
  ~CreatedTable() {
    if (path_.empty()) return;
    platform::DeleteFile(path_);
    const std::string memo = ForceExtension(path_, GetMemoExtension(DefaultMemoType));
    if (platform::FileExists(memo)) platform::DeleteFile(memo);
  }
  void Created(std::string path) { path_ = std::move(path); }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

int RunImport(const TableOptions& options, const ImportOptions& import) {
  const std::string path = DefaultExtension(options.file, "DBF");
  const bool exists = platform::FileExists(path);
  CreatedTable created;
  if (!import.fields.empty()) {
    if (exists)
      throw ToolError(options.file + " exists; leave out --fields to import into its fields");
    const std::vector<FieldInfo> definitions = ParseDefinitions(import.fields);
    DbfFile work;
    CreateDbf(work, options.file, definitions);
    created.Created(path);
  } else if (!exists) {
    throw ToolError(options.file + " does not exist; give --fields to create it");
  }
  CsvReader reader(ReadWholeFile(import.csv));
  OpenTable table(options, TableAccess::Exclusive);
  // Records are appended as stored forms, past the index layer: the index is rebuilt afterwards.
  const bool indexed = IndexToRebuildAfter(table, "importing");
  std::vector<std::string> header;
  if (!reader.NextRow(header)) throw ToolError(import.csv + " is empty");
  const std::vector<const FieldInfo*> columns = ColumnFields(table, header);
  RowMemos memos;
  std::string records = StoredRecords(table, reader, columns, memos);
  RecordCodePage(table);
  StoreMemos(table, columns, memos, records);
  AppendRecords(table, records);
  table.Close();
  if (indexed) RebuildIndexAfterChange(options);
  created.Keep();
  return ExitStatus::Success;
}

}  // namespace

void AddImportCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  static ImportOptions import;
  CLI::App* command = app.add_subcommand("import", "Append CSV rows to a table (UTF-8 text)");
  CLI::Option* csv =
      command->add_option("CSV", import.csv, "CSV file with a header row of field names")
          ->check(CLI::ExistingFile);
  static std::string sqlite, table;
  CLI::Option* fromSqlite =
      command->add_option("--sqlite", sqlite, "Create the table from a table of this SQLite file")
          ->excludes(csv);
  command->add_option("--table", table, "The SQLite table");
  command->add_option("--into", options.file, "The table")->required();
  command->add_option("--fields", import.fields,
                      "Create the table: \"name, C, 20, 0; year, N, 4, 0; ...\"");
  AddCodePageOption(*command, options);
  command->callback([&action, csv, fromSqlite] {
    if (csv->count() + fromSqlite->count() != 1)
      throw CLI::ValidationError("import", "give a CSV file or --sqlite IN.db");
    action = [fromSqlite] {
      return fromSqlite->count() ? ImportFromSqlite(options, sqlite, table)
                                 : RunImport(options, import);
    };
  });
}

}  // namespace vorel::cli
