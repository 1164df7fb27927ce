// Opening the table of a command, and its code page.
#include "cli/table.h"

#include <algorithm>
#include <filesystem>

#include "cli/versions.h"
#include "platform/codepage.h"
#include "platform/codepage_text.h"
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

namespace {
// The page DecodeText and EncodeText convert with: the selected table's.
uint16_t TextPage = 437;
}  // namespace

void TableView::SelectCodePage() const {
  SelectTextCodePage(codePage_);
}

void SelectTextCodePage(uint16_t page) {
  if (!platform::IsKnownCodePage(page))
    throw ToolError("code page " + std::to_string(page) + " is not known");
  TextPage = page;
  // The "ANSI" page of the engine's tables is the table's page, so that expressions upper-case
  // and compare its letters; a double-byte page has no such table, its single bytes serve.
  platform::SelectCodePages(page, 437);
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

// The first byte of the file, when it can be read.
std::optional<uint8_t> VersionByteOf(const std::string& file) {
  platform::PlatformFile handle;
  if (handle.Open(DefaultExtension(file, "DBF"),
                  {platform::Access::Read, platform::Share::DenyNone}) != 0)
    return std::nullopt;
  char byte = 0;
  size_t got = 0;
  if (handle.ReadAt(0, &byte, 1, &got) != 0 || got != 1) return std::nullopt;
  return static_cast<uint8_t>(byte);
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

// A folder, a table of a format the engine does not read ("0x30: Visual FoxPro, not
// supported") or a file whose version byte no table has, named as such instead of the engine's
// general "cannot open".
void ExplainOpenFailure(const std::string& file, const EVorelError& failure) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error))
    throw ToolError(file + " is a folder, not a table");
  if (LastError != ErrorCode::NotADbaseFile) return;
  const std::optional<uint8_t> version = VersionByteOf(file);
  if (!version || IsAcceptedVersion(*version)) return;
  if (!VersionProgram(*version).empty())
    throw EVorelError(failure.Message() + "\r\n" + UnsupportedVersionText(*version));
  // The engine's code stays (check reports it as a finding); the text names the byte.
  const std::string text = file +
                           " is not a table this engine reads: its first byte (the version "
                           "byte) is " +
                           HexByte(*version);
  SetError(ErrorCode::NotADbaseFile, text);
  throw ToolError(text);  // reached only when the engine does not raise
}

WorkArea& UseInArea(const TableOptions& options, TableAccess access, uint8_t area) {
  if (area == 1) CloseAll();
  Select(area);
  try {
    return UseTable(options, access);
  } catch (const EVorelError& e) {
    ExplainOpenFailure(options.file, e);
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

int TableView::FindField(std::string_view name, size_t occurrence) const {
  // The name is UTF-8; the table's names are bytes of its code page.
  const std::optional<std::string> stored = platform::Utf8ToCodePage(name, codePage_);
  if (!stored) return 0;
  const auto& fields = Fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (SameFieldName(fields[i].name, *stored) && occurrence-- == 0) return static_cast<int>(i) + 1;
  return 0;
}

int TableView::FieldIndex(std::string_view name) const {
  if (const int n = FindField(name)) return n;
  throw ToolError("no field " + std::string(name) + " in " + File().path);
}

uint16_t TextCodePage() {
  return TextPage;
}

std::string DecodeText(std::string_view stored) {
  return platform::CodePageToUtf8(stored, TextPage);
}

namespace {

// Whether the page keeps ASCII bytes as they are (nearly every page does), asked once per page.
bool KeepsAscii(uint16_t page) {
  thread_local uint16_t asked = 0;
  thread_local bool keeps = false;
  if (asked != page) {
    std::string ascii(128, '\0');
    for (size_t c = 0; c < ascii.size(); ++c) ascii[c] = static_cast<char>(c);
    keeps = platform::CodePageToUtf8(ascii, page) == ascii;
    asked = page;
  }
  return keeps;
}

}  // namespace

void DecodeTextInto(std::string_view stored, std::string& out) {
  bool ascii = true;
  for (const char c : stored) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii && KeepsAscii(TextPage))
    out.assign(stored);
  else
    out = DecodeText(stored);
}

std::optional<std::string> DecodeTextStrictly(std::string_view stored) {
  return platform::StrictCodePageToUtf8(stored, TextPage);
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
  std::optional<std::string> stored = platform::Utf8ToCodePage(utf8, TextPage);
  if (!stored)
    throw ToolError(std::string(context) + ": a character is not in code page " +
                    std::to_string(TextPage));
  return *std::move(stored);
}

}  // namespace vorel::cli
