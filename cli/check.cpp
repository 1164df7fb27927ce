// vorel check: the header against the file's size and every record's field forms, one finding a
// line; --repair sets the header's record count to the records the file holds.
#include <charconv>
#include <cstdio>

#include "cli/field_text.h"
#include "cli/output.h"
#include "cli/plugins.h"
#include "cli/progress.h"
#include "cli/records.h"
#include "cli/table.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "runtime/error_codes.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

// Opens the table for reading, compares the header's lengths and record count with the file's
// size, then walks the records and tests each field's stored bytes and memo reference. What is
// found goes through one Findings object, which prints it and counts it. The size check steers
// later steps: it bounds the record walk and tells whether the count can be repaired. Repairs
// start only after the reading table is closed, because they open it again exclusively. The exit
// status depends on the findings that no repair has removed.
struct CheckOptions {
  bool repair = false;
};

// Codes with which opening refuses a damaged table (as opposed to a missing or locked one).
bool IsDamageCode(uint16_t code) {
  return code == 100 || code == 210 || code == 211 || code == 212 || code == 213 || code == 222;
}

class Findings {
 public:
  explicit Findings(std::string file) : file_(std::move(file)) {}
  // Prints right away and keeps only a count, so memory does not grow with the damage found.
  void Add(const std::string& where, const std::string& what) {
    std::printf("%s: %s: %s\n", file_.c_str(), where.c_str(), what.c_str());
    ++count_;
  }
  int Count() const { return count_; }

 private:
  std::string file_;
  int count_ = 0;
};

// Control characters are replaced after decoding so that damaged bytes cannot break the line. The
// unsigned cast keeps UTF-8 bytes from 0x80 up out of the test where char is signed.
std::string Quoted(std::string_view stored) {
  std::string text = DecodeText(stored);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return "\"" + text + "\"";
}

// What the header says against the file's size. Answers the records the file holds whole, and
// whether the header's count is the only thing to repair.
struct SizeCheck {
  int64_t recordsInFile = 0;
  bool countWrong = false;
};

SizeCheck CheckHeaderAgainstSize(const OpenTable& table, Findings& findings) {
  const DbfFile& file = table.File();
  SizeCheck result;
  uint16_t needed = 1;
  for (const FieldInfo& field : file.fields) needed = static_cast<uint16_t>(needed + field.length);
  if (needed != file.recordLength)
    findings.Add("header", "record length " + std::to_string(file.recordLength) +
                               ", the fields take " + std::to_string(needed));
  uint64_t size = 0;
  file.file.Size(size);
  // Opening has read the whole header, so the file holds at least that much.
  if (size < file.headerLength) return result;
  if (file.recordLength == 0) return result;
  const uint32_t stated = table.HeaderRecordCount();
  // The records as an open takes them: whole ones, up to an end-of-file marker past the count.
  const int32_t counted = static_cast<int32_t>(std::min<uint32_t>(stated, MaxRecordCount));
  result.recordsInFile = RecordsInFile(file, counted, size);
  const uint64_t tableEnd = file.RecordOffset(static_cast<int32_t>(result.recordsInFile) + 1);
  char after = 0;
  if (size > tableEnd) file.file.ReadAt(tableEnd, &after, 1);
  // Whatever follows an end-of-file marker is not part of the table.
  const bool marked =
      static_cast<uint8_t>(after) == 0x1A || static_cast<uint8_t>(after) == EofMarker;
  if (size > tableEnd && !marked)
    findings.Add("file",
                 "ends with " + std::to_string(size - tableEnd) + " bytes of a partial record");
  if (stated != result.recordsInFile) {
    findings.Add("header", "record count " + std::to_string(stated) + ", the file holds " +
                               std::to_string(result.recordsInFile) + " records");
    result.countWrong = true;
  }
  return result;
}

// The memo a record names can be read (the memo layer checks the block against the file).
void CheckMemoReference(const TableView& table, const FieldInfo& field, const std::string& where,
                        Findings& findings) {
  // Without the memo layer the reference cannot be followed, so it is passed over without a
  // finding.
  if (!MemoHooks.Present()) return;
  const FieldValue value = ValueOf(field, table.Stored(field));
  // Stays 0 when the field is blank, and the test below then takes the record as having no memo.
  int32_t block = 0;
  std::from_chars(value.text.data(), value.text.data() + value.text.size(), block);
  if (block <= 0) return;
  try {
    // Called only for the exception it may throw; the text itself is dropped.
    MemoText(block);
  } catch (const EVorelError& e) {
    findings.Add(where, "field " + DecodeText(field.name) + " memo block " + value.text + ": " +
                            OneLine(e.Message()));
  }
}

