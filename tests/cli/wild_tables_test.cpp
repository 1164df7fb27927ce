// Every table in the wild-tables folder (written by other programs) through the tool: those it
// reads come through byte for byte, as dbfread and the readings shipped with them say; the
// others are refused with the engine's message.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {
namespace {

class WildTablesTest : public CliTest {};

std::string Wild(const std::string& relative) {
  return std::string(VOREL_WILD_TABLES) + "/" + relative;
}
std::string Script(const std::string& name) {
  return std::string(VOREL_GOLDEN_DIR) + "/../wild/" + name;
}

struct Expectation {
  uint16_t codePage = 0;  // the page of the text: from the driver byte when 0
  std::string refusal;    // empty: the table is read
  std::string summary;    // the field listing shipped with it, when there is one
  std::vector<std::pair<std::string, int>> records;  // record files and their index
  bool dbfread = true;                               // dbfread reads no dBASE II table
  // The summary of the dBASE II table gives its N 8.3 fields as 8.0 (its reader takes the
  // decimals from another byte; the records hold 6.000).
  bool summaryDecimals = true;
};

Expectation Read(uint16_t codePage = 0, std::string summary = "",
                 std::vector<std::pair<std::string, int>> records = {}) {
  Expectation e;
  e.codePage = codePage;
  e.summary = std::move(summary);
  e.records = std::move(records);
  return e;
}
Expectation Dbase2(Expectation e) {
  e.dbfread = false;
  e.summaryDecimals = false;
  return e;
}
Expectation Refused(std::string message) {
  Expectation e;
  e.refusal = std::move(message);
  return e;
}

// What each table must give. A table added to the folder fails the test until it is listed.
const std::map<std::string, Expectation>& Expectations() {
  static const std::map<std::string, Expectation> expectations = {
      {"dbfread/invalid_value.dbf", Read()},
      {"dbfread/people.dbf", Read()},
      {"dbfread/memotest.dbf", Refused("0x30: Visual FoxPro, not supported")},
      {"infused/cp1251.dbf", Refused("0x30: Visual FoxPro, not supported")},
      {"infused/mazovia.dbf", Refused("0x30: Visual FoxPro, not supported")},
      {"infused/dbase_31.dbf",
       Refused("0x31: Visual FoxPro with autoincrement fields, not supported")},
      {"infused/dbase_32.dbf",
       Refused("0x32: Visual FoxPro with varchar/varbinary fields, not supported")},
      {"infused/polygon.dbf", Refused("Error # 210 (Not a dBASE data file)")},  // no fields
      {"infused/dbase_8c.dbf", Refused("Field: ID [+]")},
      {"phpxbase/dBaseVII_int.dbf", Refused("Field: INT [I]")},
      {"infused/dbase_83_missing_memo.dbf", Refused("Memo file not found")},
      {"infused/dbase_02.dbf", Dbase2(Read(0, "infused/dbase_02_summary.txt"))},
      {"infused/dbase_03.dbf", Read(0, "infused/dbase_03_summary.txt")},
      // UTF-8 names and text under a driver byte (0xF0) that names no page.
      {"infused/dbase_03_cyrillic.dbf", Read(65001, "infused/dbase_03_cyrillic_summary.txt")},
      {"infused/dbase_83.dbf",
       Read(0, "infused/dbase_83_summary.txt",
            {{"infused/dbase_83_record_0.yml", 0}, {"infused/dbase_83_record_9.yml", 9}})},
      {"infused/dbase_8b.dbf", Read(0, "infused/dbase_8b_summary.txt")},
      {"infused/dbase_f5.dbf", Read(0, "infused/dbase_f5_summary.txt")},
      {"phpxbase/91.dbf", Read()},
      {"phpxbase/Foxpro2.dbf", Read()},
      {"phpxbase/cbrf_122019N1.dbf", Read(866)},
      {"phpxbase/dBaseIII.dbf", Read()},
      {"phpxbase/dBaseIII_nomemo.dbf", Read()},
      {"phpxbase/dBaseIV.dbf", Read()},
      {"phpxbase/pr90.dbf", Read()},
      {"phpxbase/socios.dbf", Read()},
      {"yortus/PYACFL.DBF", Read()},
      {"yortus/dbase_not_latin1.dbf", Read(950)},  // Big5 names and text, no driver byte
      {"jdbf/TEST.DBF", Read()},
  };
  return expectations;
}

std::string CodePageArgument(const Expectation& e) {
  return e.codePage ? " --codepage " + std::to_string(e.codePage) : "";
}

// The page the tool reads the table's text in, from its info.
int CodePageOf(const std::string& info) {
  const size_t at = info.find("Code page:");
  return at == std::string::npos ? 0 : std::stoi(info.substr(at + 10));
}

// The descriptors' name bytes of a dBASE III/IV table, as stored.
std::vector<std::string> StoredFieldNames(const std::string& table) {
  const std::string bytes = ReadFileBytes(table);
  std::vector<std::string> names;
  for (size_t at = 32; at + 32 <= bytes.size() && bytes[at] != '\r'; at += 32)
    names.push_back(bytes.substr(at, bytes.find('\0', at) - at).substr(0, 11));
  return names;
}

// Tables that copy and alter rebuild: fields named twice, in mixed case, with UTF-8 and Big5
// names (whose second bytes can be ASCII letters), an empty memo reference, a FoxPro character
// field of 300. The copy and the table altered there and back keep every name byte for byte and
// every record.
TEST_F(WildTablesTest, CopyAndAlterKeepNamesAndRecords) {
  if (!VOREL_TOOL_HAS_MEMOS || !VOREL_TOOL_HAS_EXPRESSIONS)
    GTEST_SKIP() << "the build has no memo or no expression layer";
  for (const std::string table :
       {"infused/dbase_03.dbf", "infused/dbase_03_cyrillic.dbf", "yortus/dbase_not_latin1.dbf",
        "infused/dbase_8b.dbf", "phpxbase/pr90.dbf"}) {
    SCOPED_TRACE(table);
    const std::filesystem::path source(Wild(table));
    for (const auto& entry : std::filesystem::directory_iterator(source.parent_path()))
      if (entry.path().stem() == source.stem())
        std::filesystem::copy_file(entry.path(), entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string file = source.filename().string();
    const std::string records = RunTool("export --csv --binary-memos " + file).out;
    const std::vector<std::string> names = StoredFieldNames(file);

    const ToolRun copy = RunTool("copy " + file + " copy.dbf");
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(RunTool("export --csv --binary-memos copy.dbf").out, records);
    EXPECT_EQ(StoredFieldNames("copy.dbf"), names);
    EXPECT_EQ(RunTool("check copy.dbf").status, 0);

    const ToolRun added = RunTool("alter " + file + " --add 'ZZNEW N 3'");
    ASSERT_EQ(added.status, 0) << added.err;
    std::vector<std::string> withNew = names;
    withNew.push_back("ZZNEW");
    EXPECT_EQ(StoredFieldNames(file), withNew);
    const ToolRun dropped = RunTool("alter " + file + " --drop ZZNEW");
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_EQ(StoredFieldNames(file), names);
    EXPECT_EQ(RunTool("export --csv --binary-memos " + file).out, records);
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().stem() == source.stem() || entry.path().stem() == "copy")
        std::filesystem::remove(entry.path());
  }
}

// A name the table has twice (Point_ID, C and N) becomes Point_ID_2 in a SQLite table as in JSON,
// each column with its own field's values; a CSV export, which names both Point_ID, imports back
// into the fields in order.
TEST_F(WildTablesTest, ARepeatedNameGetsAColumnOfItsOwnInSqlite) {
  const ToolRun run = RunTool("export --sqlite out.sqlite " + Quoted(Wild("infused/dbase_03.dbf")));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "vorel: field name Point_ID repeats; this one is exported as Point_ID_2\n"
            "out.sqlite: 14 records into table dbase_03\n");
  ASSERT_TRUE(
      RunPython("import sqlite3\n"
                "db = sqlite3.connect('out.sqlite')\n"
                "print(db.execute('SELECT Point_ID, Point_ID_2 FROM dbase_03').fetchone())\n"));
  EXPECT_EQ(ReadFileBytes("python.out"), "('0507121', 401)\n");
  const ToolRun csv = RunTool("export --csv -o out.csv " + Quoted(Wild("infused/dbase_03.dbf")));
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(
      RunTool("copy " + Quoted(Wild("infused/dbase_03.dbf")) + " empty.dbf --for '.F.'").status, 0);
  const ToolRun import = RunTool("import out.csv --into empty.dbf");
  ASSERT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(RunTool("export --csv empty.dbf").out, ReadFileBytes("out.csv"));
}

