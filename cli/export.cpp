// vorel export: the selected records as CSV (a header row of field names) or as a JSON array of
// objects, to standard output or a file.
#include "cli/csv.h"
#include "cli/output.h"
#include "cli/records.h"
#include "cli/sqlite.h"

namespace vorel::cli {
namespace {

struct ExportOptions {
  bool csv = false;
  bool json = false;
  std::string output;
  std::string sqlite, table;  // --sqlite OUT.db [--table NAME]
};

std::string JsonValue(const FieldValue& value) {
  switch (value.kind) {
    case ValueKind::Null:
      return "null";
    case ValueKind::Number:
      return JsonNumber(value.text);
    case ValueKind::Logical:
      return value.text == "T" ? "true" : "false";
    default:
      return JsonString(value.text);
  }
}

int RunExport(const TableOptions& options, const Selection& selection,
              const ExportOptions& format) {
  OpenTable table(options, TableAccess::Read);
  const std::vector<const FieldInfo*> fields = SelectedFields(table, selection);
  RequireMemoLayerFor(fields);
  Output out(format.output);
  std::vector<std::string> names;
  for (const FieldInfo* field : fields) names.push_back(DecodeText(field->name));
  std::string line;
  if (format.csv) {
    for (size_t i = 0; i < names.size(); ++i) line += (i ? "," : "") + CsvField(names[i]);
    out.Write(line + "\n");
  } else {
    out.Write("[\n");
  }
  bool first = true;
  ForEachRecord(table, selection, "export", [&] {
    line.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldValue value = CurrentValue(table, *fields[i]);
      if (format.csv) {
        if (i) line += ',';
        line += CsvField(value.text);
      } else {
        line += (i ? "," : "{") + JsonString(names[i]) + ":" + JsonValue(value);
      }
    }
    if (format.json)
      line = (first ? "" : ",\n") + line + "}";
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
  CLI::Option* csv = command->add_flag("--csv", format.csv, "Comma-separated values");
  CLI::Option* json = command->add_flag("--json", format.json, "A JSON array of objects");
  csv->excludes(json);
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
