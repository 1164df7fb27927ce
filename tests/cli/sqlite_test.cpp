// export --sqlite and info --sql: the database as the sqlite3 command reads it, names quoted as
// identifiers, and a failed export leaving the database without the table.
#include <cstdlib>
#include <filesystem>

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

std::string Python(const std::string& script) {
  if (!RunPython("import datetime, dbf\n" + script))
    return "python failed: " + ReadFileBytes("python.err");
  return ReadFileBytes("python.out");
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

namespace vorel::test {
namespace {

TEST_F(SqliteTest, ImportMakesATableFromTheSchemaAndTheData) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "the build has no memo layer";
  const std::string longText(300, 'x');
  ASSERT_EQ(Sqlite("in.db",
                   "CREATE TABLE \"my \"\"films\" (name TEXT, n INTEGER, price REAL, day TEXT, "
                   "ok BOOLEAN, notes TEXT, _deleted INTEGER);\n"
                   "INSERT INTO \"my \"\"films\" VALUES ('Amélie', 12, 3.25, '2002-05-27', 1, "
                   "'short', 0), ('Beta', -300, 12.5, NULL, 0, '" +
                       longText + "', 1), (NULL, NULL, NULL, '1999-01-02', NULL, NULL, 0);\n"),
            "");
  const ToolRun run =
      RunTool("import --sqlite in.db --table 'my \"films' --into films.dbf --codepage 1252");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(RunTool("info films.dbf --sql").out,
            "CREATE TABLE \"films\" (\"NAME\" TEXT, \"N\" INTEGER, \"PRICE\" REAL, \"DAY\" TEXT, "
            "\"OK\" INTEGER, \"NOTES\" TEXT);\n");
  // dbfread, which counts a dBASE IV memo's 8-byte block header into its text.
  EXPECT_EQ(Python("import dbfread\nt = dbfread.DBF('films.dbf', encoding='cp1252')\n"
                   "print(t.header.language_driver, [(f.name, f.type, f.length, f.decimal_count) "
                   "for f in t.fields])\n"
                   "show = lambda r: (r['NAME'], r['N'], r['PRICE'], r['DAY'], r['OK'], "
                   "len((r['NOTES'] or '').rstrip(chr(0))))\n"
                   "print([show(r) for r in t], [show(r) for r in t.deleted])\n"),
            "3 [('NAME', 'C', 6, 0), ('N', 'N', 4, 0), ('PRICE', 'N', 5, 2), ('DAY', 'D', 8, 0), "
            "('OK', 'L', 1, 0), ('NOTES', 'M', 10, 0)]\n"
            "[('Amélie', 12, 3.25, datetime.date(2002, 5, 27), True, 5), "
            "('', None, None, datetime.date(1999, 1, 2), None, 0)] "
            "[('Beta', -300, 12.5, None, False, 300)]\n");
}

TEST_F(SqliteTest, AnImportThatFailsLeavesNoTable) {
  ASSERT_EQ(Sqlite("in.db", "CREATE TABLE t (\"my name\" TEXT); INSERT INTO t VALUES ('a');\n"),
            "");
  for (const std::string& arguments :
       {std::string("--table t"), std::string("--table nosuch"), std::string("")}) {
    const ToolRun run = RunTool("import --sqlite in.db --into out.dbf " + arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_FALSE(std::filesystem::exists("out.dbf")) << arguments;
    EXPECT_FALSE(std::filesystem::exists("out.DBT")) << arguments;
  }
}

}  // namespace
}  // namespace vorel::test
