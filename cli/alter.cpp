// vorel alter: adds, drops, renames and resizes fields. The new structure comes from the table
// layer's own CreateDbf (which checks the definitions); the records are rewritten into a new file
// renamed over the table, values converted to their new widths (one that does not fit stops the
// command before anything is replaced). Memo references keep their blocks, so the memo file stays
// as it is. The production index is rebuilt with its tags, renamed fields renamed in their
// expressions; a tag that names a dropped field is reported and left out.
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "cli/field_text.h"
#include "cli/plugins.h"
#include "cli/rewrite.h"
#include "platform/file.h"
#include "platform/names.h"
#include "platform/system.h"
#include "runtime/byte_coding.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

struct AlterOptions {
  TableOptions table;
  std::vector<std::string> add, drop, rename, resize;
};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::pair<std::string, std::string> NameAndValue(const std::string& item,
                                                 const std::string& option) {
  const size_t equals = item.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == item.size())
    throw ToolError(option + ": \"" + item + "\" is not NAME=VALUE");
  return {Upper(item.substr(0, equals)), item.substr(equals + 1)};
}

// One field of the new table and the old field its values come from (none for an added one).
struct NewField {
  FieldInfo field;
  const FieldInfo* old = nullptr;
};

NewField* Find(std::vector<NewField>& fields, const std::string& name, const std::string& option) {
  for (NewField& field : fields)
    if (field.old != nullptr && Upper(field.field.name) == name) return &field;
  throw ToolError(option + ": no field " + name);
}

void Resize(NewField& field, const std::string& width) {
  const size_t dot = width.find('.');
  const FieldInfo parsed =
      ParseFieldDefinition("X " + std::string(1, field.field.type) + " " + width.substr(0, dot) +
                               (dot == std::string::npos ? "" : " " + width.substr(dot + 1)),
                           "--resize");
  field.field.length = parsed.length;
  field.field.decimals =
      dot == std::string::npos && field.field.type != 'C' ? field.field.decimals : parsed.decimals;
}

