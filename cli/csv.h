#pragma once
// Comma-separated values as RFC 4180 has them: a field is quoted when it holds a comma, a quote,
// a line end or a blank at either end; quotes inside are doubled. Rows end with LF on writing;
// LF and CR LF are both read.
#include <string>
#include <string_view>
#include <vector>

namespace vorel::cli {

std::string CsvField(std::string_view value);
// The same appended to out.
void AppendCsvField(std::string& out, std::string_view value);

class CsvReader {
 public:
  explicit CsvReader(std::string text);
  // The next row; false at the end of the text. ToolError for a quote left open.
  bool NextRow(std::vector<std::string>& row);
  // The line the last row started on, counting from 1.
  int Line() const { return rowLine_; }

 private:
  std::string text_;
  size_t at_ = 0;
  int line_ = 1;
  int rowLine_ = 0;
};

// JSON texts: a string with the escapes JSON requires, and a decimal number in JSON's form
// (".5" becomes 0.5, "-.5" -0.5, "7." 7, "007" 7).
std::string JsonString(std::string_view utf8);
std::string JsonNumber(std::string_view decimal);

// Bytes as base64 (RFC 4648, with padding), for memos that are not text.
std::string Base64(std::string_view bytes);

}  // namespace vorel::cli
