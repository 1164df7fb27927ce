// vorel info: what the header says, checked against the file's size, and the fields.
#include <algorithm>
#include <cstdio>

#include "cli/listing.h"
#include "cli/plugins.h"
#include "cli/sqlite.h"
#include "cli/table.h"
#include "cli/versions.h"
#include "platform/file.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

std::string Hex(uint8_t byte) {
  return HexByte(byte);
}

// The family the engine reads the header as; FoxPro's 0xF5 by its own name.
std::string FormatName(DbfFamily family, uint8_t version) {
  if (version == 0xF5 && family == DbfFamily::DBase3) return VersionProgram(version);
  switch (family) {
    case DbfFamily::DBase2:
      return "dBASE II";
    case DbfFamily::DBase7:
      return "dBASE 7";
    case DbfFamily::DBase3:
      break;
  }
  return "dBASE III/IV";
}

// The memo extension for the version byte decides first; only then does 0x83 separate the two DBT
// kinds. A block size of 0 means none is known, and that part is left out.
std::string MemoKind(const TableView& table) {
  const DbfFile& file = table.File();
  if (!file.hasMemo) return "none";
  const uint8_t version = file.header.Version();
  const std::string kind = GetMemoExtension(version) == "FPT" ? "FPT"
                           : version == 0x83                  ? "DBT (dBASE III)"
                                                              : "DBT (dBASE IV)";
  const std::string name = table.MemoPath();
  const uint16_t blockSize = MemoBlockSize(table.Area());
  return kind + ", " + FileNameOnly(name) + (platform::FileExists(name) ? "" : " (missing)") +
         (blockSize ? ", block size " + std::to_string(blockSize) : "");
}

// Text that is not exactly 8 characters passes through unchanged; "20240131" becomes "2024-01-31".
std::string IsoDate(const std::string& digits) {
  if (digits.size() != 8) return digits;
  return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
}

// Counts whole records only: 158 bytes with a 97-byte header and 20-byte records give 61 / 20 = 3,
// so the one-byte end marker adds nothing. The guard keeps the unsigned subtraction from wrapping
// and the division from hitting zero.
int64_t RecordsInFile(const DbfFile& file) {
  uint64_t size = 0;
  file.file.Size(size);
  if (size <= file.headerLength || file.recordLength == 0) return 0;
  return static_cast<int64_t>((size - file.headerLength) / file.recordLength);
}

void Line(Output& out, const std::string& label, const std::string& value);

// The tags of the production index, when one is open; an index that does not open is one line
// and the rest of the table is still shown.
void WriteTags(Output& out) {
  IndexReport index;
  try {
    index = CheckProductionIndex();
  } catch (const EVorelError& e) {
    LastError = 0;
    out.Write("  Index problem: " + OneLine(e.Message()) + "\n");
    return;
  }
  if (!index.checked) return;
  if (!index.problems.empty())
    out.Write("  Index problem: " + OneLine(index.problems.front()) +
              (index.problems.size() > 1
                   ? " (and " + std::to_string(index.problems.size() - 1) + " more)"
                   : "") +
              "\n");
  if (index.tags.empty()) return;
  size_t keyWidth = 0;
  for (const IndexTag& tag : index.tags) keyWidth = std::max(keyWidth, DisplayWidth(tag.key));
  RowWriter rows(out,
                 {{"  Tag", 12, false},
                  {"Order", 10, false},
                  {"Unique", 0, false},
                  {"Key", keyWidth, false},
                  {"For", 0, false}},
                 true);
  for (const IndexTag& tag : index.tags)
    rows.Row({"  " + DecodeText(tag.name), tag.descending ? "descending" : "ascending",
              tag.unique ? "yes" : "no", DecodeText(tag.key), DecodeText(tag.forCondition)});
}

void Line(Output& out, const std::string& label, const std::string& value) {
  std::string line = label + ":";
  // Values start at column 18: "Last update:" has 12 characters and gets 6 spaces. A label too
  // long for that still gets one space.
  line.append(line.size() < 18 ? 18 - line.size() : 1, ' ');
  out.Write(line + value + "\n");
}

int RunInfo(const TableOptions& options) {
  OpenTable table(options, TableAccess::Read);
  const DbfFile& file = table.File();
  Output out("");
  Line(out, "File", options.file);
  Line(out, "Format",
       FormatName(file.family, file.header.Version()) + " (version byte " +
           Hex(file.header.Version()) + ")");
  Line(out, "Last update", IsoDate(file.lastUpdate));
  Line(out, "Records",
       std::to_string(table.HeaderRecordCount()) + " in header, " +
           std::to_string(RecordsInFile(file)) + " by file size");
  Line(out, "Header length", std::to_string(file.headerLength) + " bytes");
  Line(out, "Record length", std::to_string(file.recordLength) + " bytes");
  const uint8_t driver = file.family == DbfFamily::DBase2 ? 0 : file.header.bytes[29];
  Line(out, "Code page",
       std::to_string(table.CodePage()) +
           (table.CodePageFromTable() ? " (language driver " + Hex(driver) + ")"
                                      : " (language driver " + Hex(driver) + " names none)"));
  Line(out, "Memo file", MemoKind(table));
  Line(out, "Production index",
       file.header.ProductionIndexFlag() ? "yes"
       : table.HasProductionIndex()      ? "an index file beside the table (header flag not set)"
                                         : "no");
  WriteTags(out);
  Line(out, "Fields", std::to_string(file.fields.size()));
  WriteStructure(table, out);
  out.Finish();
  table.Close();
  return ExitStatus::Success;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandAction& action) {
  static TableOptions options;
  CLI::App* command = app.add_subcommand("info", "Header, record counts, code page and fields");
  AddTableOptions(*command, options);
  static bool sql = false;
  command->add_flag("--sql", sql, "The fields as an SQL CREATE TABLE statement");
  command->callback(
      [&action] { action = [] { return sql ? PrintCreateTable(options) : RunInfo(options); }; });
}

}  // namespace vorel::cli
