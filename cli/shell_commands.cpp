// The shell's commands. Each maps onto the engine's command of the same name on the current work
// area; values are literals ("text", 'text', numbers, .T./.F., dates as "YYYY-MM-DD"), since
// expressions belong to the expression layer. Changes on a shared table take the record or
// append lock around the engine's command.
#include <charconv>
#include <cstdio>
#include <optional>

#include "cli/listing.h"
#include "cli/plugins.h"
#include "cli/shell.h"
#include "cli/shell_scope.h"
#include "platform/errors.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

// Splits off the first word; rest is what follows it, trimmed.
std::string FirstWord(std::string_view line, std::string_view& rest) {
  return Upper(NextWord(line, rest));
}

// dBASE takes a keyword by its first four letters or more.
bool IsKeyword(const std::string& word, std::string_view keyword) {
  if (word == keyword) return true;
  // For SELECT, "SELE" and "SELEC" pass, "SEL" is too short and "SELECTS" too long.
  return word.size() >= 4 && word.size() <= keyword.size() && keyword.starts_with(word);
}

struct Literal {
  enum class Kind { Text, Number, Logical } kind = Kind::Text;
  std::string text;  // UTF-8; "T"/"F" for logicals
};

Literal ParseLiteral(std::string_view text) {
  text = Trim(text);
  // Quotes are tested first, so ".T." or "12" inside them stays text. The size check stops a lone
  // quote mark from serving as both the opening and the closing one.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front())
    return {Literal::Kind::Text, std::string(text.substr(1, text.size() - 2))};
  const std::string upper = Upper(text);
  if (upper == ".T." || upper == ".Y.") return {Literal::Kind::Logical, "T"};
  if (upper == ".F." || upper == ".N.") return {Literal::Kind::Logical, "F"};
  double number = 0;
  const char* end = text.data() + text.size();
  // The number must use up the whole text: "12" passes, while "12x" stops at the x and is refused.
  // The literal keeps the text as typed, so "1.50" stays "1.50".
  if (!text.empty() && std::from_chars(text.data(), end, number).ptr == end)
    return {Literal::Kind::Number, std::string(text)};
  throw ToolError("\"" + std::string(text) +
                  "\" is not a literal value; expressions need the expression layer");
}

// Items separated by commas outside quotes and parentheses (STR(SALARY,10,2) is one item).
std::vector<std::string_view> SplitItems(std::string_view text) {
  std::vector<std::string_view> items;
  char quote = 0;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && quote != 0) {
      if (text[i] == quote) quote = 0;
    } else if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      quote = text[i];
    } else if (i < text.size() && text[i] == '(') {
      ++depth;
    } else if (i < text.size() && text[i] == ')') {
      --depth;
    } else if (i == text.size() || (text[i] == ',' && depth == 0)) {
      items.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return items;
}

int32_t Integer(std::string_view text, std::string_view command) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  // Digits with an optional minus must fill the text: "-3" passes, "3x" and "+3" do not.
  if (text.empty() || std::from_chars(text.data(), end, value).ptr != end)
    throw ToolError(std::string(command) + ": \"" + std::string(text) + "\" is not a number");
  return value;
}

// The current work area as the commands read it (its code page selected), after the engine's
// own report when nothing is open.
TableView Current(std::string_view command, uint16_t fallbackPage) {
  if (CheckInUse(command) || CurrentWorkArea() == nullptr)
    throw ToolError("no table in use [" + std::string(command) + "]");
  return TableView(*CurrentWorkArea(), fallbackPage);
}

