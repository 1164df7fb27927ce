// The query controls of list and export (--tag, --sort, --desc, --offset, --limit, --fields with
// expressions and AS names): golden outputs, the same queries as the sqlite3 command answers them
// on the exported database, and the errors.
#include <cstdlib>

#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using QueryTest = CliTest;

TEST_F(QueryTest, GoldenOutputsOfQueries) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS) GTEST_SKIP() << "the build has no expression layer";
  WritePythonMovies();  // Metropolis 1927 12.50, Amélie 2001 3.25, Nosferatu 1922 (deleted)
  const struct {
    const char* arguments;
    const char* golden;
  } cases[] = {
      {"list movies.dbf --deleted --sort YEAR --fields \"TITLE, YEAR(PREMIERE) AS Y, "
       "PRICE * 2 AS DOUBLE, UPPER(LEFT(TITLE,3))\"",
       "query_list_expressions.tsv"},
      {"list movies.dbf --deleted --sort TITLE --desc --offset 1 --limit 1", "query_list_page.tsv"},
      {"export movies.dbf --json --sort \"-PRICE\" --fields \"TITLE AS name, "
       "PREMIERE + 1 AS next_day, PRICE > 5 AS dear\"",
       "query_export.json"},
      {"export movies.dbf --csv --deleted --for \"YEAR < 2000\" --sort PREMIERE --limit 5 "
       "--fields \"title, STR(year,4) + '!' AS y\"",
       "query_export.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectGolden(c.golden, run.out);
  }
}

// Records with many equal keys, so that ties show the order they keep.
void WriteManyRecords() {
  std::string csv = "NAME,QTY,PRICE,BORN\n";
  for (int i = 0; i < 300; ++i) {
    const int day = 1 + (i * 7) % 28;
    csv += "N" + std::to_string((i * 37) % 101) + "," + std::to_string((i * 13) % 17 - 8) + "," +
           std::to_string((i * 29) % 50) + "." + std::to_string(i % 10) + ",20" +
           std::to_string(10 + i % 9) + "-0" + std::to_string(1 + i % 9) + "-" +
           (day < 10 ? "0" : "") + std::to_string(day) + "\n";
  }
  WriteFileBytes("many.csv", csv);
  ASSERT_EQ(RunTool("import many.csv --into many.dbf --fields \"NAME, C, 8, 0; QTY, N, 3, 0; "
                    "PRICE, N, 6, 1; BORN, D, 8, 0\"")
                .status,
            0);
}

std::string SqliteCsv(const std::string& query) {
  WriteFileBytes("query.sql", query + ";\n");
  if (std::system("sqlite3 -csv -header many.db < query.sql > sqlite.out 2>&1") != 0)
    return "sqlite3 failed: " + ReadFileBytes("sqlite.out");
  std::string out = ReadFileBytes("sqlite.out");
  for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at))
    out.replace(at, 2, "\n");
  return out;
}

// A stable sort: equal keys keep the table's order, so sqlite3 is asked for rowid after the key.
TEST_F(QueryTest, SortOffsetAndLimitAnswerAsSqlite3Does) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS) GTEST_SKIP() << "the build has no expression layer";
  WriteManyRecords();
  ASSERT_EQ(RunTool("export many.dbf --sqlite many.db --table t").status, 0);
  const struct {
    const char* options;
    const char* sql;
  } cases[] = {
      {"--sort QTY", "SELECT NAME, QTY FROM t ORDER BY QTY, rowid"},
      {"--sort QTY --desc --offset 10 --limit 25",
       "SELECT NAME, QTY FROM t ORDER BY QTY DESC, rowid LIMIT 25 OFFSET 10"},
      {"--sort NAME --for \"PRICE > 20\"",
       "SELECT NAME, QTY FROM t WHERE PRICE > 20 ORDER BY NAME, rowid"},
      {"--sort \"QTY * 100 + PRICE\" --desc",
       "SELECT NAME, QTY FROM t ORDER BY QTY * 100 + PRICE DESC, rowid"},
      {"--sort BORN --limit 40", "SELECT NAME, QTY FROM t ORDER BY BORN, rowid LIMIT 40"},
      {"--sort \"TRIM(NAME)\" --desc", "SELECT NAME, QTY FROM t ORDER BY NAME DESC, rowid"},
      {"--sort \"QTY < 0\"", "SELECT NAME, QTY FROM t ORDER BY QTY < 0, rowid"},
      {"--offset 290", "SELECT NAME, QTY FROM t LIMIT -1 OFFSET 290"},
      {"--limit 0", "SELECT NAME, QTY FROM t LIMIT 0"},
      {"--sort QTY --offset 1000", "SELECT NAME, QTY FROM t LIMIT 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const ToolRun run =
        RunTool(std::string("export many.dbf --csv --fields NAME,QTY ") + c.options);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string expected = SqliteCsv(c.sql);
    // sqlite3 prints no header for an empty answer.
    EXPECT_EQ(run.out, expected.empty() ? "NAME,QTY\n" : expected);
  }
}

TEST_F(QueryTest, ExportFollowsATagAndTheSortComesAfterIt) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS || !VOREL_TOOL_HAS_INDEXES)
    GTEST_SKIP() << "the build has no expression or no index layer";
  WritePythonMovies();
  ASSERT_EQ(RunTool("index movies.dbf --tag TITLE --on TITLE").status, 0);
  EXPECT_EQ(RunTool("export movies.dbf --csv --deleted --tag title --fields TITLE").out,
            "TITLE,_deleted\n\"Amélie, \"\"le\"\" film\",F\nMetropolis,F\nNosferatu,T\n");
  // Equal sort keys keep the tag's order.
  EXPECT_EQ(RunTool("list movies.dbf --deleted --tag TITLE --sort \"SEEN\" --fields TITLE").out,
            "#\tDEL\tTITLE\n2\t\tAmélie, \"le\" film\n3\t*\tNosferatu\n1\t\tMetropolis\n");
  const ToolRun sqlite = RunTool("export movies.dbf --sqlite m.db --tag TITLE --limit 1");
  EXPECT_EQ(sqlite.status, 0) << sqlite.err;
  EXPECT_NE(sqlite.err.find("1 record into table movies"), std::string::npos) << sqlite.err;
}

TEST_F(QueryTest, ErrorsNameTheOption) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS) GTEST_SKIP() << "the build has no expression layer";
  WritePythonMovies();
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"list movies.dbf --desc", "--desc needs --sort"},
      {"list movies.dbf --limit -1", "--limit"},
      {"list movies.dbf --offset x", "--offset"},
      {"list movies.dbf --fields NOSUCH", "no field NOSUCH in"},
      {"export movies.dbf --csv --fields \"TITLE,,YEAR\"", "--fields: an empty field name"},
      {"list movies.dbf --sort \"TITLE +\"", "Error #"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace vorel::test
