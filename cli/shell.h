#pragma once
// The dot prompt: dBASE commands on the work areas, one line at a time, from a person (with line
// editing and history) or from a script on standard input.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/table.h"
#include "runtime/hooks.h"

namespace vorel::cli {

class Shell {
 public:
  explicit Shell(uint16_t fallbackPage) : fallbackPage_(fallbackPage) {}
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  // Runs one line; false once it asked to quit. Engine errors and ToolError propagate.
  bool Execute(std::string_view line);

 private:
  void Use(std::string_view rest);
  void SelectArea(std::string_view rest);
  void Go(std::string_view rest);
  void Skip(std::string_view rest);
  void AppendBlank(std::string_view rest);
  void ReplaceFields(std::string_view rest);
  void ChangeDeletion(std::string_view rest, bool deleted);
  void LocateFor(std::string_view rest);
  void ContinueLocate();
  void List(std::string_view rest, bool wholeTable);
  void Print(std::string_view rest);
  void Set(std::string_view rest);
  void ReportPosition();
  void SetIndexOrOrder(bool index, std::string_view target);
  void Seek(std::string_view rest);
  void SetFilter(std::string_view condition);
  void Count(std::string_view rest);
  void Sum(std::string_view rest);
  void Help(std::string_view command);
  // INDEX ON, COPY TO, APPEND FROM, PACK and ZAP: the table's files rewritten as the tool's
  // commands do, with the work areas closed meanwhile and opened again afterwards.
  void IndexOn(std::string_view rest);
  void CopyTo(std::string_view rest);
  void AppendFrom(std::string_view rest);
  void RewriteInUse(const std::string& command, std::string_view rest);
  // Closes every work area, runs the command on the current one's table, and opens them again.
  void RewriteFiles(const std::string& command,
                    const std::function<void(const TableOptions&)>& run);
  // The current work area's table (its code page selected); ToolError when none is open.
  TableView InUse(std::string_view command) const;
  // Frees the filter set in work area n, taking it off the area first.
  void ClearFilter(int n);

  uint16_t fallbackPage_;
  bool safety_ = true;                      // SET SAFETY: ZAP asks first on a terminal
  std::map<int, CompiledExpr*> filters_;    // by work area, set with SET FILTER TO
  std::map<int, std::string> filterTexts_;  // their conditions, to set again after a rewrite
};

// On a terminal: asks question and answers whether the reply was Y (or yes). Elsewhere true,
// since a script has nobody to answer.
bool ConfirmedOnTerminal(const std::string& question);
// Writes text to standard output.
void Say(const std::string& text);
// Runs a change of the current work area under the lock a shared table needs (the record's, or
// the append lock); ToolError when another program holds it.
void UnderLock(bool append, const std::function<void()>& change);

// Items separated by commas outside quotes and parentheses.
std::vector<std::string_view> ExpressionItems(std::string_view text);

// Runs the shell on the table, if one is given; answers the exit status.
int RunShell(const std::string& file, uint16_t fallbackPage);

}  // namespace vorel::cli
