// vorel list: records as a table on a terminal, tab-separated when piped; in table order or
// in a tag's order.
#include "cli/listing.h"
#include "cli/plugins.h"

namespace vorel::cli {
namespace {

int RunList(const TableOptions& options, const Selection& selection) {
  OpenTable table(options, TableAccess::Read);
  Output out("");
  AdviseRepairOfDamagedIndex(options.file, [&] {
    RecordRows rows(table, SelectedColumns(table, selection), selection.deleted, out);
    // Rows on the terminal show the progress themselves.
    ForEachRecord(table, selection, out.IsTerminal() ? "" : "list", [&] { rows.Add(); });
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
  AddQueryOptions(*command, selection);
  command->callback([&action] { action = [] { return RunList(options, selection); }; });
}

}  // namespace vorel::cli
