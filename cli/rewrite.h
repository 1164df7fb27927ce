#pragma once
// Commands that change a table write a new file beside it and rename it over the old one, so a
// failure at any point leaves the table as it was: the new file, its header, and the records
// streamed into it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/table.h"

namespace vorel::cli {

// Reports a failure through the engine's error channel (which raises) with the command's name.
[[noreturn]] void FailRewrite(uint16_t code, const std::string& message,
                              const std::string& command);

// A new file in a directory; erased again unless it was renamed over its target.
class NewFile {
 public:
  NewFile(const std::string& directory, const std::string& command);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const std::string& Name() const { return name_; }
  void Write(uint64_t offset, const std::string& bytes);
  // Durable, closed and renamed to target, taking the target's permissions when it exists.
  void Replace(const std::string& target);

 private:
  std::string command_;
  std::string name_;
  platform::PlatformFile file_;
};

// The table's header bytes (prolog, descriptors, terminator and what follows) as stored.
std::string StoredHeader(const DbfFile& file, const std::string& command);
// The header with a record count and today's date as the last update.
std::string HeaderWithCount(std::string header, DbfFamily family, int32_t records);

// What a rewrite does with one record (the stored bytes, deletion flag first): change it in
// place, answer false to leave it out.
using RecordRewrite = std::function<bool(std::string& record)>;

// Writes header (its count set to the records kept), every record of the open table through
// rewrite, and then the appended records (stored form, one after the other) into a new file and
// renames it over the table; answers the records written. The table must be open exclusively;
// it stays open (on the old file) for the caller to close.
int32_t RewriteTable(OpenTable& table, const std::string& header, const RecordRewrite& rewrite,
                     const std::string& command, const std::string& appended = "");

// Writes bytes at an offset of an existing file and makes them durable.
void PatchFile(const std::string& path, uint64_t offset, const std::string& bytes,
               const std::string& command);

// Field definitions "TITLE C 20, YEAR N 4, PRICE N 8 2, NOTES M" (D, L and M take their usual
// widths when none is given).
std::vector<FieldInfo> ParseFieldList(const std::string& text, const std::string& option);
// ToolError naming context unless name is up to 10 letters, digits and _, a letter first.
void CheckFieldName(const std::string& name, const std::string& context);
// One definition of such a list.
FieldInfo ParseFieldDefinition(const std::string& definition, const std::string& option);

// The first language-driver byte that names the code page; ToolError when none does.
uint8_t LanguageDriverOf(uint16_t codePage);

// The memo type byte (as CreateDbf takes it from DefaultMemoType) for a table version 3, 4 or 7
// and a memo kind "dbt" or "fpt"; ToolError for a combination no program writes.
uint8_t MemoTypeFor(int version, const std::string& memo);
// The memo type a table with this version byte was written with (0 when none applies).
uint8_t MemoTypeOfVersion(uint8_t version);

// The memo file of a new table at path, its extension in the case of the table's.
std::string MemoPathBeside(const std::string& table, uint8_t memoType);

// Creates a table at path through a name of its own in the same directory and renames it (and
// its memo file) into place; languageDriver is stored at offset 29 when not 0. ToolError when
// path exists. names says how the fields' names are stored (see CreateDbf).
void CreateTableAt(const std::string& path, const std::vector<FieldInfo>& fields, uint8_t memoType,
                   uint8_t languageDriver, const std::string& command,
                   FieldNames names = FieldNames::Upper);

}  // namespace vorel::cli
