// vorel delete / recall: sets or clears the deletion flag of the records a condition selects,
// through a new file renamed over the table; vorel zap: removes every record the same way.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "cli/commands.h"
#include "cli/plugins.h"
#include "cli/records.h"
#include "cli/rewrite.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"
#include "tables/memo_format.h"

namespace vorel::cli {
namespace {

struct MarkOptions {
  TableOptions table;
  std::string forExpression;
};

std::set<int32_t> SelectedRecords(const OpenTable& table, const std::string& condition) {
  std::set<int32_t> records;
  Selection selection;
  selection.deleted = true;
  selection.forExpression = condition;
  ForEachRecord(table, selection, "", [&records] { records.insert(RecNo()); });
  return records;
}

int RunMark(const MarkOptions& options, bool deleting) {
  const char* command = deleting ? "delete" : "recall";
  OpenTable table(options.table, TableAccess::Exclusive);
  const bool indexed = IndexToRebuildAfter(table, deleting ? "deleting" : "recalling");
  const std::set<int32_t> selected = SelectedRecords(table, options.forExpression);
  const char flag = static_cast<char>(deleting ? DeletedFlag : ActiveFlag);
  int32_t n = 0, changed = 0;
  if (!selected.empty()) {
    RewriteTable(
        table, StoredHeader(table.File(), command),
        [&](std::string& record) {
          if (selected.count(++n) != 0 && record[0] != flag) {
            record[0] = flag;
            ++changed;
          }
          return true;
        },
        command);
  }
  table.Close();
  // Tags may hold a condition on DELETED(): the index follows the new flags.
  if (indexed && changed != 0) RebuildIndexAfterChange(options.table);
  std::printf("%s: %s %s\n", options.table.file.c_str(), Counted(changed, "record").c_str(),
              deleting ? "deleted" : "recalled");
  return ExitStatus::Success;
}

// Asks on a terminal; elsewhere --yes is the only answer.
bool Confirmed(const std::string& file, int32_t records, bool yes) {
  if (yes) return true;
  if (!::isatty(STDIN_FILENO))
    throw ToolError("zap removes every record; give --yes to confirm (input is not a terminal)");
  std::fprintf(stderr, "Remove all %d records of %s? [y/N] ", records, file.c_str());
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

// An empty memo file of the table's kind and block size, written beside the old one.
std::unique_ptr<NewFile> EmptyMemoFile(const OpenTable& table) {
  const std::string memo = table.MemoPath();
  const uint8_t type = MemoTypeOfVersion(table.File().header.Version());
  const std::vector<uint8_t> header =
      memo_format::NewHeader(type, MemoBlockSize(table.Area()), BaseName(memo));
  auto file = std::make_unique<NewFile>(std::filesystem::path(memo).parent_path().string(), "zap");
  file->Write(0, std::string(header.begin(), header.end()));
  return file;
}

}  // namespace

int RunZap(const TableOptions& options, bool yes) {
  OpenTable table(options, TableAccess::Exclusive);
  const bool indexed = IndexToRebuildAfter(table, "zapping");
  const int32_t records = table.File().recordCount;
  if (!Confirmed(options.file, records, yes)) {
    std::printf("%s: left as it was\n", options.file.c_str());
    return ExitStatus::Success;
  }
  // Both new files are written before either replaces its old one; the records that name memos
  // go first, then the memos.
  std::unique_ptr<NewFile> memo;
  if (table.File().hasMemo && MemoHooks.Present()) memo = EmptyMemoFile(table);
  RewriteTable(
      table, StoredHeader(table.File(), "zap"), [](const std::string&) { return false; }, "zap");
  if (memo) memo->Replace(table.MemoPath());
  table.Close();
  if (indexed) RebuildIndexAfterChange(options);
  std::printf("%s: %s removed\n", options.file.c_str(), Counted(records, "record").c_str());
  return ExitStatus::Success;
}

namespace {

void AddMarkCommand(CLI::App& app, CommandAction& action, bool deleting) {
  static MarkOptions deleteOptions, recallOptions;
  MarkOptions& options = deleting ? deleteOptions : recallOptions;
  CLI::App* command = app.add_subcommand(
      deleting ? "delete" : "recall",
      deleting ? "Mark records deleted (exclusive)" : "Undelete records (exclusive)");
  AddTableOptions(*command, options.table);
  command->add_option("--for", options.forExpression, "The records: a dBASE condition")->required();
  command->callback([&action, &options, deleting] {
    action = [&options, deleting] { return RunMark(options, deleting); };
  });
}

}  // namespace

void AddDeleteCommand(CLI::App& app, CommandAction& action) {
  AddMarkCommand(app, action, true);
}

void AddRecallCommand(CLI::App& app, CommandAction& action) {
  AddMarkCommand(app, action, false);
}

void AddZapCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  static bool yes = false;
  CLI::App* command = app.add_subcommand("zap", "Remove every record (exclusive)");
  AddTableOptions(*command, options);
  command->add_flag("--yes", yes, "Do not ask");
  command->callback([&action] { action = [] { return RunZap(options, yes); }; });
}

}  // namespace vorel::cli
