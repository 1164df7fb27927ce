// Options shared by the table commands.
#include "cli/tool.h"

namespace vorel::cli {

// Binds the FILE argument and --codepage to the caller's TableOptions by reference, so that object
// must outlive parsing; a code page outside the listed five is a parse error.
void AddCodePageOption(CLI::App& command, TableOptions& options) {
  command
      .add_option("--codepage", options.codepage,
                  "Code page of the table's text when its language-driver byte names none")
      ->check(CLI::IsMember({437, 850, 866, 1251, 1252}))
      ->capture_default_str();
}

void AddTableOptions(CLI::App& command, TableOptions& options) {
  command.add_option("FILE", options.file, "The table (.dbf)")->required();
  AddCodePageOption(command, options);
}

}  // namespace vorel::cli
