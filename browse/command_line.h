#pragma once
// vorel-browse's command line: [--read-only] [--codepage N] [TABLE], --help, --version; and
// whether a display is there to show the window on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace browse {

struct BrowseOptions {
  std::string table;  // empty: ask for one
  bool readOnly = false;
  uint16_t codePage = 0;  // the page of a table whose language-driver byte names none; 0: OEM
};

// What the command line asks for: the options, or a text to print and the exit status.
struct CommandLine {
  std::optional<BrowseOptions> options;
  std::string output;  // printed on standard output (status 0) or standard error
  int status = 0;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Why the window cannot be shown (no display and no offscreen platform), or empty.
std::string MissingDisplay();

}  // namespace browse
