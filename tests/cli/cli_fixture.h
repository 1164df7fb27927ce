#pragma once
// Shared pieces of the tool's tests: a fresh directory and engine per test, running the vorel
// program with its output and status captured, golden files, and the fixture tables (written by
// python3-dbf and by the engine) with a fixed last-update date so that outputs are stable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HandleErrorsAtOnce = false;
    AnsiData = true;
  }
  void TearDown() override { CloseAll(); }

  TempDir dir_;
  EngineScope engine_;
};

// A text as one shell word.
std::string Quoted(const std::string& text);

// Runs "vorel " + arguments (a shell word list) with standard output and error captured.
ToolRun RunTool(const std::string& arguments);
// The same with the given text as standard input.
ToolRun RunToolWithInput(const std::string& arguments, const std::string& input);
// The same on a pseudo-terminal (through script(1)): what a person sees.
// Input, when given, is typed at the terminal.
ToolRun RunToolOnTerminal(const std::string& arguments, const std::string& input = "");

// Compares text with golden/<name>; VOREL_UPDATE_GOLDEN=1 rewrites the file instead.
void ExpectGolden(const std::string& name, const std::string& text);

// Runs a script with Debian's python3; false when it failed (its error output is added to the
// test's failure message by the caller's ASSERT).
bool RunPython(const std::string& script);
bool HasPythonModule(const std::string& module);

// Every tag of an index file as Perl's XBase::Index reads it: one "TAG: records in key order"
// line per tag (record numbers separated by spaces), or the script's error output.
std::string PerlTagOrder(const std::string& dbf, const std::string& mdx);

// Sets the last-update date of a table's header (dBASE III/IV and 7 layout).
void SetHeaderDate(const std::string& path, int year, int month, int day);

// movies.dbf through python3-dbf: code page 1252 (language driver 0x03), five fields of the
// types C N D N L, three records, the third deleted, one title with an accented letter.
void WritePythonMovies(const std::string& path = "movies.dbf");

// Through python3-dbf: NAME C 10 and NOTES M (a dBASE III memo file), one record per (name, memo)
// pair; `then` is Python run on the open table `t` before it is closed.
void WritePythonNotes(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& records,
                      const std::string& then = "");

// A raw record of the engine table: NAME C 10, QTY N 5, BORN D 8, OK L 1, PRICE N 7.2.
std::string EngineRecord(char flag, const std::string& name, const std::string& qty,
                         const std::string& born, char ok, const std::string& price);
// Alpha, Beta and a deleted Gamma.
std::vector<std::string> EngineRecords();
// The engine table through the table layer (header, records, end marker).
void WriteEngineTable(const std::string& path, const std::vector<std::string>& records);

}  // namespace vorel::test
