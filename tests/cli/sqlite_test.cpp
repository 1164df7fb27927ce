// export --sqlite and info --sql: the database as the sqlite3 command reads it, names quoted as
// identifiers, and a failed export leaving the database without the table.
#include <cstdlib>

#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using SqliteTest = CliTest;

// What the sqlite3 command prints for the statements (a blank line between tables etc.).
std::string Sqlite(const std::string& database, const std::string& sql) {
  WriteFileBytes("query.sql", sql);
  const std::string command = "sqlite3 " + database + " < query.sql > sqlite.out 2>&1";
  if (std::system(command.c_str()) != 0) return "sqlite3 failed: " + ReadFileBytes("sqlite.out");
  return ReadFileBytes("sqlite.out");
}

TEST_F(SqliteTest, ExportWritesTypedColumnsAndTheDeletedFlag) {
  WritePythonMovies();
  const ToolRun run = RunTool("export movies.dbf --sqlite out.db --deleted");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "out.db: 3 records into table movies\n");
  EXPECT_EQ(Sqlite("out.db",
                   ".schema\n"
                   "SELECT TITLE, YEAR, typeof(YEAR), PREMIERE, PRICE, typeof(PRICE), "
                   "quote(SEEN), _deleted FROM movies;\n"),
            "CREATE TABLE IF NOT EXISTS \"movies\" (\"TITLE\" TEXT, \"YEAR\" INTEGER, "
            "\"PREMIERE\" TEXT, \"PRICE\" REAL, \"SEEN\" INTEGER, \"_deleted\" INTEGER);\n"
            "Metropolis|1927|integer|1927-01-10|12.5|real|1|0\n"
            "Amélie, \"le\" film|2001|integer|2001-04-25|3.25|real|0|0\n"
            "Nosferatu|1922|integer|||null|NULL|1\n");
  EXPECT_EQ(RunTool("info movies.dbf --sql").out,
            "CREATE TABLE \"movies\" (\"TITLE\" TEXT, \"YEAR\" INTEGER, \"PREMIERE\" TEXT, "
            "\"PRICE\" REAL, \"SEEN\" INTEGER);\n");
}

TEST_F(SqliteTest, TagsOnAFieldBecomeIndexesAndOthersAreNamed) {
  if (!VOREL_TOOL_HAS_INDEXES || !VOREL_TOOL_HAS_EXPRESSIONS)
    GTEST_SKIP() << "the build has no index or no expression layer";
  WritePythonMovies();
  ASSERT_EQ(RunTool("index movies.dbf --tag TITLE --on 'UPPER(TITLE)'").status, 0);
  ASSERT_EQ(RunTool("index movies.dbf --tag YEAR --on YEAR --descending").status, 0);
  ASSERT_EQ(RunTool("index movies.dbf --tag YT --on 'STR(YEAR,4)+TITLE'").status, 0);
  const ToolRun run = RunTool("export movies.dbf --sqlite out.db --table films");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "vorel: tag YT (STR(YEAR,4)+TITLE) has no SQL index\n"
            "out.db: 2 records into table films\n");
  EXPECT_EQ(Sqlite("out.db", "SELECT name, sql FROM sqlite_master WHERE type = 'index';\n"),
            "films_TITLE|CREATE INDEX \"films_TITLE\" ON \"films\" (upper(\"TITLE\"))\n"
            "films_YEAR|CREATE INDEX \"films_YEAR\" ON \"films\" (\"YEAR\" DESC)\n");
}

// A table name from the command line or a file is an identifier, never SQL.
TEST_F(SqliteTest, NamesAreQuotedAndAFailedExportLeavesNoTable) {
  WritePythonMovies();
  const std::string name = "x\\\"; DROP TABLE movies; --";
  ASSERT_EQ(RunTool("export movies.dbf --sqlite out.db").status, 0);
  ToolRun run =
      RunTool("export movies.dbf --sqlite out.db --fields TITLE --table \"" + name + "\"");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Sqlite("out.db", "SELECT name FROM sqlite_master ORDER BY name;\n"),
            "movies\nx\"; DROP TABLE movies; --\n");
  // The same table again: refused, and the database keeps what it had.
  run = RunTool("export movies.dbf --sqlite out.db");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("table \"movies\" already exists"), std::string::npos) << run.err;
  // A condition that fails part way (after the table was created) rolls it back.
  run = RunTool("export movies.dbf --sqlite out.db --table other --fields NOSUCH");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(Sqlite("out.db", "SELECT count(*) FROM sqlite_master;\n"), "2\n");
}

}  // namespace
}  // namespace vorel::test
