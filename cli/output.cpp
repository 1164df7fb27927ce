// Buffered output and listings.
#include "cli/output.h"

#include "cli/tool.h"
#include "platform/terminal.h"

namespace vorel::cli {
namespace {

// Collects output in a buffer of 1 MiB and formats listing rows into it. RowWriter builds each
// line cell by cell and hands it to Output, which passes bytes to the stream when the next text
// would not fit and again in Finish. Finish has to be called once at the end: it writes the
// remainder and reports failures, while the destructor only closes an owned file.
constexpr size_t BufferSize = 1 << 20;

std::string EscapedForTabs(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\t':
        result += "\\t";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      // Escaping the backslash too keeps a value holding the two characters \t distinct from one
      // holding a real tab.
      case '\\':
        result += "\\\\";
        break;
      default:
        result += c;
    }
  }
  return result;
}

}  // namespace

Output::Output(const std::string& path) : path_(path) {
  if (path.empty() || path == "-") {
    file_ = stdout;
    terminal_ = platform::IsTerminal(platform::StandardStream::Output);
  } else {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) throw ToolError("cannot create " + path);
    owned_ = true;
  }
  buffer_.reserve(BufferSize);
}

Output::~Output() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

void Output::Write(std::string_view text) {
  // A text larger than the whole buffer is still appended in one piece; the string grows and is
  // written out by the next call that overflows or by Finish.
  if (buffer_.size() + text.size() > BufferSize) {
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }
  buffer_.append(text);
}

void Output::Finish() {
  std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
  buffer_.clear();
  // The stream's error flag is sticky, so ferror also catches a short write from an earlier Write,
  // whose result is not looked at there.
  bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0;
  if (owned_) {
    // fclose stands first so that the file is closed even after a failure; clearing file_ then
    // stops the destructor from closing it again.
    failed = std::fclose(file_) != 0 || failed;
    file_ = nullptr;
  }
  if (failed) throw ToolError("cannot write " + (owned_ ? path_ : std::string("the output")));
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character: "é" is C3 A9 and counts as 1.
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

RowWriter::RowWriter(Output& out, std::vector<Column> columns, bool aligned)
    : out_(out), columns_(std::move(columns)), aligned_(aligned) {
  std::vector<std::string> titles;
  for (Column& column : columns_) {
    column.width = std::max(column.width, Utf8Length(column.title));
    titles.push_back(column.title);
  }
  Row(titles);
}

void RowWriter::Cell(const Column& column, std::string_view value, bool last) {
  if (!aligned_) {
    line_ += EscapedForTabs(value);
    line_ += last ? '\n' : '\t';
    return;
  }
  const std::string shown = EscapedForTabs(value);
  const size_t length = Utf8Length(shown);
  // A value wider than its column is not cut; it pushes the rest of its row to the right.
  const size_t padding = length < column.width ? column.width - length : 0;
  if (column.rightAligned) line_.append(padding, ' ');
  line_ += shown;
  if (last) {
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    line_ += '\n';
    return;
  }
  if (!column.rightAligned) line_.append(padding, ' ');
  line_ += "  ";
}

// Missing values become empty cells, and values beyond the last column are ignored.
void RowWriter::Row(const std::vector<std::string>& values) {
  line_.clear();
  for (size_t i = 0; i < columns_.size(); ++i)
    Cell(columns_[i], i < values.size() ? values[i] : std::string(), i + 1 == columns_.size());
  out_.Write(line_);
}

}  // namespace vorel::cli
