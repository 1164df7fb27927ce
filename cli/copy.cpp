// vorel copy (COPY TO) and vorel append (APPEND FROM): records of one table added to another,
// fields matched by name. A value whose field has the same definition and code page keeps its
// bytes; any other is converted through its text, and one that does not fit its new field stops
// the command before the table is touched. The destination's records are written through a new
// file renamed over it; memos go into its memo file first, where nothing refers to them until
// then.
#include <cstdio>

#include "cli/commands.h"
#include "cli/plugins.h"
#include "cli/records.h"
#include "cli/rewrite.h"
#include "platform/codepage_text.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

constexpr uint8_t SourceArea = 1;
constexpr uint8_t DestinationArea = 2;

// How one destination field gets its value: from a source field (or from none: blank).
struct FieldMapping {
  const FieldInfo* target;
  const FieldInfo* source;
  bool verbatim;  // same definition and code page: the stored bytes are copied
};

class RecordConverter {
 public:
  RecordConverter(const OpenTable& source, const OpenTable& destination)
      : source_(source), destination_(destination) {
    const bool samePage = source.CodePage() == destination.CodePage();
    const std::vector<FieldInfo>& targets = destination.Fields();
    for (size_t t = 0; t < targets.size(); ++t) {
      const FieldInfo& target = targets[t];
      const FieldInfo* found = SourceFieldFor(t);
      if (found == nullptr) continue;
      const FieldInfo& from = *found;
      const bool sameDefinition = from.type == target.type && from.length == target.length &&
                                  from.decimals == target.decimals;
      mappings_.push_back({&target, &from, sameDefinition && (samePage || target.type != 'C')});
    }
    if (mappings_.empty())
      throw ToolError(source.File().path + " and " + destination.File().path +
                      " have no field name in common");
  }

  // The source field whose values target field t takes: the one of the same name, matched as text
  // (the two tables may keep names in different code pages). A name that a table has twice
  // pairs its fields in order: the second of the destination takes the second of the source.
  const FieldInfo* SourceFieldFor(size_t t) const {
    const std::vector<FieldInfo>& targets = destination_.Fields();
    size_t earlier = 0;
    for (size_t i = 0; i < t; ++i) earlier += SameFieldName(targets[i].name, targets[t].name);
    const int n = source_.FindField(
        platform::CodePageToUtf8(targets[t].name, destination_.CodePage()), earlier);
    return n == 0 ? nullptr : &source_.Fields()[static_cast<size_t>(n - 1)];
  }

  // The destination record for the source's current record (its memos already written).
  std::string Convert() {
    std::string record(destination_.File().recordLength, ' ');
    record[0] = source_.Deleted() ? static_cast<char>(DeletedFlag) : static_cast<char>(ActiveFlag);
    for (const FieldMapping& mapping : mappings_) {
      std::string value;
      try {
        value = StoredValue(mapping);
      } catch (const ToolError& e) {
        throw ToolError("record " + std::to_string(RecNo()) + ": " + e.what());
      }
      // Every value fills its field exactly (an empty memo reference is blanks), so the fields
      // after it keep their places.
      if (value.size() > mapping.target->length)
        throw ToolError("record " + std::to_string(RecNo()) + ": a value longer than its field");
      value.resize(mapping.target->length, ' ');
      record.replace(mapping.target->offset, mapping.target->length, value);
    }
    return record;
  }

 private:
  std::string StoredValue(const FieldMapping& mapping) {
    const FieldInfo& target = *mapping.target;
    const std::string_view stored = source_.Stored(*mapping.source);
    if (mapping.verbatim && target.type != 'M') return std::string(stored);
    if (mapping.verbatim && MemoHooks.Present()) {
      const FieldValue block = ValueOf(*mapping.source, stored);
      if (block.kind != ValueKind::Number || std::stoi(block.text) <= 0) return {};
      destination_.SelectArea();
      const int32_t copied = MemoHooks.CopyMemoAppend(SourceArea, std::stoi(block.text));
      source_.SelectArea();
      // A memo that could not be copied stops the command (its record would lose it).
      if (copied == 0 && LastError != 0) RaiseLastError();
      return StoredMemoBlock(target, copied);
    }
    const FieldValue value = CurrentValue(source_, *mapping.source);
    if (value.kind == ValueKind::Null) return std::string(target.length, ' ');
    destination_.SelectCodePage();
    std::string result;
    if (target.type == 'M') {
      const std::string text = EncodeText(value.text, target.name);
      destination_.SelectArea();
      const int32_t added = text.empty() ? 0 : AddMemoBytes(text).value_or(0);
      source_.SelectArea();
      if (!text.empty() && added == 0) RaiseLastError();
      result = StoredMemoBlock(target, added);
    } else {
      result = StoredFormOf(target, value.text);
    }
    source_.SelectCodePage();
    return result;
  }

