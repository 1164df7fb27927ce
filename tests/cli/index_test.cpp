// vorel index, reindex and list --tag: tags built into the production index of tables written by
// python3-dbf and by the engine, checked by the index layer's checker and read by Perl's XBase.
#include "indexes/vrndx.h"
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

class IndexCommandTest : public CliTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the skip below returns from this method and TearDown
    // still runs after it.
    CliTest::SetUp();
    if (!VOREL_TOOL_HAS_INDEXES || !VOREL_TOOL_HAS_EXPRESSIONS)
      GTEST_SKIP() << "the build has no index or no expression layer";
  }
};

// The checker's view of an index file: "TAG: records in key order" per tag, like PerlTagOrder;
// the checker's problems instead when it found any.
std::string CheckerTagOrder(const std::string& mdx) {
  const IndexCheck check = CheckIndexFile(mdx);
  std::string text;
  for (const std::string& problem : check.problems) text += "problem: " + problem + "\n";
  for (const CheckedTag& tag : check.tags) {
    text += tag.name + ":";
    for (const CheckedEntry& entry : tag.entries) text += " " + std::to_string(entry.record);
    text += "\n";
  }
  return text;
}

TEST_F(IndexCommandTest, TagsAreAddedToTheProductionIndexAndReadByOthers) {
  WritePythonMovies();  // Metropolis 1927, Amélie 2001, Nosferatu 1922 (deleted)
  const ToolRun first = RunTool("index movies.dbf --tag title --on 'UPPER(TITLE)'");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "movies.dbf: tag TITLE built, 1 tag in the index\n");
  EXPECT_EQ(first.err, "");  // no progress bar when piped
  // The condition is not met by Nosferatu of 1922, so this tag holds two of the three records.
  const ToolRun second =
      RunTool("index movies.dbf --tag YEAR --on YEAR --for 'YEAR > 1925' --descending --unique");
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "movies.dbf: tag YEAR built, 2 tags in the index\n");

  // By title the order is Amélie 2, Metropolis 1, Nosferatu 3. By descending year it is 2001
  // (record 2), then 1927 (record 1).
  const std::string order = "TITLE: 2 1 3\nYEAR: 2 1\n";
  EXPECT_EQ(CheckerTagOrder("movies.MDX"), order);
  EXPECT_EQ(PerlTagOrder("movies.dbf", "movies.MDX"), order);
  EXPECT_EQ(RunTool("check movies.dbf").out, "movies.dbf: no findings\n");
  EXPECT_EQ(ReadFileBytes("movies.dbf").at(28), 1);  // the header names its production index
  const ToolRun info = RunTool("info movies.dbf");
  EXPECT_EQ(info.out.find("header flag not set"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("  YEAR        descending  yes     YEAR          YEAR > 1925\n"),
            std::string::npos)
      << info.out;

  // The same name again replaces the tag in its place; the other one stays.
  EXPECT_EQ(RunTool("index movies.dbf --tag TITLE --on TITLE --descending").out,
            "movies.dbf: tag TITLE built, 2 tags in the index\n");
  // The replaced tag is now descending, so its records run 3, 1, 2. It still stands before YEAR,
  // and the count stays at 2.
  EXPECT_EQ(PerlTagOrder("movies.dbf", "movies.MDX"), "TITLE: 3 1 2\nYEAR: 2 1\n");
}

