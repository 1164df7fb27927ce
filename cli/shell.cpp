// vorel shell: the line loop. On a terminal, libedit reads the lines (editing, history); from a
// pipe or file, plain lines. An error is shown and the next line runs; a script that had one
// exits with 2.
#include "cli/shell.h"

#include <editline/readline.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/tool.h"
#include "platform/terminal.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace vorel::cli {
namespace {

// The next line; false at the end of the input.
bool ReadLine(bool interactive, std::string& line) {
  if (!interactive) return static_cast<bool>(std::getline(std::cin, line));
  char* read = ::readline(". ");
  if (read == nullptr) return false;
  line = read;
  std::free(read);
  if (!line.empty()) ::add_history(line.c_str());
  return true;
}

void ShowError(const std::string& text) {
  ShowFailure("", text);
}

}  // namespace

bool ConfirmedOnTerminal(const std::string& question) {
  if (!platform::IsTerminal(platform::StandardStream::Input)) return true;
  std::fflush(stdout);
  char* read = ::readline(question.c_str());
  if (read == nullptr) return false;
  std::string answer = read;
  std::free(read);
  for (char& c : answer) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return answer == "Y" || answer == "YES";
}

int RunShell(const std::string& file, uint16_t fallbackPage) {
  const bool interactive = platform::IsTerminal(platform::StandardStream::Input);
  Shell shell(fallbackPage);
  bool failed = false;
  std::string line = file.empty() ? std::string() : "USE " + file;
  bool running = true;
  while (running && (!line.empty() || ReadLine(interactive, line))) {
    try {
      running = shell.Execute(line);
    } catch (const EVorelError& e) {
      ShowError(e.Message());
      failed = true;
    } catch (const ToolError& e) {
      ShowError(e.what());
      failed = true;
    }
    std::fflush(stdout);
    line.clear();
  }
  CloseAll();
  return failed && !interactive ? ExitStatus::Failure : ExitStatus::Success;
}

void AddShellCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  CLI::App* command = app.add_subcommand(
      "shell", "A dot prompt for dBASE commands; reads a script from standard input when piped");
  command->add_option("FILE", options.file, "A table to USE first");
  AddCodePageOption(*command, options);
  command->callback(
      [&action] { action = [] { return RunShell(options.file, options.codepage); }; });
}

}  // namespace vorel::cli
