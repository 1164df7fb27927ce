// check against a table of damaged files, each made from a sound engine table by one change,
// and --repair setting the header's record count.
#include <functional>

#include "indexes/vrndx.h"
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using CheckTest = CliTest;

constexpr size_t HeaderLength = 193;  // 32 + 5 x 32 + 1
constexpr size_t RecordLength = 32;

// Offset of field byte `at` (from 0) of record n (from 1).
size_t At(int n, size_t fieldOffset) {
  return HeaderLength + (n - 1) * RecordLength + fieldOffset;
}

void SetCount(std::string& bytes, uint32_t count) {
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(count >> (8 * i));
}

TEST_F(CheckTest, ASoundTableHasNoFindings) {
  WriteEngineTable("engine.dbf", EngineRecords());
  const ToolRun run = RunTool("check engine.dbf");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "engine.dbf: no findings\n");
}

TEST_F(CheckTest, EachKindOfDamageIsFound) {
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* finding;
  } cases[] = {
      {"count above the records", [](std::string& b) { SetCount(b, 5); },
       "header: record count 5, the file holds 3 records"},
      {"count below the records", [](std::string& b) { SetCount(b, 2); },
       "header: record count 2, the file holds 3 records"},
      {"partial last record", [](std::string& b) { b.resize(b.size() - 1 - 10); },
       "file: ends with 22 bytes of a partial record"},
      {"deletion flag", [](std::string& b) { b[At(2, 0)] = 'X'; },
       "record 2: deletion flag \"X\" is neither blank nor \"*\""},
      {"number", [](std::string& b) { b[At(1, 12)] = 'x'; },
       "record 1: field QTY \" x 12\" is not a number"},
      {"date", [](std::string& b) { b.replace(At(2, 16), 8, "19991302"); },
       "record 2: field BORN \"19991302\" is not a date"},
      {"logical", [](std::string& b) { b[At(1, 24)] = 'Q'; },
       "record 1: field OK \"Q\" is not a logical"},
      {"record length", [](std::string& b) { b[10] = 33; },
       "header: record length 33, the fields take 32"},
      {"version byte", [](std::string& b) { b[0] = 0x30; },
       "header: Error # 210 (Not a dBASE data file)"},
      {"no fields", [](std::string& b) { b[32] = 0x0D; }, "header: Error # 222"},
      {"field type", [](std::string& b) { b[32 + 11] = 'Z'; }, "header: Error # 211"},
      {"header beyond the file", [](std::string& b) { b.resize(150); },
       "header: Error # 100 (Disk read error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteEngineTable("engine.dbf", EngineRecords());
    std::string bytes = ReadFileBytes("engine.dbf");
    c.damage(bytes);
    WriteFileBytes("engine.dbf", bytes);
    const ToolRun run = RunTool("check engine.dbf");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("engine.dbf: " + std::string(c.finding)), std::string::npos)
        << run.out << run.err;
    // check only reads.
    EXPECT_EQ(ReadFileBytes("engine.dbf"), bytes);
  }
}

TEST_F(CheckTest, RepairSetsTheCountToTheRecordsTheFileHolds) {
  for (uint32_t count : {0u, 2u, 7u}) {
    SCOPED_TRACE(count);
    WriteEngineTable("engine.dbf", EngineRecords());
    std::string bytes = ReadFileBytes("engine.dbf");
    SetCount(bytes, count);
    WriteFileBytes("engine.dbf", bytes);
    const ToolRun repair = RunTool("check engine.dbf --repair");
    EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
    EXPECT_NE(repair.out.find("repaired: record count set to 3"), std::string::npos) << repair.out;
    const std::string repaired = ReadFileBytes("engine.dbf");
    EXPECT_EQ(repaired.substr(4, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(repaired.substr(HeaderLength), bytes.substr(HeaderLength));
    EXPECT_EQ(RunTool("check engine.dbf").status, 0);
  }
}

TEST_F(CheckTest, RepairLeavesOtherFindingsStanding) {
  WriteEngineTable("engine.dbf", EngineRecords());
  std::string bytes = ReadFileBytes("engine.dbf");
  SetCount(bytes, 1);
  bytes[At(1, 12)] = 'x';
  WriteFileBytes("engine.dbf", bytes);
  const ToolRun run = RunTool("check engine.dbf --repair");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("field QTY"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("repaired"), std::string::npos) << run.out;
}

TEST_F(CheckTest, MemoReferencesOutsideTheMemoFileAreFound) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "the build has no memo layer";
  WritePythonNotes("notes.dbf", {{"one", "first memo"}, {"two", "second memo"}});
  EXPECT_EQ(RunTool("check notes.dbf").status, 0);
  std::string bytes = ReadFileBytes("notes.dbf");
  const size_t headerLength = 32 + 2 * 32 + 1, recordLength = 21;
  bytes.replace(headerLength + recordLength + 11, 10, "      9999");
  WriteFileBytes("notes.dbf", bytes);
  const ToolRun run = RunTool("check notes.dbf");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("notes.dbf: record 2: field NOTES memo block 9999: Error # 1003 (Invalid "
                         "memo address)"),
            std::string::npos)
      << run.out << run.err;
}

// The index layer's checker: every tag against the table; --repair rebuilds the index.
TEST_F(CheckTest, TheIndexIsCheckedAgainstTheTableAndRebuilt) {
  WriteEngineTable("engine.dbf", EngineRecords());
  Use("engine.dbf EXCLUSIVE");
  ASSERT_TRUE(
      MakeIndex({{"NAME", "NAME", "", false, false}, {"QTY", "QTY", "QTY > 0", true, true}}, ""))
      << LastErrorMsg;
  CloseArea();
  const ToolRun info = RunTool("info engine.dbf");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Production index: an index file beside the table (header flag not set)\n"
                          "  Tag         Order       Unique  Key   For\n"
                          "  NAME        ascending   no      NAME\n"
                          "  QTY         descending  yes     QTY   QTY > 0\n"),
            std::string::npos)
      << info.out;
  EXPECT_EQ(RunTool("check engine.dbf").status, 0);

  std::string bytes = ReadFileBytes("engine.dbf");
  bytes.replace(At(1, 1), 5, "Zulu ");  // a record changed behind the index
  WriteFileBytes("engine.dbf", bytes);
  const ToolRun run = RunTool("check engine.dbf");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("engine.dbf: index: "), std::string::npos) << run.out;
  const ToolRun repair = RunTool("check engine.dbf --repair");
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("engine.dbf: repaired: index rebuilt"), std::string::npos)
      << repair.out;
  EXPECT_EQ(RunTool("check engine.dbf").status, 0);
}

TEST_F(CheckTest, AMissingTableIsAFailureNotAFinding) {
  const ToolRun run = RunTool("check missing.dbf");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("Error # 2 (File not found)"), std::string::npos) << run.err;
}

TEST_F(CheckTest, TablesOfPythonHaveNoFindings) {
  WritePythonMovies();
  const ToolRun run = RunTool("check movies.dbf");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

}  // namespace
}  // namespace vorel::test
