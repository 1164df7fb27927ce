// vorel pack: removes deleted records. The table is held exclusively while a new file is written
// beside it (same header, active records, end marker), made durable, and renamed over the old
// one; the old file is never truncated or erased first, so a failure leaves it as it was.
#include <cstdio>

#include "cli/commands.h"
#include "cli/plugins.h"
#include "cli/rewrite.h"
#include "cli/table.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

int32_t CountActive(OpenTable& table) {
  int32_t active = 0;
  for (int32_t n = 1; n <= table.File().recordCount; ++n) {
    GO(n);
    if (!table.Deleted()) ++active;
  }
  return active;
}

}  // namespace

int RunPack(const TableOptions& options) {
  OpenTable table(options, TableAccess::Exclusive);
  DbfFile& file = table.File();
  // The tags would keep the old record numbers: the index is rebuilt on the packed table.
  const bool indexed = IndexToRebuildAfter(table, "packing");
  DeletedRecordsShown shown(true);
  const int32_t total = file.recordCount;
  const int32_t active = CountActive(table);
  if (active == total) {
    std::printf("%s: no deleted records\n", options.file.c_str());
    return ExitStatus::Success;
  }
  RewriteTable(
      table, StoredHeader(file, "pack"),
      [](const std::string& record) { return record[0] != static_cast<char>(DeletedFlag); },
      "pack");
  table.Close();
  if (indexed) RebuildIndexAfterChange(options);
  std::printf("%s: %s kept, %d removed\n", options.file.c_str(), Counted(active, "record").c_str(),
              total - active);
  return ExitStatus::Success;
}

void AddPackCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  CLI::App* command = app.add_subcommand("pack", "Remove deleted records (exclusive)");
  AddTableOptions(*command, options);
  command->callback([&action] { action = [] { return RunPack(options); }; });
}

}  // namespace vorel::cli
