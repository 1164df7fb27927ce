// Writing a table anew beside the old one and renaming it over.
#include "cli/rewrite.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "cli/progress.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/language_drivers.h"
#include "platform/system.h"
#include "runtime/vrcommon.h"
#include "tables/memo_format.h"

namespace vorel::cli {
namespace {

constexpr size_t WriteChunk = 256 * 1024;

std::string DirectoryOf(const std::string& path) {
  std::string directory = std::filesystem::path(path).parent_path().string();
  return directory.empty() ? "." : directory;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string::npos) return words;
    const size_t end = std::min(text.find_first_of(" \t", at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
}

uint8_t ByteWord(const std::string& word, const std::string& definition,
                 const std::string& option) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size() || value > 255)
    throw ToolError(option + ": \"" + definition + "\": width and decimals are numbers 0-255");
  return static_cast<uint8_t>(value);
}

// The width a type has when the definition gives none; 0 when it must be given.
uint8_t UsualWidth(char type) {
  switch (type) {
    case 'D':
      return 8;
    case 'L':
      return 1;
    case 'M':
      return 10;
    default:
      return 0;
  }
}

// Writes the records into file from offset on, in chunks; answers the offset after them.
uint64_t WriteRecords(NewFile& file, uint64_t offset, std::string& chunk, bool last) {
  if (chunk.size() < WriteChunk && !last) return offset;
  if (last) chunk += static_cast<char>(EofMarker);
  file.Write(offset, chunk);
  offset += chunk.size();
  chunk.clear();
  return offset;
}

}  // namespace

void PatchFile(const std::string& path, uint64_t offset, const std::string& bytes,
               const std::string& command) {
  platform::PlatformFile file;
  if (const uint16_t code =
          file.Open(path, {platform::Access::ReadWrite, platform::Share::DenyAll}))
    FailRewrite(code, "File:  " + path, command);
  if (const uint16_t code = file.WriteAt(offset, bytes.data(), bytes.size()))
    FailRewrite(code, "Error writing " + path, command);
  if (const uint16_t code = file.Flush()) FailRewrite(code, "Unable to flush " + path, command);
  if (const uint16_t code = file.Close()) FailRewrite(code, "File:  " + path, command);
}

void FailRewrite(uint16_t code, const std::string& message, const std::string& command) {
  SetError(code, message + " [" + command + "]");
  throw ToolError(message);  // reached only when the engine does not raise
}

NewFile::NewFile(const std::string& directory, const std::string& command) : command_(command) {
  if (const uint16_t code = platform::CreateTempFile(directory, "VRP", name_))
    FailRewrite(code, "Cannot create a file in " + directory, command_);
  if (const uint16_t code =
          file_.Open(name_, {platform::Access::ReadWrite, platform::Share::DenyAll}))
    FailRewrite(code, "File:  " + name_, command_);
}

NewFile::~NewFile() {
  if (name_.empty()) return;
  file_.Close();
  platform::DeleteFile(name_);
}

void NewFile::Write(uint64_t offset, const std::string& bytes) {
  if (const uint16_t code = file_.WriteAt(offset, bytes.data(), bytes.size()))
    FailRewrite(code, "Error writing " + name_, command_);
}

void NewFile::Replace(const std::string& target) {
  if (const uint16_t code = file_.Flush()) FailRewrite(code, "Unable to flush " + name_, command_);
  if (const uint16_t code = file_.Close()) FailRewrite(code, "File:  " + name_, command_);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(target, error);
  if (!error && std::filesystem::exists(status))
    std::filesystem::permissions(name_, status.permissions(), error);
  error.clear();
  std::filesystem::rename(name_, target, error);
  if (error)
    FailRewrite(5, "Cannot rename " + name_ + " to " + target + ": " + error.message(), command_);
  name_.clear();
}

std::string StoredHeader(const DbfFile& file, const std::string& command) {
  std::string header(file.headerLength, '\0');
  if (const uint16_t code = file.file.ReadAt(0, header.data(), header.size()))
    FailRewrite(code, "Error reading " + file.path, command);
  return header;
}

std::string HeaderWithCount(std::string header, DbfFamily family, int32_t records) {
  DbfHeader prolog;
  std::copy_n(header.begin(), DbfPrologSize, prolog.bytes.begin());
  const platform::CalendarDate today = platform::Today();
  if (family == DbfFamily::DBase2) {
    prolog.SetDbase2Update(static_cast<uint16_t>(records), today.year, today.month, today.day);
  } else {
    prolog.SetRecordCount(static_cast<uint32_t>(records));
    prolog.SetLastUpdate(today.year, today.month, today.day);
  }
  std::copy(prolog.bytes.begin(), prolog.bytes.end(), header.begin());
  return header;
}

int32_t RewriteTable(OpenTable& table, const std::string& header, const RecordRewrite& rewrite,
                     const std::string& command, const std::string& appended) {
  DbfFile& file = table.File();
  DeletedRecordsShown shown(true);
  const std::string path = file.file.Path();  // the name on disk, as the directory spells it
  NewFile rewritten(DirectoryOf(path), command);
  const int32_t total = file.recordCount;
  uint64_t offset = header.size();
  std::string chunk, record;
  int32_t kept = 0;
  Progress progress(command, total);
  for (int32_t n = 1; n <= total; ++n) {
    GO(n);
    record.assign(file.recordBuffer, file.recordLength);
    if (rewrite(record)) {
      chunk += record;
      ++kept;
    }
    offset = WriteRecords(rewritten, offset, chunk, false);
    progress.Update(n);
  }
  chunk += appended;
  kept += static_cast<int32_t>(appended.size() / file.recordLength);
  WriteRecords(rewritten, offset, chunk, true);
  rewritten.Write(0, HeaderWithCount(header, file.family, kept));
  rewritten.Replace(path);
  return kept;
}

