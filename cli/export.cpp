// vorel export: the selected records as CSV (a header row of field names) or as a JSON array of
// objects, to standard output or a file.
#include <algorithm>

#include "cli/columns.h"
#include "cli/csv.h"
#include "cli/output.h"
#include "cli/sqlite.h"

namespace vorel::cli {
namespace {

struct ExportOptions {
  bool csv = false;
  bool json = false;
  bool binaryMemos = false;  // CSV: memos that are not text as base64
  std::string output;
  std::string sqlite, table;  // --sqlite OUT.db [--table NAME]
};

// The column of deleted flags that --deleted adds after the fields.
constexpr const char* DeletedColumn = "_deleted";

std::string JsonValue(const FieldValue& value) {
  switch (value.kind) {
    case ValueKind::Null:
      return "null";
    case ValueKind::Number:
      return JsonNumber(value.text);
    case ValueKind::Logical:
      return value.text == "T" ? "true" : "false";
    case ValueKind::Binary:
      return "{\"type\":" + std::to_string(value.memoType) +
             ",\"base64\":" + JsonString(Base64(value.text)) + "}";
    default:
      return JsonString(value.text);
  }
}

void AppendCsvValue(std::string& line, const FieldValue& value, const std::string& name,
                    const ExportOptions& format) {
  if (value.kind != ValueKind::Binary) return AppendCsvField(line, value.text);
  if (!format.binaryMemos)
    throw ToolError("record " + std::to_string(RecNo()) + ": memo field " + name +
                    " is not text (block type " + std::to_string(value.memoType) + ", " +
                    std::to_string(value.text.size()) +
                    " bytes); give --binary-memos to export such memos as base64, or leave " +
                    "the field out with --fields");
  AppendCsvField(line, Base64(value.text));
}

int RunExport(const TableOptions& options, const Selection& selection,
              const ExportOptions& format) {
  OpenTable table(options, TableAccess::Read);
  const std::vector<SelectedColumn> fields = SelectedColumns(table, selection);
  RequireMemoLayerFor(fields);
  Output out(format.output);
  std::vector<std::string> names;
  for (const SelectedColumn& column : fields) names.push_back(column.name);
  if (format.json) names = DistinctNames(std::move(names));
  std::string line;
  if (format.csv) {
    for (size_t i = 0; i < names.size(); ++i) line += (i ? "," : "") + CsvField(names[i]);
    if (selection.deleted) line += std::string(names.empty() ? "" : ",") + DeletedColumn;
    out.Write(line + "\n");
  } else {
    out.Write("[\n");
  }
  bool first = true;
  FieldValue value;  // its storage serves every value
  ForEachRecord(table, selection, "export", [&] {
    line.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
      ColumnValueInto(table, fields[i], value);
      if (format.csv) {
        if (i != 0) line += ',';
        AppendCsvValue(line, value, names[i], format);
      } else {
        line += (i ? "," : "{") + JsonString(names[i]) + ":" + JsonValue(value);
      }
    }
    if (selection.deleted) {
      const bool deleted = table.Deleted();
      if (format.csv)
        line += std::string(fields.empty() ? "" : ",") + (deleted ? "T" : "F");
      else
        line += std::string(fields.empty() ? "{" : ",") + "\"" + DeletedColumn +
                "\":" + (deleted ? "true" : "false");
    }
    if (format.json)
      line = (first ? "" : ",\n") + (line.empty() ? "{" : line) + "}";
    else
      line += '\n';
    first = false;
    out.Write(line);
  });
  if (format.json) out.Write(first ? "]\n" : "\n]\n");
  out.Finish();
  table.Close();
  return ExitStatus::Success;
}

}  // namespace

void AddExportCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  static Selection selection;
  static ExportOptions format;
  CLI::App* command = app.add_subcommand("export", "Records as CSV or JSON (UTF-8)");
  AddTableOptions(*command, options);
  AddSelectionOptions(*command, selection);
  AddQueryOptions(*command, selection);
  CLI::Option* csv = command->add_flag("--csv", format.csv, "Comma-separated values");
  CLI::Option* json = command->add_flag("--json", format.json, "A JSON array of objects");
  csv->excludes(json);
  command->add_flag("--binary-memos", format.binaryMemos,
                    "CSV: write memos that are not text (FPT pictures and objects, bytes outside "
                    "the code page) as base64; without it such a memo stops the export. JSON "
                    "always gives them as {\"type\": n, \"base64\": ...}");
  CLI::Option* sqlite =
      command->add_option("--sqlite", format.sqlite, "Into a table of this SQLite database");
  command->add_option("--table", format.table, "The SQLite table (default: the file's name)");
  command->add_option("-o,--output", format.output,
                      "Write to this file instead of standard output");
  command->callback([&action, csv, json, sqlite] {
    if (csv->count() + json->count() + sqlite->count() != 1)
      throw CLI::ValidationError("export", "give --csv or --json, or --sqlite OUT.db");
    if (sqlite->count() != 0) {
      action = [] { return ExportToSqlite(options, selection, format.sqlite, format.table); };
      return;
    }
    action = [] { return RunExport(options, selection, format); };
  });
}

}  // namespace vorel::cli