// What ? shows of itself: fields and the functions of the record pointer; nullopt for anything
// else (an expression).
std::optional<std::string> BuiltInValue(const TableView& table, std::string_view item) {
  const std::string name = Upper(item);
  if (name == "RECNO()") return std::to_string(RecNo());
  if (name == "RECCOUNT()") return std::to_string(RecCount());
  if (name == "EOF()") return dEOF() ? ".T." : ".F.";
  if (name == "BOF()") return dBOF() ? ".T." : ".F.";
  if (name == "DELETED()") return table.Deleted() ? ".T." : ".F.";
  if (const int field = table.FindField(item))
    return ShownText(CurrentValue(table, table.Fields()[field - 1]));
  return std::nullopt;
}

}  // namespace

void Say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void UnderLock(bool append, const std::function<void()>& change) {
  const WorkArea& area = *CurrentWorkArea();
  if (area.exclusive || !MultiUser) {
    change();
    return;
  }
  if (!(append ? ALock() : RLock()))
    throw ToolError(append ? "another program holds the append lock"
                           : "another program holds the record's lock");
  try {
    change();
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

std::vector<std::string_view> ExpressionItems(std::string_view text) {
  return SplitItems(text);
}

TableView Shell::InUse(std::string_view command) const {
  return Current(command, fallbackPage_);
}

bool Shell::Execute(std::string_view line) {
  std::string_view rest;
  const std::string word = FirstWord(line, rest);
  if (word.empty() || word.starts_with("*") || word.starts_with("&&") || word == "NOTE")
    return true;
  if (word == "QUIT" || word == "EXIT") return false;
  if (word == "HELP") {
    Help(rest);
    return true;
  }
  if (word == "USE")
    Use(rest);
  else if (IsKeyword(word, "SELECT"))
    SelectArea(rest);
  else if (word == "GO" || word == "GOTO")
    Go(rest);
  else if (word == "SKIP")
    Skip(rest);
  else if (IsKeyword(word, "APPEND") && Upper(rest).starts_with("FROM"))
    AppendFrom(rest);
  else if (IsKeyword(word, "APPEND"))
    AppendBlank(rest);
  else if (IsKeyword(word, "INDEX"))
    IndexOn(rest);
  else if (word == "COPY")
    CopyTo(rest);
  else if (word == "PACK")
    RewriteInUse("PACK", rest);
  else if (word == "ZAP")
    RewriteInUse("ZAP", rest);
  else if (IsKeyword(word, "REPLACE"))
    ReplaceFields(rest);
  else if (IsKeyword(word, "DELETE"))
    ChangeDeletion(rest, true);
  else if (IsKeyword(word, "RECALL"))
    ChangeDeletion(rest, false);
  else if (IsKeyword(word, "LOCATE"))
    LocateFor(rest);
  else if (IsKeyword(word, "CONTINUE"))
    ContinueLocate();
  else if (word == "LIST")
    List(rest, true);
  else if (IsKeyword(word, "DISPLAY"))
    List(rest, false);
  else if (word == "?")
    Print(rest);
  else if (word == "SET")
    Set(rest);
  else if (word == "SEEK")
    Seek(rest);
  else if (IsKeyword(word, "COUNT"))
    Count(rest);
  else if (word == "SUM")
    Sum(rest);
  else
    throw ToolError("unknown command " + word + " (HELP lists the commands)");
  return true;
}

// ClearFilter erases the entry it is given, so begin() moves on until the map is empty.
Shell::~Shell() {
  while (!filters_.empty()) ClearFilter(filters_.begin()->first);
}

void Shell::ClearFilter(int n) {
  const auto found = filters_.find(n);
  if (found == filters_.end()) return;
  if (WorkAreaTable[n] && WorkAreaTable[n]->filterExpression == found->second)
    WorkAreaTable[n]->filterExpression = nullptr;
  if (ParserHooks.FreeExpr) ParserHooks.FreeExpr(found->second);
  filters_.erase(found);
  filterTexts_.erase(n);
}

void Shell::SetFilter(std::string_view condition) {
  Current("SET FILTER", fallbackPage_);
  ClearFilter(CurrentArea);
  if (condition.empty()) return;
  CompiledExpr* expression = CompileCondition(std::string(condition), "SET FILTER");
  CurrentWorkArea()->filterExpression = expression;
  filters_[CurrentArea] = expression;
  filterTexts_[CurrentArea] = std::string(condition);
}

void Shell::Use(std::string_view rest) {
  ClearFilter(CurrentArea);  // the filter was compiled against the table that goes
  try {
    vorel::Use(rest);
  } catch (const EVorelError&) {
    // A table the user may not write is opened read-only (reads share it with everyone).
    if (LastError != platform::DosError::AccessDenied || rest.empty()) throw;
    constexpr uint16_t ReadSharedMode = 0x40;
    const uint16_t saved = ForcedOpenMode;
    ForcedOpenMode = ReadSharedMode;
    try {
      vorel::Use(rest);
    } catch (...) {
      ForcedOpenMode = saved;
      throw;
    }
    ForcedOpenMode = saved;
    if (CurrentWorkArea() != nullptr)
      std::printf("%.*s is read-only here\n", static_cast<int>(rest.size()), rest.data());
  }
  if (CurrentWorkArea() == nullptr) return;
  const TableView table = Current("USE", fallbackPage_);
  // As dBASE does: the production index is kept up to date by every change made here.
  if (!OpenTableIndex() && table.HasProductionIndex())
    std::fprintf(stderr, "the production index is not open: changes made here will not reach it\n");
}

void Shell::SelectArea(std::string_view rest) {
  // A leading digit means an area number; anything else is looked up as an alias, in capitals.
  if (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
    Select(Integer(rest, "SELECT"));
    return;
  }
  const std::string alias = Upper(rest);
  for (int n = 1; n <= SelectableAreas; ++n) {
    if (WorkAreaTable[n] && WorkAreaTable[n]->alias == alias) {
      Select(n);
      return;
    }
  }
  throw ToolError("SELECT: no work area has the alias " + alias);
}

void Shell::Go(std::string_view rest) {
  Current("GO", fallbackPage_);
  const std::string where = Upper(rest);
  if (where == "TOP")
    GoTop();
  else if (IsKeyword(where, "BOTTOM"))
    GoBottom();
  else
    GO(Integer(rest, "GO"));
}

void Shell::Skip(std::string_view rest) {
  Current("SKIP", fallbackPage_);
  // SKIP alone moves one record forward; SKIP -2 asks for two back.
  SKIP(rest.empty() ? 1 : Integer(rest, "SKIP"));
}

void Shell::AppendBlank(std::string_view rest) {
  if (Upper(rest) != "BLANK") throw ToolError("APPEND: only APPEND BLANK is known here");
  Current("APPEND", fallbackPage_);
  // True asks for the append lock: the new record does not exist yet, so there is no record to
  // lock.
  UnderLock(true, [] {
    ClearRecord();
    Append();
  });
}

void Shell::LocateFor(std::string_view rest) {
  const TableView table = Current("LOCATE", fallbackPage_);
  std::string_view condition;
  if (FirstWord(rest, condition) != "FOR") throw ToolError("LOCATE FOR field = value");
  // The first equals sign divides name from value, so CITY = "A=B" looks for A=B.
  const size_t equals = condition.find('=');
  if (equals == std::string_view::npos) throw ToolError("LOCATE FOR field = value");
  const std::string_view name = Trim(condition.substr(0, equals));
  table.FieldIndex(name);
  const Literal literal = ParseLiteral(condition.substr(equals + 1));
  // The number is used only for a numeric literal; for text and logicals the parse has no effect
  // on the value chosen below.
  double number = 0;
  std::from_chars(literal.text.data(), literal.text.data() + literal.text.size(), number);
  const LocateValue value = literal.kind == Literal::Kind::Number ? LocateValue(number)
                            : literal.kind == Literal::Kind::Logical
                                ? LocateValue(literal.text == "T")
                                : LocateValue(EncodeText(literal.text, "LOCATE"));
  LocateField(name, value, false, false);
  ReportPosition();
}

void Shell::ContinueLocate() {
  Current("CONTINUE", fallbackPage_);
  Continue();
  ReportPosition();
}

void Shell::SetIndexOrOrder(bool index, std::string_view target) {
  Current(index ? "SET INDEX" : "SET ORDER", fallbackPage_);
  if (index) {
    OpenIndexFile(EncodeText(target, "SET INDEX"));
    return;
  }
  // SET ORDER TO TAG name, or the name or number alone.
  std::string_view name;
  // FirstWord has already cut the first word off name, so without TAG the whole target is put
  // back. "TAG CITY" gives CITY; "2" would otherwise leave name empty.
  if (FirstWord(target, name) != "TAG") name = target;
  SelectOrder(EncodeText(name, "SET ORDER"));
}

void Shell::Seek(std::string_view rest) {
  Current("SEEK", fallbackPage_);
  // An open index in record order: the engine would report an internal error.
  if (CurrentWorkArea()->productionIndex && ControllingOrder() == 0)
    throw ToolError("SEEK searches the controlling tag: SET ORDER TO TAG name first");
  const Literal key = ParseLiteral(rest);
  if (key.kind == Literal::Kind::Logical)
    throw ToolError("SEEK: a key is text, a number or a date");
  const bool found =
      SeekKey(key.kind == Literal::Kind::Text ? EncodeText(key.text, "SEEK") : key.text);
  Say(found ? "Record = " + std::to_string(RecNo()) + "\n" : "No find\n");
}

void Shell::ReportPosition() {
  Say(dEOF() ? "End of LOCATE scope\n" : "Record = " + std::to_string(RecNo()) + "\n");
}

void Shell::Print(std::string_view rest) {
  const TableView table = Current("?", fallbackPage_);
  std::string line;
  for (std::string_view item : SplitItems(rest)) {
    // Functions and fields are tried first, so they work without the expression layer. The line is
    // printed after the last item, so a failing item means that nothing is shown.
    std::optional<std::string> value = BuiltInValue(table, item);
    if (!value) value = ExpressionValue(EncodeText(item, "?"));
    if (!value)
      throw ToolError(
          "? shows fields, RECNO(), RECCOUNT(), EOF(), BOF() and DELETED(); other "
          "expressions need the expression layer");
    line += (line.empty() ? "" : " ") + *value;
  }
  Say(line + "\n");
}

void Shell::Set(std::string_view rest) {
  std::string_view value;
  const std::string what = FirstWord(rest, value);
  if (IsKeyword(what, "DELETED")) {
    Current("SET DELETED", fallbackPage_);
    const std::string state = Upper(value);
    if (state != "ON" && state != "OFF") throw ToolError("SET DELETED ON or OFF");
    SetIgnoreDel(state == "ON");
  } else if (IsKeyword(what, "CENTURY")) {
    const std::string state = Upper(value);
    if (state != "ON" && state != "OFF") throw ToolError("SET CENTURY ON or OFF");
    CenturyOn = state == "ON" ? 1 : 0;
  } else if (IsKeyword(what, "SAFETY")) {
    const std::string state = Upper(value);
    if (state != "ON" && state != "OFF") throw ToolError("SET SAFETY ON or OFF");
    safety_ = state == "ON";
  } else if (IsKeyword(what, "FILTER")) {
    std::string_view condition;
    if (FirstWord(value, condition) != "TO") throw ToolError("SET FILTER TO [condition]");
    SetFilter(condition);
  } else if (IsKeyword(what, "INDEX") || IsKeyword(what, "ORDER")) {
    std::string_view target;
    if (FirstWord(value, target) != "TO") throw ToolError("SET " + what + " TO ...");
    SetIndexOrOrder(IsKeyword(what, "INDEX"), target);
  } else {
    throw ToolError("unknown SET " + what);
  }
}

}  // namespace vorel::cli
