#include "browse/command_line.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace browse {

namespace {

const char* const Usage =
    "Usage: vorel-browse [--read-only] [--codepage N] [TABLE]\n"
    "Browse and edit a dBASE table (DBF with its memo file and production index).\n"
    "Without TABLE a file dialog asks for one.\n"
    "\n"
    "  --read-only    open the table without changing it\n"
    "  --codepage N   the single-byte code page of a table whose header names none (else\n"
    "                 the OEM page)\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  BrowseOptions options;
  bool tableGiven = false, optionsEnded = false, pageNext = false;
  for (const std::string& argument : arguments) {
    if (pageNext) {
      pageNext = false;
      unsigned page = 0;
      const auto [end, error] =
          std::from_chars(argument.data(), argument.data() + argument.size(), page);
      if (error != std::errc{} || end != argument.data() + argument.size() || page == 0 ||
          page > 65535)
        return {std::nullopt, "vorel-browse: --codepage takes a code page number\n", 2};
      options.codePage = static_cast<uint16_t>(page);
    } else if (!optionsEnded && argument == "--codepage") {
      pageNext = true;
    } else if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      return {std::nullopt, Usage, 0};
    } else if (!optionsEnded && argument == "--version") {
      return {std::nullopt, std::string("vorel-browse ") + VOREL_VERSION + "\n", 0};
    } else if (!optionsEnded && argument == "--read-only") {
      options.readOnly = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      return {std::nullopt, "vorel-browse: unknown option " + argument + "\n" + Usage, 2};
    } else if (tableGiven) {
      return {std::nullopt, "vorel-browse: one table at a time\n" + std::string(Usage), 2};
    } else {
      options.table = argument;
      tableGiven = true;
    }
  }
  if (pageNext) return {std::nullopt, "vorel-browse: --codepage takes a code page number\n", 2};
  return {options, std::string(), 0};
}

// Qt ends the process when it cannot reach a display; the usual ways of giving one are tested
// first so that the user reads why instead. A local X display is reached through its socket.
std::string MissingDisplay() {
  const std::string missing =
      "vorel-browse: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n";
  if (Set("QT_QPA_PLATFORM") || Set("WAYLAND_DISPLAY")) return std::string();
  if (!Set("DISPLAY")) return missing;
  const std::string display = std::getenv("DISPLAY");
  if (display[0] != ':') return std::string();
  const std::string number = display.substr(1, display.find('.') - 1);
  if (std::filesystem::exists("/tmp/.X11-unix/X" + number)) return std::string();
  return "vorel-browse: no display at DISPLAY=" + display +
         " (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n";
}

}  // namespace browse
