// vorel pack: removes deleted records. The table is held exclusively while a new file is written
// beside it (same header, active records, end marker), made durable, and renamed over the old
// one; the old file is never truncated or erased first, so a failure leaves it as it was.
#include <cstdio>
#include <filesystem>

#include "cli/plugins.h"
#include "cli/progress.h"
#include "cli/table.h"
#include "platform/file.h"
#include "platform/system.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

constexpr size_t WriteChunk = 256 * 1024;

[[noreturn]] void Fail(uint16_t code, const std::string& message) {
  SetError(code, message + " [pack]");
  throw ToolError(message);  // reached only when the engine does not raise
}

// The new file; erased again unless it was renamed over the table.
class NewFile {
 public:
  explicit NewFile(const std::string& directory) {
    if (const uint16_t code = platform::CreateTempFile(directory, "VRP", name_))
      Fail(code, "Cannot create a file in " + directory);
    if (const uint16_t code =
            file_.Open(name_, {platform::Access::ReadWrite, platform::Share::DenyAll}))
      Fail(code, "File:  " + name_);
  }
  ~NewFile() {
    if (name_.empty()) return;
    file_.Close();
    platform::DeleteFile(name_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void Write(uint64_t offset, const std::string& bytes) {
    if (const uint16_t code = file_.WriteAt(offset, bytes.data(), bytes.size()))
      Fail(code, "Error writing " + name_);
  }
  // Durable, closed and renamed to target, taking the target's permissions.
  void Replace(const std::string& target) {
    if (const uint16_t code = file_.Flush()) Fail(code, "Unable to flush " + name_);
    if (const uint16_t code = file_.Close()) Fail(code, "File:  " + name_);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(target, error);
    if (!error) std::filesystem::permissions(name_, status.permissions(), error);
    if (!error) std::filesystem::rename(name_, target, error);
    if (error) Fail(5, "Cannot rename " + name_ + " to " + target + ": " + error.message());
    name_.clear();
  }

 private:
  std::string name_;
  platform::PlatformFile file_;
};

// The header with the new record count and today's date.
std::string NewHeader(const DbfFile& file, int32_t records) {
  std::string header(file.headerLength, '\0');
  if (const uint16_t code = file.file.ReadAt(0, header.data(), header.size()))
    Fail(code, "Error reading " + file.path);
  DbfHeader prolog;
  std::copy_n(header.begin(), DbfPrologSize, prolog.bytes.begin());
  const platform::CalendarDate today = platform::Today();
  if (file.family == DbfFamily::DBase2) {
    prolog.SetDbase2Update(static_cast<uint16_t>(records), today.year, today.month, today.day);
  } else {
    prolog.SetRecordCount(static_cast<uint32_t>(records));
    prolog.SetLastUpdate(today.year, today.month, today.day);
  }
  std::copy(prolog.bytes.begin(), prolog.bytes.end(), header.begin());
  return header;
}

int32_t CountActive(OpenTable& table) {
  int32_t active = 0;
  for (int32_t n = 1; n <= table.File().recordCount; ++n) {
    GO(n);
    if (!table.Deleted()) ++active;
  }
  return active;
}

int RunPack(const TableOptions& options) {
  OpenTable table(options, TableAccess::Exclusive);
  DbfFile& file = table.File();
  // The tags would keep the old record numbers: the index is rebuilt on the packed table.
  const bool indexed = IndexToRebuildAfter(table, "packing");
  DeletedRecordsShown shown(true);
  const int32_t total = file.recordCount;
  const int32_t active = CountActive(table);
  if (active == total) {
    std::printf("%s: no deleted records\n", options.file.c_str());
    return ExitStatus::Success;
  }
  const std::string path = file.file.Path();  // the name on disk, as the directory spells it
  NewFile packed(std::filesystem::path(path).parent_path().string());
  packed.Write(0, NewHeader(file, active));
  uint64_t offset = file.headerLength;
  std::string chunk;
  Progress progress("pack", total);
  for (int32_t n = 1; n <= total; ++n) {
    GO(n);
    if (!table.Deleted()) chunk.append(file.recordBuffer, file.recordLength);
    if (chunk.size() >= WriteChunk || n == total) {
      if (n == total) chunk += static_cast<char>(EofMarker);
      packed.Write(offset, chunk);
      offset += chunk.size();
      chunk.clear();
    }
    progress.Update(n);
  }
  packed.Replace(path);
  table.Close();
  if (indexed) RebuildIndexAfterChange(options);
  std::printf("%s: %d records kept, %d removed\n", options.file.c_str(), active, total - active);
  return ExitStatus::Success;
}

}  // namespace

void AddPackCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  CLI::App* command = app.add_subcommand("pack", "Remove deleted records (exclusive)");
  AddTableOptions(*command, options);
  command->callback([&action] { action = [] { return RunPack(options); }; });
}

}  // namespace vorel::cli
