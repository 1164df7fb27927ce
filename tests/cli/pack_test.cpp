// pack: deleted records removed through a new file renamed over the old one, which others can
// read; refused while another program has the table open; a production index rebuilt after.
#include <sys/stat.h>

#include <filesystem>

#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using PackTest = CliTest;

bool LeftoverFiles() {
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename().string().starts_with("VRP")) return true;
  return false;
}

TEST_F(PackTest, DeletedRecordsGoAndTheRestKeepTheirBytes) {
  WriteEngineTable("engine.dbf", EngineRecords());
  ::chmod("engine.dbf", 0640);
  const std::string before = ReadFileBytes("engine.dbf");
  const ToolRun run = RunTool("pack engine.dbf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "engine.dbf: 2 records kept, 1 removed\n");
  const std::string after = ReadFileBytes("engine.dbf");
  ASSERT_EQ(after.size(), 193u + 2 * 32 + 1);
  EXPECT_EQ(after.substr(4, 4), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(after.substr(8, 185), before.substr(8, 185));  // fields and the rest of the header
  EXPECT_EQ(after.substr(193), before.substr(193, 64) + "\x1A");
  struct stat status {};
  ASSERT_EQ(::stat("engine.dbf", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_FALSE(LeftoverFiles());
}

TEST_F(PackTest, PythonReadsAPackedPythonTable) {
  WritePythonMovies();
  ASSERT_EQ(RunTool("pack movies.dbf").status, 0);
  ASSERT_TRUE(
      RunPython("import dbf\nt = dbf.Table('movies.dbf')\nt.open()\n"
                "print(len(t), [r.title.strip() for r in t], dbf.is_deleted(t[1]))\n"))
      << ReadFileBytes("python.err");
  EXPECT_EQ(ReadFileBytes("python.out"), "2 ['Metropolis', 'Amélie, \"le\" film'] False\n");
}

TEST_F(PackTest, ATableWithoutDeletedRecordsStaysUntouched) {
  WriteEngineTable("engine.dbf", {EngineRecords()[0], EngineRecords()[1]});
  const std::string before = ReadFileBytes("engine.dbf");
  const ToolRun run = RunTool("pack engine.dbf");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "engine.dbf: no deleted records\n");
  EXPECT_EQ(ReadFileBytes("engine.dbf"), before);
}

TEST_F(PackTest, ATableInUseElsewhereIsNotPacked) {
  WriteEngineTable("engine.dbf", EngineRecords());
  const std::string before = ReadFileBytes("engine.dbf");
  Use("engine.dbf");  // this process holds it shared, as another program would
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  const ToolRun run = RunTool("pack engine.dbf");
  CloseArea();
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("Error # 32 (File sharing violation)"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes("engine.dbf"), before);
  EXPECT_FALSE(LeftoverFiles());
}

// The tags would keep the old record numbers: the index is rebuilt on the packed table.
TEST_F(PackTest, AProductionIndexIsRebuiltOnThePackedTable) {
  if (!VOREL_TOOL_HAS_INDEXES || !VOREL_TOOL_HAS_EXPRESSIONS)
    GTEST_SKIP() << "the build has no index or no expression layer";
  WriteEngineTable("engine.dbf", EngineRecords());  // Alpha 12, Beta -3, Gamma 0 (deleted)
  ASSERT_EQ(RunTool("index engine.dbf --tag QTY --on QTY").status, 0);
  const ToolRun run = RunTool("pack engine.dbf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "engine.dbf: 2 records kept, 1 removed\n");
  EXPECT_EQ(RunTool("check engine.dbf").out, "engine.dbf: no findings\n");
  EXPECT_EQ(PerlTagOrder("engine.dbf", "engine.MDX"), "QTY: 2 1\n");
  EXPECT_FALSE(LeftoverFiles());
}

// An index that cannot be rebuilt afterwards stops the pack before anything is written: the
// header's flag without an index file, an index file that does not open, or no index layer.
TEST_F(PackTest, AnIndexThatCannotBeRebuiltIsRefused) {
  for (bool flag : {true, false}) {
    WriteEngineTable("engine.dbf", EngineRecords());
    std::string bytes = ReadFileBytes("engine.dbf");
    bytes[28] = flag ? 1 : 0;
    WriteFileBytes("engine.dbf", bytes);
    if (!flag) WriteFileBytes("engine.mdx", "");
    const ToolRun run = RunTool("pack engine.dbf");
    EXPECT_EQ(run.status, 2) << flag;
    const char* message = !VOREL_TOOL_HAS_INDEXES ? "needs the index layer"
                          : flag                  ? "needs its index file, which is missing"
                                                  : "Error # 222 (Corrupted index file)";
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes("engine.dbf"), bytes);
    EXPECT_FALSE(LeftoverFiles());
  }
}

// python3-dbf writes a changed memo into new blocks; packing drops the old ones and keeps every
// record's text.
TEST_F(PackTest, PackMemoKeepsTheTextsAndDropsUnusedBlocks) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "the build has no memo layer";
  WritePythonNotes("notes.dbf", {{"one", "first memo"}, {"two", "second memo"}},
                   "for r in t:\n"
                   "    with r: r.notes = r.notes + ' and a longer text for another block' * 20\n");
  const std::string texts = RunTool("export notes.dbf --csv").out;
  const size_t before = ReadFileBytes("notes.dbt").size();
  const ToolRun run = RunTool("pack-memo notes.dbf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(ReadFileBytes("notes.dbt").size(), before);
  EXPECT_EQ(RunTool("export notes.dbf --csv").out, texts);
  ASSERT_TRUE(
      RunPython("import dbf\nt = dbf.Table('notes.dbf')\nt.open()\n"
                "print([r.notes[:10] for r in t])\n"))
      << ReadFileBytes("python.err");
  EXPECT_EQ(ReadFileBytes("python.out"), "['first memo', 'second mem']\n");
  EXPECT_FALSE(LeftoverFiles());
}

TEST_F(PackTest, PackMemoNeedsMemoFields) {
  WriteEngineTable("engine.dbf", EngineRecords());
  const ToolRun run = RunTool("pack-memo engine.dbf");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(VOREL_TOOL_HAS_MEMOS ? "has no memo fields" : "needs the memo layer"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace vorel::test