  const OpenTable& source_;
  const OpenTable& destination_;
  std::vector<FieldMapping> mappings_;
};

// Appends the selected records of the source (area 1) to the destination (area 2) through a new
// file; answers the records added.
int32_t AppendRecords(OpenTable& source, OpenTable& destination, const std::string& condition,
                      const std::string& command) {
  std::vector<const FieldInfo*> memoFields;
  for (const FieldInfo& field : destination.Fields())
    if (field.type == 'M') memoFields.push_back(&field);
  RequireMemoLayerFor(memoFields);
  RecordConverter converter(source, destination);
  std::string records;
  int32_t added = 0;
  Selection selection;
  selection.deleted = true;  // deleted records come along, still marked
  selection.forExpression = condition;
  source.SelectArea();
  source.SelectCodePage();
  ForEachRecord(source, selection, command, [&] {
    records += converter.Convert();
    ++added;
  });
  destination.SelectArea();
  destination.SelectCodePage();
  RewriteTable(
      destination, StoredHeader(destination.File(), command),
      [](const std::string&) { return true; }, command, records);
  return added;
}

// A table made by copy that then failed is erased again, with its memo file.
class CreatedTable {
 public:
  explicit CreatedTable(std::string path) : path_(std::move(path)) {}
  ~CreatedTable() {
    if (path_.empty()) return;
    for (const char* extension : {"DBT", "FPT", "dbt", "fpt"}) {
      const std::string memo = ForceExtension(path_, extension);
      if (platform::FileExists(memo)) platform::DeleteFile(memo);
    }
    platform::DeleteFile(path_);
  }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

int RunCopy(const CopyOptions& copy) {
  const std::string path = DefaultExtension(copy.destination, "DBF");
  if (platform::FileExists(path)) throw ToolError(path + " exists");
  OpenTable source(copy.source, TableAccess::Read);
  Selection selection;
  selection.fields = copy.fields;
  std::vector<FieldInfo> fields;
  for (const FieldInfo* field : SelectedFields(source, selection)) fields.push_back(*field);
  const uint8_t memoType = copy.version != 0 ? MemoTypeFor(copy.version, "dbt")
                                             : MemoTypeOfVersion(source.File().header.Version());
  // The source's names as they are stored (their case, and bytes of its code page).
  CreateTableAt(path, fields, memoType, source.File().header.bytes[LanguageDriverOffset], "copy",
                FieldNames::AsGiven);
  CreatedTable created(path);
  TableOptions destinationOptions{path, copy.source.codepage};
  OpenTable destination(destinationOptions, TableAccess::Exclusive, DestinationArea);
  const int32_t added = AppendRecords(source, destination, copy.forExpression, "copy");
  destination.Close();
  source.Close();
  created.Keep();
  std::printf("%s: %s copied\n", path.c_str(), Counted(added, "record").c_str());
  return ExitStatus::Success;
}

int RunAppend(const CopyOptions& append) {
  // append.destination is the table appended to; append.source the one read.
  OpenTable source(append.source, TableAccess::Read);
  TableOptions destinationOptions{append.destination, append.source.codepage};
  OpenTable destination(destinationOptions, TableAccess::Exclusive, DestinationArea);
  const bool indexed = IndexToRebuildAfter(destination, "appending");
  const int32_t added = AppendRecords(source, destination, append.forExpression, "append");
  destination.Close();
  source.Close();
  if (indexed) RebuildIndexAfterChange(destinationOptions);
  std::printf("%s: %s appended\n", append.destination.c_str(), Counted(added, "record").c_str());
  return ExitStatus::Success;
}

void AddCopyCommand(CLI::App& app, CommandAction& action) {
  static CopyOptions copy;
  CLI::App* command = app.add_subcommand("copy", "Copy records to a new table (COPY TO)");
  command->add_option("SRC", copy.source.file, "The table read")->required();
  command->add_option("DEST", copy.destination, "The new table")->required();
  command->add_option("--fields", copy.fields, "The fields of the new table: A,B,...");
  command->add_option("--for", copy.forExpression, "Only records for which this condition holds");
  command->add_option("--version", copy.version, "dBASE III, IV or 7 header (default: SRC's)")
      ->check(CLI::IsMember({3, 4, 7}));
  AddCodePageOption(*command, copy.source);
  command->callback([&action] { action = [] { return RunCopy(copy); }; });
}

void AddAppendCommand(CLI::App& app, CommandAction& action) {
  static CopyOptions append;
  CLI::App* command =
      app.add_subcommand("append", "Append the records of another table (APPEND FROM)");
  command->add_option("DEST", append.destination, "The table appended to")->required();
  command->add_option("--from", append.source.file, "The table read")->required();
  command->add_option("--for", append.forExpression, "Only records for which this condition holds");
  AddCodePageOption(*command, append.source);
  command->callback([&action] { action = [] { return RunAppend(append); }; });
}

}  // namespace vorel::cli
