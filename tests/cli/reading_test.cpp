// info, list and export against tables of python3-dbf and of the engine: golden outputs, code
// pages, the terminal form, and how failures reach the exit status and standard error.
#include <cstdio>

#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using ReadingTest = CliTest;

// Runs the reading commands on small tables and compares their output with golden files or with
// text given in the test. Tables for special cases are made by writing a normal one and then
// changing single header bytes, as with the record count and the code page. Output is taken
// through files for the plain form and through a pseudo-terminal for the aligned list and the
// progress bar. Tests that depend on memos or expressions have a branch for each kind of build, so
// a missing layer must still give its own message. Failing commands are expected to exit with 2.
TEST_F(ReadingTest, GoldenOutputsOfAPythonTable) {
  WritePythonMovies();
  struct Case {
    const char* arguments;
    const char* golden;
  };
  // The third case names its fields in mixed case and not in table order, and includes the deleted
  // record.
  const Case cases[] = {
      {"info movies.dbf", "python_info.txt"},
      {"list movies.dbf", "python_list.tsv"},
      {"list movies.dbf --deleted --fields year,TITLE", "python_list_deleted.tsv"},
      {"export movies.dbf --csv", "python_export.csv"},
      {"export movies.dbf --json", "python_export.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    // Standard error is a file here, so no progress bar may appear in it.
    EXPECT_EQ(run.err, "");
    ExpectGolden(c.golden, run.out);
  }
}

TEST_F(ReadingTest, GoldenOutputsOfAnEngineTable) {
  WriteEngineTable("engine.dbf", EngineRecords());
  // Two of the cases include the deleted Gamma, the record with a blank date and a logical of '?'.
  const struct {
    const char* arguments;
    const char* golden;
  } cases[] = {
      {"info engine.dbf", "engine_info.txt"},
      {"list engine.dbf --deleted", "engine_list.tsv"},
      {"export engine.dbf --json --deleted", "engine_export.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectGolden(c.golden, run.out);
  }
}

// Opening never lets a table reach past its file; info still shows what the header says.
TEST_F(ReadingTest, InfoShowsTheHeadersCountBesideTheFiles) {
  WriteEngineTable("engine.dbf", EngineRecords());
  std::string bytes = ReadFileBytes("engine.dbf");
  // This is the low byte of the little-endian record count, which was 3. The file keeps its 193 +
  // 3 * 32 + 1 = 290 bytes, so it still holds just three records.
  bytes[4] = 5;
  WriteFileBytes("engine.dbf", bytes);
  const ToolRun run = RunTool("info engine.dbf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Records:          5 in header, 3 by file size\n"), std::string::npos)
      << run.out;
}

TEST_F(ReadingTest, MemoTablesShowTheirMemoFile) {
  WritePythonNotes("memo.dbf", {{"one", "first memo"}});
  // The notes writer leaves the date alone, and the golden file needs a fixed one.
  SetHeaderDate("memo.dbf", 2024, 12, 31);
  const ToolRun info = RunTool("info memo.dbf");
  EXPECT_EQ(info.status, 0) << info.err;
  ExpectGolden("python_memo_info.txt", info.out);
  // With NOTES left out of the field list, the export works even in a build without the memo
  // layer.
  EXPECT_EQ(RunTool("export memo.dbf --csv --fields name").out, "NAME\none\n");
  const ToolRun memo = RunTool("export memo.dbf --csv");
  if (VOREL_TOOL_HAS_MEMOS) {
    EXPECT_EQ(memo.out, "NAME,NOTES\none,first memo\n") << memo.err;
  } else {
    EXPECT_EQ(memo.status, 2);
    EXPECT_NE(memo.err.find("NOTES is a memo field"), std::string::npos) << memo.err;
  }
  std::remove("memo.dbt");
  const ToolRun missing = RunTool("info memo.dbf");
  if (VOREL_TOOL_HAS_MEMOS) {  // the memo layer refuses to open the table without its memo file
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("Error # 2 (File not found)"), std::string::npos) << missing.err;
    // A missing memo file makes info fail with 2, but for check it is a finding, printed on
    // standard output with status 1.
    const ToolRun check = RunTool("check memo.dbf");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("memo.dbf: memo file: Error # 2 (File not found)"), std::string::npos)
        << check.out;
  } else {
    EXPECT_NE(missing.out.find("DBT (dBASE III), memo.DBT (missing)"), std::string::npos);
  }
}

TEST_F(ReadingTest, OnATerminalTheListIsAligned) {
  WritePythonMovies();
  // Carriage returns are already taken out of the captured text, so the golden file has plain line
  // feeds.
  const ToolRun run = RunToolOnTerminal("list movies.dbf");
  EXPECT_EQ(run.status, 0);
  ExpectGolden("python_list_terminal.txt", run.out);
}

