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

namespace {

// The wide and fullwidth blocks of Unicode's East Asian Width property (Hangul, CJK, kana,
// fullwidth forms, the CJK extension planes).
bool IsWide(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> Wide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x20000, 0x3FFFD},
  };
  for (const auto& [first, last] : Wide)
    if (c >= first && c <= last) return true;
  return false;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 1;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    width += IsWide(c) ? 2 : 1;
    i += length;
  }
  return width;
}

RowWriter::RowWriter(Output& out, std::vector<Column> columns, bool aligned)
    : out_(out), columns_(std::move(columns)), aligned_(aligned) {
  std::vector<std::string> titles;
  for (Column& column : columns_) {
    column.width = std::max(column.width, DisplayWidth(column.title));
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
  const size_t length = DisplayWidth(shown);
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
