// Opening the table of a command, and its code page.
#include "cli/table.h"

#include <algorithm>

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
  if (!platform::IsKnownCodePage(codePage_))
    throw ToolError("code page " + std::to_string(codePage_) + " is not known");
  TextPage = codePage_;
  // The "ANSI" page of the engine's tables is the table's page, so that expressions upper-case
  // and compare its letters; a double-byte page has no such table, its single bytes serve.
  platform::SelectCodePages(codePage_, 437);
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

WorkArea& UseInFirstArea(const TableOptions& options, TableAccess access);

// A table of a format the engine does not read gets the engine's message and what the version
// byte names ("0x30: Visual FoxPro, not supported").
WorkArea& UseNamingTheFormat(const TableOptions& options, TableAccess access) {
  try {
    return UseInFirstArea(options, access);
  } catch (const EVorelError& e) {
    if (LastError != ErrorCode::NotADbaseFile) throw;
    const std::optional<uint8_t> version = VersionByteOf(options.file);
    if (!version || IsAcceptedVersion(*version)) throw;
    throw EVorelError(e.Message() + "\r\n" + UnsupportedVersionText(*version));
  }
}

WorkArea& UseInFirstArea(const TableOptions& options, TableAccess access) {
  CloseAll();
  Select(1);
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

}  // namespace

OpenTable::OpenTable(const TableOptions& options, TableAccess access)
    : TableView(UseNamingTheFormat(options, access), options.codepage) {}

OpenTable::~OpenTable() {
  if (area_ == nullptr) return;
  try {
    CloseArea();
  } catch (const EVorelError&) {
    // Unwinding from an earlier failure, which is the one reported.
  }
}

void OpenTable::Close() {
  area_ = nullptr;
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
  // The name is UTF-8; the table's names are bytes of its code page.
  const std::optional<std::string> stored = platform::Utf8ToCodePage(name, codePage_);
  if (!stored) return 0;
  const auto& fields = Fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (SameFieldName(fields[i].name, *stored)) return static_cast<int>(i) + 1;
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

std::optional<std::string> DecodeTextStrictly(std::string_view stored) {
  return platform::StrictCodePageToUtf8(stored, TextPage);
}

std::string EncodeText(std::string_view utf8, std::string_view context) {
  std::optional<std::string> stored = platform::Utf8ToCodePage(utf8, TextPage);
  if (!stored)
    throw ToolError(std::string(context) + ": a character is not in code page " +
                    std::to_string(TextPage));
  return *std::move(stored);
}

}  // namespace vorel::cli
