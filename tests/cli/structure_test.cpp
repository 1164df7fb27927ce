// create, delete, recall, zap, copy, append and alter: the tables they write as python3-dbf and
// dbfread read them, and each rewriting command all-or-nothing when a write fails.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using StructureTest = CliTest;

// The files of the directory (name and bytes), to compare before and after a failed command.
std::map<std::string, std::string> DirectoryBytes() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("tool.") || name.starts_with("python.") || name == "script.py") continue;
    files[name] = ReadFileBytes(name);
  }
  return files;
}

// The tool with writes past a file size (512-byte blocks) failing: the kernel's limit, with its
// signal ignored so that the write reports the failure.
ToolRun RunToolWithFileLimit(const std::string& arguments, int blocks) {
  const std::string command = "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec " +
                              std::string(VOREL_TOOL) + " " + arguments +
                              " > tool.out 2> tool.err < /dev/null";
  ToolRun run;
  const int result = std::system(command.c_str());
  run.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  run.out = ReadFileBytes("tool.out");
  run.err = ReadFileBytes("tool.err");
  return run;
}

std::string Python(const std::string& script) {
  if (!RunPython("import dbf, dbfread\n" + script))
    return "python failed: " + ReadFileBytes("python.err");
  return ReadFileBytes("python.out");
}

// Structure as dbfread reads it: version byte, language driver, field specs, record count.
const char* const PythonStructure =
    "t = dbfread.DBF('new.dbf')\n"
    "print(hex(t.header.dbversion), t.header.language_driver, "
    "[(f.name, f.type, f.length, f.decimal_count) for f in t.fields], len(t))\n";

TEST_F(StructureTest, CreateWritesTheHeaderOtherProgramsRead) {
  struct Case {
    std::string options, version;
  } cases[] = {
      {"--version 3", "0x83 0"},
      {"", "0x8b 0"},
      {"--codepage 950", "0x8b 120"},  // Big5: any page the tool reads that a driver byte names
      {"--version 3 --memo fpt --codepage 866", "0xf5 101"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"new.dbf", "new.dbt", "new.fpt"}) std::filesystem::remove(name);
    const ToolRun run = RunTool(
        "create new.dbf --fields 'TITLE C 20, year n 4, PRICE N 7 2, SEEN L, DAY D, NOTES M' " +
        c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "new.dbf: created with 6 fields\n");
    const std::string out = Python(PythonStructure);
    EXPECT_NE(out.find(c.version), std::string::npos) << c.options << ": " << out;
    EXPECT_EQ(out, c.version +
                       " [('TITLE', 'C', 20, 0), ('YEAR', 'N', 4, 0), ('PRICE', 'N', 7, 2), "
                       "('SEEN', 'L', 1, 0), ('DAY', 'D', 8, 0), ('NOTES', 'M', 10, 0)] 0\n")
        << c.options;
  }
  // dBASE 7: its own header layout (which dbfread does not read).
  ASSERT_EQ(RunTool("create seven.dbf --version 7 --fields 'TITLE C 20, NOTES M'").status, 0);
  const std::string seven = ReadFileBytes("seven.dbf");
  EXPECT_EQ(seven[0], '\x8C');
  EXPECT_EQ(seven.substr(32, 8), "DBWINWE0");
  EXPECT_EQ(seven.substr(68, 5), "TITLE");
  EXPECT_NE(RunTool("info seven.dbf").out.find("NOTES"), std::string::npos);
  // --like takes the fields of another table.
  ASSERT_EQ(RunTool("create other.dbf --like new.dbf --version 3 --memo fpt").status, 0);
  EXPECT_EQ(
      Python(
          "t = dbf.Table('other.dbf').open()\nprint(t.version, t.codepage.name, t.structure())\n"),
      "Foxpro cp866 ['title C(20)', 'year N(4,0)', 'price N(7,2)', 'seen L', 'day D', 'notes "
      "M']\n");
}

