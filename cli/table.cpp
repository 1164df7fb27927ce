// Opening the table of a command, and its code page.
#include "cli/table.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/language_drivers.h"
#include "platform/names.h"
#include "runtime/error_codes.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

// Open-mode bytes: read-only denying writers (nobody can change the table while it is read, so
// the engine reads it in blocks), read-only sharing everything, read-write denying everything.
constexpr uint16_t ReadDenyWriteMode = 0x20;
constexpr uint16_t ReadSharedMode = 0x40;
constexpr uint16_t ExclusiveMode = 0x12;
constexpr size_t LanguageDriverOffset = 29;

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

TableView::TableView(WorkArea& area, uint16_t fallbackPage) : area_(&area) {
  const uint16_t tablePage =
      File().family == DbfFamily::DBase2
          ? 0
          : platform::CodePageOfLanguageDriver(File().header.bytes[LanguageDriverOffset]);
  codePageFromTable_ = tablePage != 0;
  codePage_ = codePageFromTable_ ? tablePage : fallbackPage;
  SelectCodePage();
}

void TableView::SelectCodePage() const {
  // The "ANSI" page of the code-page tables is the table's page: records are read untranslated.
  platform::SelectCodePages(codePage_, 437);
  if (platform::AnsiCodePage() != codePage_)
    throw ToolError("code page " + std::to_string(codePage_) + " is not known");
}

namespace {

// Use with a forced open mode; "EXCLUSIVE" tells the engine that no other program writes.
void UseWithMode(const std::string& file, uint16_t mode, bool exclusive) {
  const uint16_t savedMode = ForcedOpenMode;
  ForcedOpenMode = mode;
  struct RestoreMode {
    uint16_t saved;
    ~RestoreMode() { ForcedOpenMode = saved; }
  } restore{savedMode};
  Use(file + (exclusive ? " EXCLUSIVE" : ""));
}

WorkArea& UseTable(const TableOptions& options, TableAccess access) {
  if (access == TableAccess::Exclusive) {
    UseWithMode(options.file, ExclusiveMode, true);
  } else {
    // Writers elsewhere keep the table shared: then it is read record by record as they go.
    try {
      UseWithMode(options.file, ReadDenyWriteMode, true);
    } catch (const EVorelError&) {
      if (LastError != platform::DosError::SharingViolation) throw;
      UseWithMode(options.file, ReadSharedMode, false);
    }
  }
  if (CurrentWorkArea() == nullptr) throw ToolError("cannot open " + options.file);
  return *CurrentWorkArea();
}

// A folder, or a file whose version byte no table has, named as such instead of the engine's
// general "cannot open".
void ExplainOpenFailure(const std::string& file) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error))
    throw ToolError(file + " is a folder, not a table");
  if (LastError != ErrorCode::NotADbaseFile) return;
  platform::PlatformFile opened;
  if (opened.Open(DefaultExtension(file, "DBF"),
                  {platform::Access::Read, platform::Share::DenyNone}) != 0)
    return;
  unsigned char version = 0;
  if (opened.ReadAt(0, &version, 1) != 0) return;
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", version);
  // The engine's code stays (check reports it as a finding); the text names the byte.
  const std::string text =
      file + " is not a table this engine reads: its first byte (the version byte) is " + hex;
  SetError(ErrorCode::NotADbaseFile, text);
  throw ToolError(text);  // reached only when the engine does not raise
}

WorkArea& UseInArea(const TableOptions& options, TableAccess access, uint8_t area) {
  if (area == 1) CloseAll();
  Select(area);
  try {
    return UseTable(options, access);
  } catch (const EVorelError&) {
    ExplainOpenFailure(options.file);
    throw;
  }
}

}  // namespace

OpenTable::OpenTable(const TableOptions& options, TableAccess access, uint8_t area)
    : TableView(UseInArea(options, access, area), options.codepage), areaNumber_(area) {}

OpenTable::~OpenTable() {
  if (area_ == nullptr) return;
  try {
    Select(areaNumber_);
    CloseArea();
  } catch (const EVorelError&) {
    // Unwinding from an earlier failure, which is the one reported.
  }
}

void OpenTable::Close() {
  area_ = nullptr;
  Select(areaNumber_);
  CloseArea();
}

std::string TableView::MemoPath() const {
  const std::string extension = GetMemoExtension(File().header.Version());
  return platform::ResolvePath(ForceExtension(File().file.Path(), extension));
}

bool TableView::HasProductionIndex() const {
  return File().header.ProductionIndexFlag() != 0 ||
         platform::FileExists(ForceExtension(File().file.Path(), "MDX"));
}

uint32_t TableView::HeaderRecordCount() const {
  const DbfHeader& header = File().header;
  return File().family == DbfFamily::DBase2 ? header.Dbase2RecordCount() : header.RecordCount();
}

int TableView::FindField(std::string_view name) const {
  const auto& fields = Fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (EqualIgnoringAsciiCase(fields[i].name, name)) return static_cast<int>(i) + 1;
  return 0;
}

int TableView::FieldIndex(std::string_view name) const {
  if (const int n = FindField(name)) return n;
  throw ToolError("no field " + std::string(name) + " in " + File().path);
}

std::string DecodeText(std::string_view stored) {
  return platform::AnsiToUtf8(stored);
}

namespace {

// Whether text is well-formed UTF-8 (no stray continuation bytes, no truncated sequences).
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string EncodeText(std::string_view utf8, std::string_view context) {
  if (!IsUtf8(utf8))
    throw ToolError(std::string(context) +
                    ": the text is not UTF-8 (the tool reads UTF-8 and "
                    "stores it in the table's code page)");
  std::string stored = platform::Utf8ToAnsi(utf8);
  // Utf8ToAnsi puts "?" for what the page cannot hold: more of them than the input had means a
  // character would be lost.
  if (std::count(stored.begin(), stored.end(), '?') != std::count(utf8.begin(), utf8.end(), '?'))
    throw ToolError(std::string(context) + ": a character is not in code page " +
                    std::to_string(platform::AnsiCodePage()));
  return stored;
}

}  // namespace vorel::cli
