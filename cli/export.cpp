// vorel export: the selected records as CSV (a header row of field names) or as a JSON array of
// objects, to standard output or a file.
#include "cli/csv.h"
#include "cli/output.h"
#include "cli/records.h"

namespace vorel::cli {
namespace {

// Writes the selected records to one output, either as CSV rows under a header row or as a JSON
// array with one object a record. The fields are chosen once, and their order fixes the order of
// names and values in every record. Each record is built in a reused line and written before the
// next is read, so the whole export is never held in memory.
struct ExportOptions {
  bool csv = false;
  bool json = false;
  std::string output;
};

// Dates and texts both become JSON strings; only Null, Number and Logical have JSON forms of their
// own.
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
  // Done before the output is set up, so a refusal comes before anything is written.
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
        // The first field opens the object and the closing brace follows after the loop:
        // {"name":"Ann","year":1999 and then }.
        line += (i ? "," : "{") + JsonString(names[i]) + ":" + JsonValue(value);
      }
    }
    if (format.json)
      line = (first ? "" : ",\n") + line + "}";
    else
      line += '\n';
    // The JSON separator is written in front of each record but the first, because the number of
    // selected records is not known ahead.
    first = false;
    out.Write(line);
  });
  // With no records the result is still a valid, empty array.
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
  command->add_option("-o,--output", format.output,
                      "Write to this file instead of standard output");
  // The exclusion rejects both flags together; this count also catches neither being given. The
  // check runs while the command line is parsed, before the table is opened.
  command->callback([&action, csv, json] {
    if (csv->count() + json->count() != 1)
      throw CLI::ValidationError("export", "give --csv or --json");
    action = [] { return RunExport(options, selection, format); };
  });
}

}  // namespace vorel::cli