// A person watching a long export sees a bar; a program reading the error output sees nothing
// (the golden runs above are piped and expect empty standard error).
TEST_F(ReadingTest, OnATerminalAnExportShowsItsProgress) {
  WritePythonMovies();
  // The rows go to a file, which leaves the terminal to the progress bar.
  const ToolRun run = RunToolOnTerminal("export movies.dbf --csv -o out.csv");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("export ["), std::string::npos) << run.out;
  // One record of three is 33%. The deleted record counts towards the total although it is not
  // exported; with the two live ones alone the step would be 50%.
  EXPECT_NE(run.out.find(" 33%"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes("out.csv"), RunTool("export movies.dbf --csv").out);
}

// Read alone, a table is read in blocks; a program that has it open for writing keeps it shared.
TEST_F(ReadingTest, ATableOpenElsewhereForWritingIsStillRead) {
  WriteEngineTable("engine.dbf", EngineRecords());
  const std::string alone = RunTool("export engine.dbf --csv").out;
  // Opened without EXCLUSIVE, so the tool can share the table while this process holds it.
  Use("engine.dbf");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  const ToolRun run = RunTool("export engine.dbf --csv");
  CloseArea();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, alone);
  // Comparing with the earlier run alone would pass if both were wrong in the same way, so the
  // text is also given in full.
  EXPECT_EQ(run.out,
            "NAME,QTY,BORN,OK,PRICE\nAlpha,12,2024-12-31,T,3.25\nBeta,-3,1999-01-02,F,-0.50\n");
}

TEST_F(ReadingTest, ExportToAFileWritesNothingToStandardOutput) {
  WritePythonMovies();
  const ToolRun run = RunTool("export movies.dbf --csv -o out.csv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes("out.csv"), RunTool("export movies.dbf --csv").out);
}

// Text follows the language-driver byte when it names a page, else --codepage.
TEST_F(ReadingTest, TextIsDecodedInTheTablesCodePage) {
  // "Жук" in 866 and in 1251, and "é" in 850.
  const struct {
    // Goes into byte 29 of the header, the language-driver byte; zero names no page.
    uint8_t driver;
    // The name as raw bytes of the table's code page, not UTF-8.
    std::string stored;
    const char* option;
    // The same name in UTF-8, the form in which the export writes it.
    const char* expected;
  } cases[] = {
      {0x65, "\x86\xE3\xAA", "", "Жук"},
      {0xC9, "\xC6\xF3\xEA", "", "Жук"},
      {0x02, "\x82", "", "é"},
      {0x00, "\x86\xE3\xAA", "--codepage 866", "Жук"},
      {0x00, "\x82", "", "é"},                           // 437 by default
      {0x65, "\x86\xE3\xAA", "--codepage 1252", "Жук"},  // the table's byte wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // The name is padded by bytes: three stored bytes get seven blanks, whatever characters they
    // stand for.
    WriteEngineTable("text.dbf", {EngineRecord(' ', c.stored, "1", "", 'T', "")});
    std::string bytes = ReadFileBytes("text.dbf");
    bytes[29] = static_cast<char>(c.driver);
    WriteFileBytes("text.dbf", bytes);
    // In the last case 0x86 would be a dagger in page 1252, so getting Cyrillic text shows that
    // the option was not used.
    const ToolRun run = RunTool(std::string("export text.dbf --csv --fields name ") + c.option);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("NAME\n") + c.expected + "\n");
  }
}

TEST_F(ReadingTest, FailuresExitWithTwoAndTheEnginesMessage) {
  WritePythonMovies();
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"info missing.dbf", "vorel: Error # 2 (File not found)\nFailure to open "},
      {"list movies.dbf --fields title,nosuch", "vorel: no field nosuch in "},
      {"export movies.dbf", "give --csv or --json"},
      {"export movies.dbf --csv --json", "excludes"},
      {"frobnicate", "A subcommand is required"},
      {"list", "FILE is required"},
      {"info movies.dbf --codepage 1257", "--codepage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(ReadingTest, HelpExitsWithZero) {
  for (const char* arguments : {"--help", "list --help", "import --help"}) {
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, 0) << arguments;
    // Help that was asked for goes to standard output, unlike the usage errors above.
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
  }
}

// --for is compiled by the expression layer and applied as the work area's filter.
TEST_F(ReadingTest, ConditionsSelectRecords) {
  WritePythonMovies();
  const ToolRun run = RunTool("list movies.dbf --fields title --for 'YEAR > 1925'");
  if (VOREL_TOOL_HAS_EXPRESSIONS) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "#\tTITLE\n1\tMetropolis\n2\tAmélie, \"le\" film\n");
    const ToolRun export_ = RunTool(
        "export movies.dbf --csv --fields year --deleted "
        "--for 'UPPER(TITLE) = \"NOSF\" .OR. SEEN'");
    EXPECT_EQ(export_.out, "YEAR,_deleted\n1927,F\n1922,T\n") << export_.err;
    const struct {
      const char* condition;
      const char* message;
    } refused[] = {{"YEAR >", "Error # 351"}, {"TITLE", "\"TITLE\" is not a logical condition"}};
    for (const auto& c : refused) {
      const ToolRun bad = RunTool(std::string("list movies.dbf --for '") + c.condition + "'");
      EXPECT_EQ(bad.status, 2) << c.condition;
      EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    }
  } else {
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--for needs the expression layer"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace vorel::test
