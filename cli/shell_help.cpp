// HELP at the dot prompt: every command with its form, or one command's.
#include <string>

#include "cli/shell.h"

namespace vorel::cli {
namespace {

struct CommandHelp {
  const char* name;
  const char* form;
};

constexpr const char* ScopeClauses = "[FOR condition] [WHILE condition] [NEXT n] [ALL|REST]";

const CommandHelp Commands[] = {
    {"?", "? expression[, expression ...]"},
    {"APPEND", "APPEND BLANK | APPEND FROM file [FOR condition]"},
    {"CONTINUE", "CONTINUE"},
    {"COPY", "COPY TO file [FIELDS a, b] [FOR condition]"},
    {"COUNT", "COUNT [scope]"},
    {"DELETE", "DELETE [scope]"},
    {"DISPLAY", "DISPLAY [expressions] [scope] | DISPLAY STRUCTURE"},
    {"GO", "GO TOP | GO BOTTOM | GO n"},
    {"HELP", "HELP [command]"},
    {"INDEX", "INDEX ON key TAG name [FOR condition] [UNIQUE] [DESCENDING]"},
    {"LIST", "LIST [expressions] [scope]"},
    {"LOCATE", "LOCATE FOR field = value"},
    {"PACK", "PACK"},
    {"QUIT", "QUIT"},
    {"RECALL", "RECALL [scope]"},
    {"REPLACE", "REPLACE field WITH expression[, field WITH expression ...] [scope]"},
    {"SEEK", "SEEK value"},
    {"SELECT", "SELECT n | SELECT alias"},
    {"SET",
     "SET CENTURY ON|OFF | SET DELETED ON|OFF | SET FILTER TO [condition] | "
     "SET INDEX TO [file] | SET ORDER TO [TAG] name|n | SET SAFETY ON|OFF"},
    {"SKIP", "SKIP [n]"},
    {"SUM", "SUM expression[, ...] [scope]"},
    {"USE", "USE [file [EXCLUSIVE] [ALIAS name]]"},
    {"ZAP", "ZAP"},
};

}  // namespace

void Shell::Help(std::string_view command) {
  std::string name(command);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string text;
  for (const CommandHelp& help : Commands)
    if (name.empty() || name == help.name) text += std::string(help.form) + "\n";
  if (text.empty()) throw ToolError("HELP: no command " + std::string(command));
  if (name.empty() || text.find("scope") != std::string::npos)
    text += std::string("scope: ") + ScopeClauses + "\n";
  Say(text);
}

}  // namespace vorel::cli
