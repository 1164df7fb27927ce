// The dot prompt's commands that rewrite files: INDEX ON, COPY TO, APPEND FROM, PACK and ZAP.
// They run the tool's own commands, which hold the table exclusively and write through new
// files renamed over the old ones; the shell's work areas are closed meanwhile (a table open
// twice would refuse the exclusive use) and opened again afterwards, on the same record, with
// their filters and SET DELETED.
#include <filesystem>
#include <functional>
#include <vector>

#include "cli/commands.h"
#include "cli/plugins.h"
#include "cli/shell.h"
#include "cli/shell_scope.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace vorel::cli {
namespace {

// Takes a trailing keyword off text; true when it was there.
bool TakeLastWord(std::string& text, std::string_view word) {
  const size_t blank = text.find_last_of(' ');
  const std::string last = Upper(blank == std::string::npos ? text : text.substr(blank + 1));
  if (last != word) return false;
  text = std::string(Trim(blank == std::string::npos ? "" : text.substr(0, blank)));
  return true;
}

// The position of a keyword standing as a word of its own outside quotes and parentheses.
size_t FindWord(std::string_view text, std::string_view word) {
  const std::string upper = Upper(text);
  char quote = 0;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && (i == 0 || text[i - 1] == ' ') &&
               upper.compare(i, word.size(), word) == 0 &&
               (i + word.size() == text.size() || text[i + word.size()] == ' ')) {
      return i;
    }
  }
  return std::string_view::npos;
}

struct AreaState {
  int area;
  std::string path, alias;
  bool exclusive, hideDeleted;
  int32_t record;
  std::string filter;
  int order;  // the controlling tag's number, 0 for record order
};

// A table named as short as the working folder allows, for the commands' reports.
std::string ShortName(const std::string& path) {
  std::error_code error;
  const std::filesystem::path near = std::filesystem::proximate(path, error);
  return error || near.string().starts_with("..") ? path : near.string();
}

}  // namespace

void Shell::RewriteFiles(const std::string& command,
                         const std::function<void(const TableOptions&)>& run) {
  const TableView table = InUse(command);
  const TableOptions options{ShortName(table.File().path), fallbackPage_};
  const int current = CurrentArea;
  std::vector<AreaState> areas;
  for (int n = 1; n <= SelectableAreas; ++n) {
    if (!WorkAreaTable[n]) continue;
    const WorkArea& area = *WorkAreaTable[n];
    const auto filter = filterTexts_.find(n);
    Select(n);
    areas.push_back({n, area.file.path, area.alias, area.exclusive, area.file.ignoreDeleted,
                     area.file.currentRecord, filter == filterTexts_.end() ? "" : filter->second,
                     ControllingOrder()});
  }
  while (!filters_.empty()) ClearFilter(filters_.begin()->first);
  CloseAll();
  const auto reopen = [&] {
    for (const AreaState& state : areas) {
      Select(state.area);
      Use(state.path + (state.exclusive ? " EXCLUSIVE" : "") + " ALIAS " + state.alias);
      if (CurrentWorkArea() == nullptr) continue;
      SetIgnoreDel(state.hideDeleted);
      // The order stays what it was (the tags keep their numbers: a new one comes last).
      if (state.order > 0) SelectOrder(std::to_string(state.order));
      if (state.record >= 1 && state.record <= RecCount())
        GO(state.record);
      else
        GoTop();
      if (!state.filter.empty()) SetFilter(state.filter);
    }
    Select(current);
  };
  try {
    run(options);
  } catch (...) {
    reopen();
    throw;
  }
  reopen();
}

void Shell::RewriteInUse(const std::string& command, std::string_view rest) {
  if (!rest.empty()) throw ToolError(command + ": \"" + std::string(rest) + "\" is not understood");
  // As dBASE does under SET SAFETY ON: ZAP asks before it removes every record.
  if (command == "ZAP" && safety_ &&
      !ConfirmedOnTerminal("Zap " + ShortName(InUse(command).File().path) + "? (Y/N) "))
    return;
  RewriteFiles(command, [&command](const TableOptions& options) {
    command == "PACK" ? RunPack(options) : RunZap(options, true);
  });
}

