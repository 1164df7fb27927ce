#pragma once
// Where a command writes: standard output or a file given with -o, through one large buffer;
// rows of a listing, aligned for a person on a terminal and tab-separated for programs.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vorel::cli {

class Output {
 public:
  // "" or "-": standard output. A file is created (replaced) and ToolError names it on failure.
  explicit Output(const std::string& path);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text);
  // Flushes and closes; ToolError when a write failed (a full disk, a closed pipe).
  void Finish();
  bool IsTerminal() const { return terminal_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool terminal_ = false;
  std::string path_;
  std::string buffer_;
};

struct Column {
  std::string title;
  size_t width = 0;  // terminal columns (aligned form only)
  bool rightAligned = false;
};

// Writes rows either aligned under their titles (by terminal columns) or tab-separated,
// with tabs, line ends and backslashes of values escaped as \t, \n, \r and \\.
class RowWriter {
 public:
  RowWriter(Output& out, std::vector<Column> columns, bool aligned);
  void Row(const std::vector<std::string>& values);

 private:
  void Cell(const Column& column, std::string_view value, bool last);
  Output& out_;
  std::vector<Column> columns_;
  bool aligned_;
  std::string line_;
};

// The columns a UTF-8 text takes on a terminal: two for each wide (East Asian) character, one
// for every other.
size_t DisplayWidth(std::string_view text);

}  // namespace vorel::cli
