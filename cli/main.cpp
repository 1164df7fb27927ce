// The vorel tool: parses the command line, runs one command, and turns every failure into an
// exit status with its text on standard error. Engine errors arrive as EVorelError (the engine's
// halting default is switched off first).
#include <cstdio>
#include <string>

#include "cli/tool.h"
#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

void ShowToolFailure(const std::string& text) {
  ShowFailure("vorel: ", text);
}

int Run(int argc, char** argv) {
  CLI::App app{"Reads, checks and converts xBase (dBASE) tables.", "vorel"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("vorel ") + VOREL_VERSION);
  CommandAction action;
  AddInfoCommand(app, action);
  AddListCommand(app, action);
  AddExportCommand(app, action);
  AddImportCommand(app, action);
  AddIndexCommand(app, action);
  AddReindexCommand(app, action);
  AddCheckCommand(app, action);
  AddPackCommand(app, action);
  AddPackMemoCommand(app, action);
  AddShellCommand(app, action);
  AddCreateCommand(app, action);
  AddDeleteCommand(app, action);
  AddRecallCommand(app, action);
  AddZapCommand(app, action);
  AddCopyCommand(app, action);
  AddAppendCommand(app, action);
  AddAlterCommand(app, action);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? ExitStatus::Success : ExitStatus::Failure;
  }

  EngineScope engine;
  SetRaiseOnError(true);
  AnsiData = true;  // records keep the table's own bytes; the tool converts them to UTF-8
  CenturyOn = 1;    // dates in expressions and messages with four-digit years
  try {
    return action();
  } catch (const EVorelError& e) {
    ShowToolFailure(e.Message());
  } catch (const ToolError& e) {
    ShowToolFailure(e.what());
  } catch (const std::exception& e) {
    ShowToolFailure(e.what());
  }
  return ExitStatus::Failure;
}

}  // namespace
}  // namespace vorel::cli

int main(int argc, char** argv) {
  return vorel::cli::Run(argc, argv);
}