void Shell::IndexOn(std::string_view rest) {
  constexpr const char* Syntax = "INDEX ON key TAG name [FOR condition] [UNIQUE] [DESCENDING]";
  std::string_view text;
  if (Upper(NextWord(rest, text)) != "ON") throw ToolError(Syntax);
  const size_t tagAt = FindWord(text, "TAG");
  if (tagAt == std::string_view::npos)
    throw ToolError(std::string(Syntax) + ": TAG name is missing");
  IndexOptions index;
  index.tag.key = std::string(Trim(text.substr(0, tagAt)));
  std::string_view after;
  index.tag.name = std::string(NextWord(text.substr(tagAt + 3), after));
  std::string clauses(after);
  for (bool more = true; more;) {
    more = false;
    if (TakeLastWord(clauses, "DESCENDING") || TakeLastWord(clauses, "DESC"))
      more = index.tag.descending = true;
    if (TakeLastWord(clauses, "UNIQUE")) more = index.tag.unique = true;
  }
  if (!clauses.empty()) {
    std::string_view condition;
    if (Upper(NextWord(clauses, condition)) != "FOR" || condition.empty())
      throw ToolError(std::string(Syntax) + ": \"" + clauses + "\" is not understood");
    index.tag.forCondition = std::string(condition);
  }
  if (index.tag.key.empty() || index.tag.name.empty()) throw ToolError(Syntax);
  RewriteFiles("INDEX", [&index, this](const TableOptions& options) {
    index.table = options;
    RunIndex(index);
  });
  // As dBASE does, the new tag becomes the controlling order.
  SelectOrder(EncodeText(index.tag.name, "INDEX"));
  GoTop();
}

void Shell::CopyTo(std::string_view rest) {
  constexpr const char* Syntax = "COPY TO file [FIELDS a, b] [FOR condition]";
  std::string_view text;
  if (Upper(NextWord(rest, text)) != "TO") throw ToolError(Syntax);
  CopyOptions copy;
  copy.destination = std::string(NextWord(text, text));
  if (copy.destination.empty()) throw ToolError(Syntax);
  const Scope scope = ParseScope(text, "COPY");
  if (!scope.whileCondition.empty() || scope.next || scope.rest)
    throw ToolError("COPY TO takes FIELDS and FOR here");
  if (!scope.head.empty()) {
    std::string_view fields;
    if (Upper(NextWord(scope.head, fields)) != "FIELDS" || fields.empty())
      throw ToolError(std::string(Syntax) + ": \"" + scope.head + "\" is not understood");
    copy.fields = std::string(fields);
  }
  // The records navigation shows: the filter and SET DELETED apply, as to LIST.
  std::vector<std::string> conditions;
  if (const auto filter = filterTexts_.find(CurrentArea); filter != filterTexts_.end())
    conditions.push_back(filter->second);
  if (InUse("COPY").File().ignoreDeleted) conditions.push_back(".NOT. DELETED()");
  if (!scope.forCondition.empty()) conditions.push_back(scope.forCondition);
  for (const std::string& condition : conditions)
    copy.forExpression += (copy.forExpression.empty() ? "(" : " .AND. (") + condition + ")";
  RewriteFiles("COPY", [&copy](const TableOptions& options) {
    copy.source = options;
    RunCopy(copy);
  });
}

void Shell::AppendFrom(std::string_view rest) {
  std::string_view text;
  NextWord(rest, text);  // FROM
  CopyOptions append;
  append.source.file = std::string(NextWord(text, text));
  if (append.source.file.empty()) throw ToolError("APPEND FROM file [FOR condition]");
  const Scope scope = ParseScope(text, "APPEND FROM");
  if (!scope.head.empty() || !scope.whileCondition.empty() || scope.next || scope.rest)
    throw ToolError("APPEND FROM file [FOR condition]");
  append.forExpression = scope.forCondition;
  RewriteFiles("APPEND FROM", [&append](const TableOptions& options) {
    append.destination = options.file;
    append.source.codepage = options.codepage;
    RunAppend(append);
  });
}

}  // namespace vorel::cli
