// vorel index and vorel reindex: a tag added to the production index (built when missing), and
// every tag rebuilt. Both hold the table exclusively while they write the index file.
#include <cstdio>

#include "cli/commands.h"
#include "cli/plugins.h"
#include "cli/table.h"

namespace vorel::cli {
namespace {}  // namespace

int RunIndex(const IndexOptions& options) {
  OpenTable table(options.table, TableAccess::Exclusive);
  // A copy, because the name and the expressions are changed below while the parsed options stay
  // as given.
  IndexTag tag = options.tag;
  // Only a to z are raised, whatever the locale; other characters stay as they are.
  for (char& c : tag.name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  tag.key = EncodeText(tag.key, "--on");
  tag.forCondition = EncodeText(tag.forCondition, "--for");
  const size_t tags = AddProductionTag(tag, "index " + tag.name);
  table.Close();
  std::printf("%s: tag %s built, %zu tag%s in the index\n", options.table.file.c_str(),
              tag.name.c_str(), tags, tags == 1 ? "" : "s");
  return ExitStatus::Success;
}

namespace {

int RunReindex(const TableOptions& options) {
  OpenTable table(options, TableAccess::Exclusive);
  // Checked first, so a table without an index gets its own message instead of a failed rebuild.
  if (!table.HasProductionIndex()) throw ToolError(options.file + " has no production index");
  // A false answer means that nothing was rebuilt, so the command must not go on to the success
  // message.
  if (!RebuildProductionIndex("reindex")) RefuseWithoutIndexes("vorel reindex");
  table.Close();
  std::printf("%s: index rebuilt\n", options.file.c_str());
  return ExitStatus::Success;
}

}  // namespace

void AddIndexCommand(CLI::App& app, CommandAction& action) {
  // Static because the parser keeps references to its members and the action reads it after this
  // function has returned.
  static IndexOptions options;
  CLI::App* command = app.add_subcommand(
      "index", "Add a tag to the production index, building it when missing (exclusive)");
  AddTableOptions(*command, options.table);
  command->add_option("--tag", options.tag.name, "Tag name (up to 10 characters)")->required();
  command->add_option("--on", options.tag.key, "Key expression")->required();
  command->add_option("--for", options.tag.forCondition, "Only records for which this holds");
  command->add_flag("--descending", options.tag.descending, "Keys in descending order");
  command->add_flag("--unique", options.tag.unique, "One entry per key value");
  command->callback([&action] { action = [] { return RunIndex(options); }; });
}

void AddReindexCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  CLI::App* command =
      app.add_subcommand("reindex", "Rebuild every tag of the production index (exclusive)");
  AddTableOptions(*command, options);
  // The callback only stores the action; the inner function needs no capture because the options
  // are static.
  command->callback([&action] { action = [] { return RunReindex(options); }; });
}

}  // namespace vorel::cli
