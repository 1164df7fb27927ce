// CSV fields and rows, JSON strings and numbers, base64.
#include "cli/csv.h"

#include <algorithm>
#include <cstdint>

#include "cli/tool.h"

namespace vorel::cli {

std::string CsvField(std::string_view value) {
  std::string field;
  AppendCsvField(field, value);
  return field;
}

void AppendCsvField(std::string& out, std::string_view value) {
  bool quoted = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  for (const char c : value) quoted = quoted || c == ',' || c == '"' || c == '\r' || c == '\n';
  if (!quoted) {
    out.append(value);
    return;
  }
  out += '"';
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

CsvReader::CsvReader(std::string text) : text_(std::move(text)) {
  if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;  // a byte-order mark some programs write
}

bool CsvReader::NextRow(std::vector<std::string>& row) {
  row.clear();
  if (at_ >= text_.size()) return false;
  // Kept before scanning, since a quoted field may run over several lines and messages should name
  // the row's start.
  rowLine_ = line_;
  std::string field;
  bool inQuotes = false;
  while (at_ < text_.size()) {
    const char c = text_[at_++];
    if (inQuotes) {
      // Inside quotes a doubled quote stands for one and does not end the field: "a ""b""" reads
      // as a "b".
      if (c == '"' && at_ < text_.size() && text_[at_] == '"') {
        field += '"';
        ++at_;
      } else if (c == '"') {
        inQuotes = false;
      } else {
        if (c == '\n') ++line_;
        field += c;
      }
    } else if (c == '"') {
      inQuotes = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // CR LF is taken as one line end; otherwise an empty row would follow each row.
      if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
      ++line_;
      break;
    } else {
      field += c;
    }
  }
  if (inQuotes) throw ToolError("line " + std::to_string(rowLine_) + ": a quote is not closed");
  // The last field has no comma after it, so it is added here. An empty line therefore gives one
  // empty field, not an empty row.
  row.push_back(std::move(field));
  return true;
}

std::string JsonString(std::string_view utf8) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string result = "\"";
  for (char c : utf8) {
    // Unsigned, so that UTF-8 bytes from 0x80 up pass through unescaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      result += '\\';
      result += c;
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\t') {
      result += "\\t";
    } else if (byte < 0x20) {
      result += "\\u00";
      result += Hex[byte >> 4];
      result += Hex[byte & 15];
    } else {
      result += c;
    }
  }
  return result + "\"";
}

// The sign is set aside so the other steps see digits first: "-007." loses its point, then two
// zeros, and becomes -7. A zero before a point stays.
std::string JsonNumber(std::string_view decimal) {
  std::string sign;
  if (!decimal.empty() && (decimal.front() == '-' || decimal.front() == '+')) {
    if (decimal.front() == '-') sign = "-";
    decimal.remove_prefix(1);
  }
  std::string digits(decimal);
  if (digits.ends_with('.')) digits.pop_back();
  if (digits.starts_with('.')) digits.insert(digits.begin(), '0');
  while (digits.size() > 1 && digits[0] == '0' && digits[1] != '.') digits.erase(digits.begin());
  return sign + digits;
}

std::string Base64(std::string_view bytes) {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - at);
    uint32_t group = 0;
    for (size_t i = 0; i < 3; ++i)
      group = group << 8 | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    for (size_t i = 0; i < 4; ++i) out += i <= count ? Alphabet[group >> (18 - 6 * i) & 63] : '=';
  }
  return out;
}

}  // namespace vorel::cli