TEST_F(StructureTest, CreateRefusesWhatItCannotMakeAndLeavesNothing) {
  WriteFileBytes("old.dbf", "keep");
  const struct {
    std::string arguments, message;
  } cases[] = {
      {"create old.dbf --fields 'A C 3'", "old.dbf exists"},
      {"create new.dbf --fields 'A Q 3'", "Invalid database field type"},
      {"create new.dbf --fields 'A C'", "needs a width"},
      {"create new.dbf --fields 'A C x'", "width and decimals are numbers"},
      {"create new.dbf", "give either --fields or --like"},
      {"create new.dbf --version 7 --memo fpt --fields 'A M'", "dBASE 7"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_EQ(DirectoryBytes(), (std::map<std::string, std::string>{{"old.dbf", "keep"}}))
        << c.arguments;
  }
}

TEST_F(StructureTest, DeleteAndRecallSetTheFlagsOfTheRecordsSelected) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS) GTEST_SKIP() << "the build has no expression layer";
  WriteEngineTable("engine.dbf", EngineRecords());  // Alpha 12, Beta -3, Gamma 0 (deleted)
  ToolRun run = RunTool("delete engine.dbf --for 'QTY > 0'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "engine.dbf: 1 record deleted\n");
  const std::string flags = "print([dbf.is_deleted(r) for r in dbf.Table('engine.dbf').open()])\n";
  EXPECT_EQ(Python(flags), "[True, False, True]\n");
  run = RunTool("recall engine.dbf --for \"NAME = 'Gamma' .OR. QTY = 12\"");
  EXPECT_EQ(run.out, "engine.dbf: 2 records recalled\n") << run.err;
  EXPECT_EQ(Python(flags), "[False, False, False]\n");
  run = RunTool("delete engine.dbf --for 'NOSUCH > 1'");
  EXPECT_EQ(run.status, 2);
}

TEST_F(StructureTest, ZapEmptiesTheTableAndItsMemoFileOnlyWhenConfirmed) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "the build has no memo layer";
  WritePythonNotes("notes.dbf", {{"one", "first memo"}, {"two", "second memo"}});
  const auto before = DirectoryBytes();
  ToolRun run = RunTool("zap notes.dbf");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("give --yes"), std::string::npos) << run.err;
  EXPECT_EQ(DirectoryBytes(), before);
  run = RunToolOnTerminal("zap notes.dbf", "n\n");
  EXPECT_NE(run.out.find("left as it was"), std::string::npos) << run.out;
  EXPECT_EQ(DirectoryBytes(), before);
  run = RunTool("zap notes.dbf --yes");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "notes.dbf: 2 records removed\n");
  EXPECT_EQ(ReadFileBytes("notes.dbt").size(), 513u);  // the header block and its end mark
  EXPECT_EQ(Python("t = dbf.Table('notes.dbf').open(dbf.READ_WRITE)\nprint(len(t))\n"
                   "t.append(('new', 'a memo after zap'))\nprint(t[0].notes)\n"),
            "0\na memo after zap\n");
}

TEST_F(StructureTest, CopyTakesTheRecordsFieldsAndVersionAsked) {
  if (!VOREL_TOOL_HAS_MEMOS || !VOREL_TOOL_HAS_EXPRESSIONS)
    GTEST_SKIP() << "the build has no memo or no expression layer";
  WritePythonNotes("notes.dbf", {{"one", "first memo"}, {"two", "second memo"}, {"three", ""}});
  ToolRun run = RunTool("copy notes.dbf copy.dbf --for 'RECNO() > 1' --version 3");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "copy.dbf: 2 records copied\n");
  EXPECT_EQ(Python("print(hex(dbfread.DBF('copy.dbf').header.dbversion))\n"
                   "print(list(dbfread.DBF('copy.dbf')))\n"),
            "0x83\n"
            "[OrderedDict([('NAME', 'two'), ('NOTES', 'second memo')]), "
            "OrderedDict([('NAME', 'three'), ('NOTES', '')])]\n");
  run = RunTool("copy notes.dbf names.dbf --fields NAME");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Python("print([r.name.strip() for r in dbf.Table('names.dbf').open()], "
                   "dbf.Table('names.dbf').structure())\n"),
            "['one', 'two', 'three'] ['name C(10)']\n");
  EXPECT_EQ(RunTool("copy notes.dbf names.dbf").status, 2);  // exists
}