void CheckRecords(OpenTable& table, int64_t records, Findings& findings) {
  // Deleted records have stored fields to check too; the setting lasts as long as this object.
  DeletedRecordsShown shown(true);
  Progress progress("check", records);
  for (int32_t n = 1; n <= records; ++n) {
    GO(n);
    const std::string where = "record " + std::to_string(n);
    const char flag = table.File().recordBuffer[0];
    if (flag != ActiveFlag && flag != DeletedFlag)
      findings.Add(where, "deletion flag " + Quoted(std::string_view(&flag, 1)) +
                              " is neither blank nor \"*\"");
    for (const FieldInfo& field : table.Fields()) {
      // A memo is followed only when its stored form is sound, so a malformed block number gives
      // one finding, not two.
      const std::string problem = StoredFormProblem(field, table.Stored(field));
      if (!problem.empty())
        findings.Add(where, "field " + DecodeText(field.name) + " " + Quoted(table.Stored(field)) +
                                " " + problem);
      else if (field.type == 'M')
        CheckMemoReference(table, field, where, findings);
    }
    progress.Update(n);
  }
}

// The records argument serves the message only; the count that is set comes from the open.
void RepairRecordCount(const TableOptions& options, int64_t records) {
  const bool previous = AutoFixRecCount;
  AutoFixRecCount = true;  // the open takes the count from the file's size
  // Puts the global back even when the open throws. It is declared before the table, so it runs
  // after the table is destroyed.
  struct Restore {
    bool previous;
    ~Restore() { AutoFixRecCount = previous; }
  } restore{previous};
  OpenTable table(options, TableAccess::Exclusive);
  table.File().state = DbfState::HeaderDirty;
  table.Close();
  std::printf("%s: repaired: record count set to %lld\n", options.file.c_str(),
              static_cast<long long>(records));
}

void RebuildIndex(const TableOptions& options) {
  OpenTable table(options, TableAccess::Exclusive);
  if (!RebuildProductionIndex("reindex"))
    throw ToolError("rebuilding the index needs the index layer");
  table.Close();
  std::printf("%s: repaired: index rebuilt\n", options.file.c_str());
}

int RunCheck(const TableOptions& options, const CheckOptions& check) {
  Findings findings(options.file);
  // Declared outside the block because the repair needs it after the table is gone.
  SizeCheck size;
  int indexProblems = 0;
  {
    std::unique_ptr<OpenTable> table;
    try {
      table = std::make_unique<OpenTable>(options, TableAccess::Read);
    } catch (const EVorelError& e) {
      // A file missing while the table is there is its memo file.
      const bool memoMissing = (LastError == platform::DosError::FileNotFound ||
                                LastError == platform::DosError::PathNotFound) &&
                               platform::FileExists(DefaultExtension(options.file, "DBF"));
      // Other failures, such as a missing or locked table, are passed on as errors instead of
      // being listed as findings.
      if (!IsDamageCode(LastError) && !memoMissing) throw;
      findings.Add(memoMissing ? "memo file" : "header", OneLine(e.Message()));
      // Leaves before the repairs: a table that does not open is only reported.
      return ExitStatus::Findings;
    }
    size = CheckHeaderAgainstSize(*table, findings);
    // The smaller count keeps the walk inside both limits: with 12 records stated and 10 in the
    // file, 10 are checked.
    CheckRecords(*table, std::min<int64_t>(table->File().recordCount, size.recordsInFile),
                 findings);
    for (const std::string& problem : CheckProductionIndex().problems) {
      findings.Add("index", problem);
      ++indexProblems;
    }
    table->Close();
  }
  // Each repair takes off the findings it settles. A wrong count, two index problems and one bad
  // date make 4; after both repairs 1 remains, so the status is still Findings.
  int remaining = findings.Count();
  if (check.repair && size.countWrong) {
    RepairRecordCount(options, size.recordsInFile);
    --remaining;
  }
  // Comes after the count repair, so the rebuild opens the table with its header already
  // corrected.
  if (check.repair && indexProblems > 0) {
    RebuildIndex(options);
    remaining -= indexProblems;
  }
  // Tests the findings, not the remaining ones, so a repaired table is not announced as having had
  // none.
  if (findings.Count() == 0) std::printf("%s: no findings\n", options.file.c_str());
  return remaining == 0 ? ExitStatus::Success : ExitStatus::Findings;
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandAction& action) {
  // Static because the parser writes into them and the stored action reads them after this
  // function has returned.
  static TableOptions options;
  static CheckOptions check;
  CLI::App* command =
      app.add_subcommand("check", "Find damage: header against file size, field forms");
  AddTableOptions(*command, options);
  command->add_flag("--repair", check.repair,
                    "Set the header's record count to the records the file holds");
  command->callback([&action] { action = [] { return RunCheck(options, check); }; });
}

}  // namespace vorel::cli