std::vector<NewField> NewStructure(const OpenTable& table, const AlterOptions& alter) {
  std::vector<NewField> fields;
  for (const FieldInfo& field : table.Fields()) fields.push_back({field, &field});
  for (const std::string& name : alter.drop) {
    const NewField* dropped = Find(fields, Upper(name), "--drop");
    fields.erase(fields.begin() + (dropped - fields.data()));
  }
  for (const std::string& item : alter.rename) {
    const auto [from, to] = NameAndValue(item, "--rename");
    CheckFieldName(to, "--rename");
    Find(fields, from, "--rename")->field.name = Upper(to);
  }
  for (const std::string& item : alter.resize) {
    const auto [name, width] = NameAndValue(item, "--resize");
    NewField* field = Find(fields, name, "--resize");
    if (field->field.type != 'C' && field->field.type != 'N' && field->field.type != 'F')
      throw ToolError("--resize: " + name + " is not a C, N or F field");
    Resize(*field, width);
  }
  for (const std::string& definition : alter.add)
    for (const FieldInfo& field : ParseFieldList(definition, "--add")) fields.push_back({field});
  // Two fields of one name that the table had already stay (real files have them); the change
  // may not make another.
  const auto unchanged = [](const NewField& f) {
    return f.old != nullptr && f.field.name == f.old->name;
  };
  for (size_t i = 0; i < fields.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (Upper(fields[i].field.name) == Upper(fields[j].field.name) &&
          !(unchanged(fields[i]) && unchanged(fields[j])))
        throw ToolError("the new structure has two fields named " +
                        DecodeText(fields[i].field.name));
  if (fields.empty()) throw ToolError("the new structure has no fields");
  return fields;
}

// The header of the new structure, made by the table layer in a file of its own; the old header's
// settings (version, language driver, flags) are kept. Leaves the new memo file, when the table
// had none, in *memo.
std::string NewHeader(const OpenTable& table, std::vector<NewField>& fields, std::string* memo) {
  std::vector<FieldInfo> definitions;
  bool hasMemo = false;
  for (const NewField& field : fields) {
    definitions.push_back(field.field);
    hasMemo = hasMemo || field.field.type == 'M';
  }
  const std::string directory = std::filesystem::path(table.File().file.Path()).parent_path();
  std::string base;
  if (const uint16_t code =
          platform::CreateTempFile(directory.empty() ? "." : directory, "VRA", base))
    FailRewrite(code, "Cannot create a file in " + directory, "alter");
  const uint8_t version = table.File().header.Version();
  const uint8_t memoType = MemoTypeOfVersion(version);
  const std::string made = base + ".DBF";
  struct Cleanup {
    std::string base, made;
    ~Cleanup() {
      platform::DeleteFile(base);
      if (platform::FileExists(made)) platform::DeleteFile(made);
    }
  } cleanup{base, made};
  const uint8_t savedType = DefaultMemoType;
  DefaultMemoType = memoType;
  DbfFile work;
  struct RestoreType {
    uint8_t saved;
    ~RestoreType() { DefaultMemoType = saved; }
  } restore{savedType};
  // Kept fields keep their names as stored; new and renamed ones come upper-cased.
  CreateDbf(work, made, definitions, FieldNames::AsGiven);
  const std::string madeMemo = ForceExtension(made, GetMemoExtension(memoType));
  if (hasMemo && !table.File().hasMemo) {
    *memo = madeMemo;
  } else if (platform::FileExists(madeMemo)) {
    platform::DeleteFile(madeMemo);
  }
  platform::PlatformFile file;
  if (const uint16_t code = file.Open(made, {platform::Access::Read, platform::Share::DenyNone}))
    FailRewrite(code, "File:  " + made, "alter");
  uint8_t prolog[DbfPrologSize];
  if (const uint16_t code = file.ReadAt(0, prolog, sizeof prolog))
    FailRewrite(code, "Error reading " + made, "alter");
  std::string header(GetLE16(prolog + 8), '\0');
  if (const uint16_t code = file.ReadAt(0, header.data(), header.size()))
    FailRewrite(code, "Error reading " + made, "alter");
  file.Close();
  const std::string old = StoredHeader(table.File(), "alter");
  // Bytes 12-31: transaction and encryption flags, language driver; the index flag is set again
  // when the tags are rebuilt.
  std::copy(old.begin() + 12, old.begin() + 32, header.begin() + 12);
  header[28] = 0;
  if (VersionHasMemo(version) == hasMemo) header[0] = static_cast<char>(version);
  // Field offsets as the new header lays them out.
  uint16_t offset = 1;
  for (NewField& field : fields) {
    field.field.offset = offset;
    offset = static_cast<uint16_t>(offset + field.field.length);
  }
  return header;
}

// The new record for an old one.
std::string NewRecord(const std::string& old, const std::vector<NewField>& fields,
                      uint16_t recordLength, int32_t n) {
  std::string record(recordLength, ' ');
  record[0] = old[0];
  for (const NewField& field : fields) {
    if (field.old == nullptr) continue;
    const std::string_view stored =
        std::string_view(old).substr(field.old->offset, field.old->length);
    std::string value;
    if (field.old->length == field.field.length && field.old->decimals == field.field.decimals) {
      value = stored;
    } else {
      const FieldValue text = ValueOf(*field.old, stored);
      if (text.kind != ValueKind::Null) {
        try {
          value = StoredFormOf(field.field, text.text);
        } catch (const ToolError& e) {
          throw ToolError("record " + std::to_string(n) + ": " + e.what());
        }
      }
    }
    value.resize(field.field.length, ' ');
    record.replace(field.field.offset, field.field.length, value);
  }
  return record;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The expression with renamed fields renamed; false in *kept when it names a dropped field.
std::string RenamedExpression(const std::string& expression, const OpenTable& table,
                              const std::vector<NewField>& fields, bool* kept) {
  std::string result;
  for (size_t at = 0; at < expression.size();) {
    const char c = expression[at];
    if (c == '"' || c == '\'' || c == '[') {
      const size_t end = expression.find(c == '[' ? ']' : c, at + 1);
      const size_t stop = end == std::string::npos ? expression.size() : end + 1;
      result += expression.substr(at, stop - at);
      at = stop;
      continue;
    }
    if (!IsNameChar(c) || std::isdigit(static_cast<unsigned char>(c))) {
      result += c;
      ++at;
      continue;
    }
    size_t end = at;
    while (end < expression.size() && IsNameChar(expression[end])) ++end;
    const std::string word = expression.substr(at, end - at);
    const size_t next = expression.find_first_not_of(' ', end);
    const bool call = next != std::string::npos && expression[next] == '(';
    std::string replaced = word;
    if (!call && table.FindField(word) != 0) {
      const FieldInfo& old = table.Fields()[static_cast<size_t>(table.FindField(word) - 1)];
      bool found = false;
      for (const NewField& field : fields)
        if (field.old == &old) {
          replaced = field.field.name;
          found = true;
        }
      if (!found) *kept = false;
    }
    result += replaced;
    at = end;
  }
  return result;
}

std::vector<IndexTag> TagsToRebuild(const OpenTable& table, const std::vector<NewField>& fields) {
  std::vector<IndexTag> tags;
  for (IndexTag tag : CheckProductionIndex().tags) {
    bool kept = true;
    tag.key = RenamedExpression(tag.key, table, fields, &kept);
    tag.forCondition = RenamedExpression(tag.forCondition, table, fields, &kept);
    if (kept) {
      tags.push_back(tag);
    } else {
      ShowFailure("vorel: ", "tag " + tag.name + " names a dropped field; it is left out");
    }
  }
  return tags;
}

int RunAlter(const AlterOptions& alter) {
  if (alter.add.empty() && alter.drop.empty() && alter.rename.empty() && alter.resize.empty())
    throw ToolError("give --add, --drop, --rename or --resize");
  OpenTable table(alter.table, TableAccess::Exclusive);
  if (table.File().family == DbfFamily::DBase2)
    throw ToolError("alter: dBASE II tables are not changed");
  std::vector<NewField> fields = NewStructure(table, alter);
  const bool indexed = IndexToRebuildAfter(table, "altering");
  const std::vector<IndexTag> tags =
      indexed ? TagsToRebuild(table, fields) : std::vector<IndexTag>{};
  std::string memo;
  const std::string header = NewHeader(table, fields, &memo);
  struct MemoCleanup {
    std::string& memo;
    ~MemoCleanup() {
      if (!memo.empty() && platform::FileExists(memo)) platform::DeleteFile(memo);
    }
  } memoCleanup{memo};
  const uint16_t recordLength = GetLE16(reinterpret_cast<const uint8_t*>(header.data()) + 10);
  if (!memo.empty()) {
    // A memo file for the first memo field, in place before any record can refer to it.
    std::error_code error;
    const std::string target =
        MemoPathBeside(table.File().file.Path(), MemoTypeOfVersion(table.File().header.Version()));
    std::filesystem::rename(memo, target, error);
    if (error) FailRewrite(5, "Cannot rename " + memo + " to " + target, "alter");
    memo.clear();
  }
  int32_t n = 0;
  RewriteTable(
      table, header,
      [&](std::string& record) {
        record = NewRecord(record, fields, recordLength, ++n);
        return true;
      },
      "alter");
  const std::string index = ForceExtension(table.File().file.Path(), "MDX");
  table.Close();
  if (indexed && tags.empty()) {
    // Every tag named a dropped field: no index is left to keep.
    platform::DeleteFile(platform::ResolvePath(index));
  } else if (indexed) {
    // One build of every kept tag, whose file replaces the old index whole: a kill before that
    // leaves the old index (and its tag definitions) for check --repair.
    OpenTable altered(alter.table, TableAccess::Exclusive);
    ReplaceProductionIndex(tags, "index");
    altered.Close();
  }
  std::printf("%s: %s, %s\n", alter.table.file.c_str(),
              Counted(static_cast<int64_t>(fields.size()), "field").c_str(),
              Counted(n, "record").c_str());
  return ExitStatus::Success;
}

}  // namespace

void AddAlterCommand(CLI::App& app, CommandAction& action) {
  static AlterOptions alter;
  CLI::App* command = app.add_subcommand(
      "alter", "Add, drop, rename or resize fields, keeping records, memos and tags (exclusive)");
  AddTableOptions(*command, alter.table);
  command->add_option("--add", alter.add, "New fields: \"RATING N 3\" (repeatable)");
  command->add_option("--drop", alter.drop, "A field to remove (repeatable)");
  command->add_option("--rename", alter.rename, "OLD=NEW (repeatable)");
  command->add_option("--resize", alter.resize,
                      "FIELD=WIDTH or FIELD=WIDTH.DECIMALS, after --rename (repeatable)");
  command->callback([&action] { action = [] { return RunAlter(alter); }; });
}

}  // namespace vorel::cli
