// vorel pack-memo: rewrites a table's memo file with only the memos its records name, through
// the memo layer (a new file renamed over the old one; the table is held exclusively).
#include <cstdio>
#include <filesystem>

#include "cli/table.h"
#include "runtime/hooks.h"

namespace vorel::cli {
namespace {

uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

int RunPackMemo(const TableOptions& options) {
  if (!MemoHooks.Present() || !MemoHooks.PackMemofile)
    throw ToolError("pack-memo needs the memo layer, which this build does not have");
  OpenTable table(options, TableAccess::Exclusive);
  if (!table.File().hasMemo) throw ToolError(options.file + " has no memo fields");
  const std::string memo = table.MemoPath();
  const uint64_t before = SizeOf(memo);
  MemoHooks.PackMemofile();
  table.Close();
  std::printf("%s: memo file %llu bytes, now %llu\n", options.file.c_str(),
              static_cast<unsigned long long>(before),
              static_cast<unsigned long long>(SizeOf(memo)));
  return ExitStatus::Success;
}

}  // namespace

void AddPackMemoCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  CLI::App* command =
      app.add_subcommand("pack-memo", "Rewrite the memo file without unused blocks (exclusive)");
  AddTableOptions(*command, options);
  command->callback([&action] { action = [] { return RunPackMemo(options); }; });
}

}  // namespace vorel::cli
