// vorel list: records as a table on a terminal, tab-separated when piped.
#include "cli/output.h"
#include "cli/records.h"

namespace vorel::cli {
namespace {

size_t ShownWidth(const FieldInfo& field) {
  switch (field.type) {
    case 'D':
      return 10;
    case 'L':
      return 1;
    case 'M':
      return 10;
    default:
      return field.length;
  }
}

int RunList(const TableOptions& options, const Selection& selection) {
  OpenTable table(options, TableAccess::Read);
  const std::vector<const FieldInfo*> fields = SelectedFields(table, selection);
  Output out("");
  std::vector<Column> columns{{"#", 0, true}};
  if (selection.deleted) columns.push_back({"DEL", 0, false});
  for (const FieldInfo* field : fields)
    columns.push_back(
        {DecodeText(field->name), ShownWidth(*field), field->type == 'N' || field->type == 'F'});
  const std::string count = std::to_string(RecCount());
  columns[0].width = count.size();
  RowWriter rows(out, columns, out.IsTerminal());
  std::vector<std::string> values;
  // Rows on the terminal show the progress themselves.
  ForEachRecord(table, selection, out.IsTerminal() ? "" : "list", [&] {
    values.clear();
    values.push_back(std::to_string(RecNo()));
    if (selection.deleted) values.push_back(table.Deleted() ? "*" : "");
    for (const FieldInfo* field : fields) values.push_back(CurrentValue(table, *field).text);
    rows.Row(values);
  });
  out.Finish();
  table.Close();
  return ExitStatus::Success;
}

}  // namespace

void AddListCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  static Selection selection;
  CLI::App* command =
      app.add_subcommand("list", "Records, aligned on a terminal, else tab-separated");
  AddTableOptions(*command, options);
  AddSelectionOptions(*command, selection);
  command->callback([&action] { action = [] { return RunList(options, selection); }; });
}

}  // namespace vorel::cli