TEST_F(IndexCommandTest, ListFollowsATagsOrder) {
  WriteEngineTable("engine.dbf", EngineRecords());  // Alpha 12, Beta -3, Gamma 0 (deleted)
  ASSERT_EQ(RunTool("index engine.dbf --tag QTY --on QTY").status, 0);
  // The quantities order the records 2 (-3), 3 (0), 1 (12), which differs from the record order,
  // so a list that ignored the tag would fail. The second case also finds the tag by a lower-case
  // name.
  const struct {
    const char* arguments;
    const char* out;
  } cases[] = {
      {"list engine.dbf --tag QTY --fields NAME", "#\tNAME\n2\tBeta\n1\tAlpha\n"},
      {"list engine.dbf --tag qty --fields NAME --deleted",
       "#\tDEL\tNAME\n2\t\tBeta\n3\t*\tGamma\n1\t\tAlpha\n"},
      {"list engine.dbf --tag QTY --fields NAME --for 'QTY > 0'", "#\tNAME\n1\tAlpha\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.arguments;
  }
}

TEST_F(IndexCommandTest, ReindexRebuildsEveryTagAfterChangesBehindTheIndex) {
  WriteEngineTable("engine.dbf", EngineRecords());
  ASSERT_EQ(RunTool("index engine.dbf --tag NAME --on NAME").status, 0);
  // The key is PRICE and the condition is the logical field OK, which is true for Alpha alone, so
  // this tag holds just record 1.
  ASSERT_EQ(RunTool("index engine.dbf --tag OK --on PRICE --for OK").status, 0);
  std::string bytes = ReadFileBytes("engine.dbf");
  // The header takes 193 bytes and the deletion flag one more, so this is where the first name
  // starts. "Zulu " is as long as "Alpha", which keeps all later bytes in place while the index
  // still holds the old key.
  bytes.replace(193 + 1, 5, "Zulu ");  // record 1 renamed by another program
  WriteFileBytes("engine.dbf", bytes);
  // Status 1 means that the check ran and has findings; a command that fails gives 2.
  EXPECT_EQ(RunTool("check engine.dbf").status, 1);

  const ToolRun run = RunTool("reindex engine.dbf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "engine.dbf: index rebuilt\n");
  EXPECT_EQ(RunTool("check engine.dbf").status, 0);
  // Beta and Gamma now come before Zulu, so record 1 moves from first to last.
  const std::string order = "NAME: 2 3 1\nOK: 1\n";
  EXPECT_EQ(CheckerTagOrder("engine.MDX"), order);
  EXPECT_EQ(PerlTagOrder("engine.dbf", "engine.MDX"), order);
}

TEST_F(IndexCommandTest, MistakesAreRefusedAndKeepTheIndex) {
  WriteEngineTable("engine.dbf", EngineRecords());
  WriteEngineTable("plain.dbf", EngineRecords());
  ASSERT_EQ(RunTool("index engine.dbf --tag NAME --on NAME").status, 0);
  const struct {
    const char* arguments;
    const char* err;
  } cases[] = {
      {"index engine.dbf --tag BAD --on 'NAME +'", "Error in expression"},
      {"index engine.dbf --tag BAD --on NOSUCH", "NOSUCH"},
      {"index engine.dbf --tag BAD --on OK", "--on: a key is text, a number or a date"},
      {"index engine.dbf --tag LONGERTHAN10 --on NAME",
       "Error # 220 (Invalid parameter)\nTag name longer than 10 characters: LONGERTHAN10"},
      {"index engine.dbf --tag BAD --on NAME --for NAME", "--for: the condition is not logical"},
      {"index engine.dbf --tag BAD", "--on is required"},
      {"list engine.dbf --tag NOPE",
       "Error # 220 (Invalid parameter): no tag NOPE in the "
       "production index"},
      {"list plain.dbf --tag NAME", "the table has no production index"},
      {"reindex plain.dbf", "plain.dbf has no production index"},
      {"index missing.dbf --tag A --on A", "Error # 2 (File not found)"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
  }
  EXPECT_EQ(CheckerTagOrder("engine.MDX"), "NAME: 1 2 3\n");

  Use("engine.dbf");  // this process holds it shared, as another program would
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  const ToolRun shared = RunTool("index engine.dbf --tag QTY --on QTY");
  CloseArea();
  EXPECT_EQ(shared.status, 2);
  EXPECT_NE(shared.err.find("Error # 32 (File sharing violation)"), std::string::npos)
      << shared.err;
  EXPECT_EQ(CheckerTagOrder("engine.MDX"), "NAME: 1 2 3\n");
}

TEST_F(IndexCommandTest, ATerminalShowsTheBuildsProgress) {
  WriteEngineTable("engine.dbf", EngineRecords());
  const ToolRun run = RunToolOnTerminal("index engine.dbf --tag NAME --on NAME");
  EXPECT_EQ(run.status, 0) << run.out;
  // The bar is found in run.out because the pseudo-terminal carries both of the tool's output
  // streams.
  EXPECT_NE(run.out.find("index NAME ["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("100%"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vorel::test