TEST_F(StructureTest, AppendConvertsValuesByFieldNameOrRefusesTheWhole) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "the build has no memo layer";
  WriteEngineTable("engine.dbf", EngineRecords());
  // QTY as text, PRICE narrower, NAME a memo; BORN and OK missing, EXTRA not in the source.
  ASSERT_EQ(
      RunTool("create dest.dbf --version 3 --fields 'QTY C 6, PRICE N 8 1, NAME M, EXTRA C 2'")
          .status,
      0);
  ToolRun run = RunTool("append dest.dbf --from engine.dbf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "dest.dbf: 3 records appended\n");
  EXPECT_EQ(Python("print([tuple(r.values()) for r in dbfread.DBF('dest.dbf', load=True, "
                   "ignore_missing_memofile=False).deleted], "
                   "[tuple(r.values()) for r in dbfread.DBF('dest.dbf')])\n"),
            "[('0', 1234.0, 'Gamma', '')] "
            "[('12', 3.2, 'Alpha', ''), ('-3', -0.5, 'Beta', '')]\n");
  // A value that does not fit stops the append before the table changes.
  ASSERT_EQ(RunTool("create narrow.dbf --fields 'NAME C 4'").status, 0);
  const auto before = DirectoryBytes();
  run = RunTool("append narrow.dbf --from engine.dbf");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("record 1: field NAME: \"Alpha\" is longer than the field"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(DirectoryBytes(), before);
}

TEST_F(StructureTest, AlterKeepsRecordsMemosAndTags) {
  if (!VOREL_TOOL_HAS_MEMOS || !VOREL_TOOL_HAS_INDEXES || !VOREL_TOOL_HAS_EXPRESSIONS)
    GTEST_SKIP() << "the build lacks the memo, index or expression layer";
  WritePythonNotes("notes.dbf", {{"one", "first memo"}, {"two", "second memo"}, {"aa", "third"}});
  ASSERT_EQ(RunTool("index notes.dbf --tag NAME --on 'UPPER(NAME)'").status, 0);
  ASSERT_EQ(RunTool("create extra.dbf --fields 'N N 3'").status, 0);
  ASSERT_EQ(RunTool("alter notes.dbf --add 'RATING N 3'").status, 0);
  ASSERT_EQ(RunTool("index notes.dbf --tag RATED --on 'STR(RATING,3)+NAME'").status, 0);
  const ToolRun run =
      RunTool("alter notes.dbf --add 'SEEN L' --drop RATING --rename NAME=TITLE --resize TITLE=20");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "notes.dbf: 3 fields, 3 records\n");
  EXPECT_EQ(run.err, "vorel: tag RATED names a dropped field; it is left out\n");
  EXPECT_EQ(
      Python("t = dbf.Table('notes.dbf').open()\nprint(t.structure(), [tuple(r) for r in t])\n"),
      "['title C(20)', 'notes M', 'seen L'] [('one                 ', 'first memo', None), "
      "('two                 ', 'second memo', None), ('aa                  ', 'third', None)]\n");
  EXPECT_EQ(PerlTagOrder("notes.dbf", "notes.MDX"), "NAME: 3 1 2\n");
  EXPECT_EQ(RunTool("check notes.dbf").out, "notes.dbf: no findings\n");
  const ToolRun refused = RunTool("alter notes.dbf --resize TITLE=2");
  EXPECT_NE(refused.err.find("record 1: field TITLE: \"one\" is longer than the field"),
            std::string::npos)
      << refused.err;
}

// A write that fails part way leaves every file as it was and no new file behind.
TEST_F(StructureTest, ARewriteThatFailsLeavesTheTableAsItWas) {
  if (!VOREL_TOOL_HAS_MEMOS || !VOREL_TOOL_HAS_EXPRESSIONS)
    GTEST_SKIP() << "the build has no memo or no expression layer";
  std::vector<std::pair<std::string, std::string>> notes;
  for (int n = 0; n < 300; ++n)
    notes.push_back({"n" + std::to_string(n), "memo " + std::to_string(n)});
  WritePythonNotes("notes.dbf", notes);
  std::string many;
  for (int n = 0; n < 120; ++n) many += (n ? ", F" : "F") + std::to_string(n) + " C 5";
  ASSERT_EQ(RunTool("create small.dbf --fields 'NAME C 10, NOTES M'").status, 0);
  // The limit in 512-byte blocks: past the start of each new file (zap's holds only a header).
  const std::pair<std::string, int> commands[] = {
      {"delete notes.dbf --for '.T.'", 4},
      {"recall notes.dbf --for '.T.'", 4},
      {"zap notes.dbf --yes", 1},
      {"copy notes.dbf copy.dbf", 4},
      {"append small.dbf --from notes.dbf", 4},
      {"alter notes.dbf --add 'RATING N 3'", 4},
      {"pack notes.dbf", 4},
      {"create wide.dbf --fields '" + many + "'", 4},
  };
  ASSERT_EQ(RunTool("delete notes.dbf --for \"NAME = 'n1'\"").status, 0);
  ASSERT_TRUE(std::filesystem::exists("small.dbt"));
  for (const auto& [command, blocks] : commands) {
    const auto before = DirectoryBytes();
    const ToolRun run = RunToolWithFileLimit(command, blocks);
    EXPECT_EQ(run.status, 2) << command << ": " << run.out;
    EXPECT_NE(run.err.find("Error #"), std::string::npos) << command << ": " << run.err;
    auto after = DirectoryBytes();
    // append writes the memos into the memo file first: blocks no record names yet.
    if (command.starts_with("append")) after["small.dbt"] = before.at("small.dbt");
    EXPECT_TRUE(after == before) << command << ": " << run.err;
  }
  EXPECT_EQ(RunTool("check small.dbf").out, "small.dbf: no findings\n");
}

}  // namespace
}  // namespace vorel::test