// Wide (here Big5) names take two terminal columns a character: the columns after them line up.
TEST_F(WildTablesTest, WideCharactersAreAlignedByTheirWidth) {
  const ToolRun info =
      RunTool("info --codepage 950 " + Quoted(Wild("yortus/dbase_not_latin1.dbf")));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("  #  Name        Type  Length  Decimals  Offset\n"
                          "  1  畜主姓名    C          8         0       1\n"
                          "  2  電話        C         10         0       9\n"),
            std::string::npos)
      << info.out;
}

TEST_F(WildTablesTest, EveryTableIsListed) {
  namespace fs = std::filesystem;
  int tables = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VOREL_WILD_TABLES)) {
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".dbf") continue;
    ++tables;
    const std::string relative = fs::relative(entry.path(), VOREL_WILD_TABLES).string();
    EXPECT_TRUE(Expectations().count(relative)) << relative << " has no expectation";
  }
  EXPECT_EQ(tables, static_cast<int>(Expectations().size()));
}

TEST_F(WildTablesTest, RefusedTablesGetTheEnginesMessage) {
  for (const auto& [table, e] : Expectations()) {
    if (e.refusal.empty()) continue;
    SCOPED_TRACE(table);
    for (const std::string command : {"info ", "list ", "export --json "}) {
      const ToolRun run = RunTool(command + Quoted(Wild(table)));
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("vorel: Error # "), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(e.refusal), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(WildTablesTest, ReadTablesAgreeWithDbfreadAndTheirFixtures) {
  if (!HasPythonModule("dbfread") || !HasPythonModule("yaml"))
    GTEST_SKIP() << "python3-dbfread and python3-yaml are needed";
  for (const auto& [table, e] : Expectations()) {
    if (!e.refusal.empty()) continue;
    SCOPED_TRACE(table);
    const std::string file = Quoted(Wild(table)) + CodePageArgument(e);
    const ToolRun info = RunTool("info " + file);
    ASSERT_EQ(info.status, 0) << info.err;
    WriteFileBytes("info.txt", info.out);
    const ToolRun json = RunTool("export --json -o export.json " + file);
    ASSERT_EQ(json.status, 0) << json.err;
    // The same records through the other forms.
    EXPECT_EQ(RunTool("list " + file + " > /dev/null").status, 0);
    EXPECT_EQ(RunTool("export --csv --binary-memos -o export.csv " + file).status, 0);

    const std::string page = std::to_string(CodePageOf(info.out));
    if (e.dbfread) {
      const std::string compare = "/usr/bin/python3 " + Quoted(Script("compare_with_dbfread.py")) +
                                  " " + Quoted(Wild(table)) + " " + page +
                                  " export.json > dbfread.out 2>&1";
      EXPECT_EQ(std::system(compare.c_str()), 0);
      EXPECT_EQ(ReadFileBytes("dbfread.out"), "ok\n");
    }

    std::string fixtures = e.summary.empty() ? "-" : Quoted(Wild(e.summary));
    for (const auto& [yml, index] : e.records)
      fixtures += " " + Quoted(Wild(yml)) + " " + std::to_string(index);
    if (e.summary.empty() && e.records.empty()) continue;
    const std::string compare = "/usr/bin/python3 " + Quoted(Script("compare_with_fixtures.py")) +
                                (e.summaryDecimals ? "" : " --no-decimals") +
                                " info.txt export.json " + fixtures + " > fixtures.out 2>&1";
    EXPECT_EQ(std::system(compare.c_str()), 0);
    EXPECT_EQ(ReadFileBytes("fixtures.out"), "ok\n");
  }
}

}  // namespace
}  // namespace vorel::test