std::vector<FieldInfo> ParseFieldList(const std::string& text, const std::string& option) {
  std::vector<FieldInfo> fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string definition = Trimmed(std::string_view(text).substr(start, comma - start));
    if (!definition.empty()) fields.push_back(ParseFieldDefinition(definition, option));
    start = comma + 1;
  }
  if (fields.empty()) throw ToolError(option + ": no field definitions");
  return fields;
}

void CheckFieldName(const std::string& name, const std::string& context) {
  const bool valid = !name.empty() && name.size() <= MaxFieldNameLength &&
                     std::isalpha(static_cast<unsigned char>(name[0])) &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                     });
  if (!valid)
    throw ToolError(context + ": \"" + name +
                    "\" is not a field name (up to 10 letters, digits and _, a letter first)");
}

FieldInfo ParseFieldDefinition(const std::string& definition, const std::string& option) {
  const std::vector<std::string> words = Words(definition);
  if (words.size() < 2 || words.size() > 4 || words[1].size() != 1)
    throw ToolError(option + ": \"" + definition + "\" is not \"NAME TYPE [WIDTH [DECIMALS]]\"");
  FieldInfo field;
  field.name = words[0];
  std::transform(field.name.begin(), field.name.end(), field.name.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  field.type =
      words[1][0] >= 'a' && words[1][0] <= 'z' ? char(words[1][0] - 'a' + 'A') : words[1][0];
  field.length = words.size() > 2 ? ByteWord(words[2], definition, option) : UsualWidth(field.type);
  field.decimals = words.size() > 3 ? ByteWord(words[3], definition, option) : 0;
  CheckFieldName(field.name, option);
  if (field.length == 0) throw ToolError(option + ": \"" + definition + "\" needs a width");
  return field;
}

uint8_t LanguageDriverOf(uint16_t codePage) {
  if (const uint8_t driver = platform::LanguageDriverOfCodePage(codePage)) return driver;
  throw ToolError("--codepage " + std::to_string(codePage) + " has no language-driver byte");
}

uint8_t MemoTypeFor(int version, const std::string& memo) {
  if (memo == "fpt") {
    if (version == 7) throw ToolError("--memo fpt: dBASE 7 tables keep their memos in a .DBT");
    return memo_format::FptType;
  }
  switch (version) {
    case 3:
      return memo_format::Dbase3Type;
    case 7:
      return 0x8C;
    default:
      return 0x8B;
  }
}

uint8_t MemoTypeOfVersion(uint8_t version) {
  switch (version) {
    case 0x83:
    case 0x8B:
    case 0x8C:
    case 0xF5:
      return version;
    case 0x04:
      return 0x8C;
    default:
      return 0x8B;
  }
}

std::string MemoPathBeside(const std::string& table, uint8_t memoType) {
  // The memo's extension follows the case of the table's (sales.dbf gets sales.dbt).
  std::string extension = GetMemoExtension(memoType);
  const std::string given = SplitPath(table).ext;
  if (!given.empty() && given == platform::AnsiLowerString(given))
    extension = platform::AnsiLowerString(extension);
  return ForceExtension(table, extension);
}

void CreateTableAt(const std::string& path, const std::vector<FieldInfo>& fields, uint8_t memoType,
                   uint8_t languageDriver, const std::string& command, FieldNames names) {
  if (platform::FileExists(path)) throw ToolError(path + " exists");
  const std::string directory = DirectoryOf(path);
  // A name of our own (the reserved file is the table's name without an extension).
  std::string base;
  if (const uint16_t code = platform::CreateTempFile(directory, "VRC", base))
    FailRewrite(code, "Cannot create a file in " + directory, command);
  const std::string table = base + ".DBF";
  const std::string memo = ForceExtension(table, GetMemoExtension(memoType));
  const std::string memoTarget = MemoPathBeside(path, memoType);
  struct Cleanup {
    std::vector<std::string> names;
    ~Cleanup() {
      for (const std::string& name : names)
        if (platform::FileExists(name)) platform::DeleteFile(name);
    }
  } cleanup{{base, table, memo}};
  const uint8_t savedType = DefaultMemoType;
  DefaultMemoType = memoType;
  DbfFile work;
  try {
    CreateDbf(work, table, fields, names);
  } catch (...) {
    DefaultMemoType = savedType;
    throw;
  }
  DefaultMemoType = savedType;
  bool hasMemo = false;
  for (const FieldInfo& field : fields) hasMemo = hasMemo || field.type == 'M';
  if (languageDriver != 0)
    PatchFile(table, LanguageDriverOffset, std::string(1, static_cast<char>(languageDriver)),
              command);
  // A dBASE IV memo file names its table.
  if (hasMemo && memo_format::KindOf(memoType) == memo_format::Kind::Dbase4) {
    std::string name = BaseName(memoTarget).substr(0, 8);
    name.resize(8, '\0');
    PatchFile(memo, memo_format::Dbase4NameOffset, name, command);
  }
  std::error_code error;
  // The memo file first: until the table has its name, nothing refers to it.
  if (hasMemo) std::filesystem::rename(memo, memoTarget, error);
  if (!error) std::filesystem::rename(table, path, error);
  if (error)
    FailRewrite(5, "Cannot rename " + table + " to " + path + ": " + error.message(), command);
}

}  // namespace vorel::cli
