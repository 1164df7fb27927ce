// vorel list: records as a table on a terminal, tab-separated when piped; in table order or
// in a tag's order.
#include "cli/listing.h"
#include "cli/plugins.h"

namespace vorel::cli {
namespace {

int RunList(const TableOptions& options, const Selection& selection, const std::string& tag) {
  OpenTable table(options, TableAccess::Read);
  Output out("");
  AdviseRepairOfDamagedIndex(options.file, [&] {
    if (!tag.empty()) OrderByProductionTag(EncodeText(tag, "--tag"));
    RecordRows rows(table, SelectedFields(table, selection), selection.deleted, out);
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
  static std::string tag;
  CLI::App* command =
      app.add_subcommand("list", "Records, aligned on a terminal, else tab-separated");
  AddTableOptions(*command, options);
  AddSelectionOptions(*command, selection);
  command->add_option("--tag", tag, "Records in the order of this tag of the production index");
  command->callback([&action] { action = [] { return RunList(options, selection, tag); }; });
}

}  // namespace vorel::cli
