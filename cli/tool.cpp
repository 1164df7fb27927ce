// What the commands share: options, and how a failure is shown.
#include "cli/tool.h"

#include <cstdio>

namespace vorel::cli {

void ShowFailure(std::string_view prefix, std::string text) {
  // Engine texts separate their lines with CR LF; a terminal and a log want LF.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.replace(at, 2, "\n");
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s%s\n", static_cast<int>(prefix.size()), prefix.data(), text.c_str());
}

std::string Counted(int64_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

std::vector<uint16_t> ReadablePages() {
  return {437, 620, 737, 850, 852,  857,  860,  861,  863,  865,  866,  874,  895,
          932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 65001};
}

void AddCodePageOption(CLI::App& command, TableOptions& options) {
  command
      .add_option("--codepage", options.codepage,
                  "Code page of the table's text when its language-driver byte names none "
                  "(65001: UTF-8)")
      ->check(CLI::IsMember(ReadablePages()))
      ->capture_default_str();
}

void AddTableOptions(CLI::App& command, TableOptions& options) {
  command.add_option("FILE", options.file, "The table (.dbf)")->required();
  AddCodePageOption(command, options);
}

}  // namespace vorel::cli
