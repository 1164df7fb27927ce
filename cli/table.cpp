// Opening the table of a command, and its code page.
#include "cli/table.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/language_drivers.h"
#include "platform/names.h"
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

WorkArea& UseInArea(const TableOptions& options, TableAccess access, uint8_t area) {
  if (area == 1) CloseAll();
  Select(area);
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

std::string EncodeText(std::string_view utf8, std::string_view context) {
  std::string stored = platform::Utf8ToAnsi(utf8);
  // Utf8ToAnsi puts "?" for what the page cannot hold: more of them than the input had means a
  // character would be lost.
  if (std::count(stored.begin(), stored.end(), '?') != std::count(utf8.begin(), utf8.end(), '?'))
    throw ToolError(std::string(context) + ": a character is not in code page " +
                    std::to_string(platform::AnsiCodePage()));
  return stored;
}

}  // namespace vorel::cli
