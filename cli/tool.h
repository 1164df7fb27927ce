#pragma once
// Shared pieces of the vorel tool: exit statuses, the error a command stops with, the options
// every table command takes, and the registration of the commands.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorel::cli {

namespace ExitStatus {
constexpr int Success = 0;
constexpr int Findings = 1;  // check found damage
constexpr int Failure = 2;   // bad usage, refused operation or an engine error
}  // namespace ExitStatus

// A failure of the tool itself (bad usage, a refused operation), shown as "vorel: " + text.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TableOptions {
  std::string file;
  // The table's code page when its language-driver byte names none.
  uint16_t codepage = 437;
};

// Writes a failure's text to standard error after what was written to standard output.
void ShowFailure(std::string_view prefix, std::string text);
// An engine text on one line of a listing: its line breaks become blanks.
std::string OneLine(std::string text);
// A count with its noun: "1 record", "2 records".
std::string Counted(int64_t n, std::string_view noun);

// The code pages the tool reads text in (65001: UTF-8).
std::vector<uint16_t> ReadablePages();
// Adds --codepage to a command.
void AddCodePageOption(CLI::App& command, TableOptions& options);
// Adds the FILE argument and --codepage to a command.
void AddTableOptions(CLI::App& command, TableOptions& options);

// A command's work, run after parsing; answers the exit status.
using CommandAction = std::function<int()>;

// Each command file adds its subcommand and sets the action that runs it.
void AddInfoCommand(CLI::App& app, CommandAction& action);
void AddListCommand(CLI::App& app, CommandAction& action);
void AddExportCommand(CLI::App& app, CommandAction& action);
void AddImportCommand(CLI::App& app, CommandAction& action);
void AddIndexCommand(CLI::App& app, CommandAction& action);
void AddReindexCommand(CLI::App& app, CommandAction& action);
void AddCheckCommand(CLI::App& app, CommandAction& action);
void AddPackCommand(CLI::App& app, CommandAction& action);
void AddPackMemoCommand(CLI::App& app, CommandAction& action);
void AddShellCommand(CLI::App& app, CommandAction& action);
void AddCreateCommand(CLI::App& app, CommandAction& action);
void AddDeleteCommand(CLI::App& app, CommandAction& action);
void AddRecallCommand(CLI::App& app, CommandAction& action);
void AddZapCommand(CLI::App& app, CommandAction& action);
void AddCopyCommand(CLI::App& app, CommandAction& action);
void AddAppendCommand(CLI::App& app, CommandAction& action);
void AddAlterCommand(CLI::App& app, CommandAction& action);

}  // namespace vorel::cli
