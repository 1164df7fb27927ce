// import: new tables from --fields, appends to existing tables, byte-identical round trips with
// export, and rows that are refused before anything is written.
#include <cstdio>

#include "platform/file.h"
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using ImportTest = CliTest;

// Feeds CSV text to the import command and compares the resulting table with the source text, with
// another table's bytes, or with what the list command and Python read back. The field list here
// matches the movie table, so a table made from it can be compared with the one Python wrote.
// Refusals are checked by exit status 2 and a piece of the message, and where a table already
// existed, by its bytes being unchanged. The fixture's fixed header date makes that comparison
// sensitive to a rewritten header too.
const char* const MovieFields =
    "--fields 'title, C, 20, 0; year, N, 4, 0; premiere, D, 8, 0; price, N, 8, 2; seen, L, 1, 0'";

// The records of a table: everything after the header up to the end marker.
std::string RecordBytes(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  // The header length is a little-endian 16-bit number: bytes C1 00 give 193. The casts keep a
  // byte above 7F from being widened as a negative value.
  const size_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  return bytes.substr(headerLength);
}

TEST_F(ImportTest, CsvThroughATableAndBackIsByteIdentical) {
  // The titles are already in CSV form: quoted where they hold a comma or quotes, bare otherwise.
  // The export must choose the same form for the result to match.
  const struct {
    const char* codepage;
    const char* title;
  } cases[] = {{"1252", "\"Amélie, \"\"le\"\" film\""}, {"866", "Жук?"}, {"850", "\"Ça, ñ\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codepage);
    // The rows cover what a round trip could lose: leading blanks, empty values in every other
    // column, negative numbers and a missing date. Prices are written with two decimals because
    // the field has two; 12.5 would come back as 12.50.
    const std::string csv = std::string("TITLE,YEAR,PREMIERE,PRICE,SEEN\n") +
                            "Metropolis,1927,1927-01-10,12.50,T\n" + c.title +
                            ",2001,2001-04-25,3.25,F\n"
                            "\"  leading blanks\",,,,\n"
                            "x,-12,,-0.05,T\n";
    WriteFileBytes("in.csv", csv);
    // An import with --fields refuses a table that exists, so the one from the previous code page
    // has to go.
    std::remove("new.dbf");
    const ToolRun import = RunTool("import in.csv --into new.dbf --codepage " +
                                   std::string(c.codepage) + " " + MovieFields);
    ASSERT_EQ(import.status, 0) << import.err;
    const ToolRun exported = RunTool("export new.dbf --csv --codepage " + std::string(c.codepage));
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, csv);
  }
}

TEST_F(ImportTest, ATableThroughCsvAndBackKeepsEveryRecordByte) {
  WritePythonMovies();
  ASSERT_EQ(RunTool("export movies.dbf --csv -o movies.csv").status, 0);
  const ToolRun import =
      RunTool("import movies.csv --into copy.dbf --codepage 1252 " + std::string(MovieFields));
  ASSERT_EQ(import.status, 0) << import.err;
  // The deleted record is not exported; the others keep their bytes.
  const std::string original = RecordBytes("movies.dbf");
  // A record takes 1 + 20 + 4 + 8 + 8 + 1 = 42 bytes, the first being the deletion flag. Two live
  // records make 84 bytes, followed by the end marker.
  EXPECT_EQ(RecordBytes("copy.dbf"), original.substr(0, 2 * 42) + "\x1A");
}

TEST_F(ImportTest, RowsAppendToAnExistingTableByColumnName) {
  WriteEngineTable("engine.dbf", EngineRecords());
  // The columns come in another order and letter case than the fields, and QTY is absent, so it
  // stays blank in the new records. The second row leaves the price empty.
  WriteFileBytes("more.csv", "price,Name\n7.5,Delta\n,\"Epsilon\"\n");
  const ToolRun import = RunTool("import more.csv --into engine.dbf");
  ASSERT_EQ(import.status, 0) << import.err;
  const ToolRun list = RunTool("list engine.dbf --fields name,price,qty");
  // The new rows become records 4 and 5, after the deleted record 3, which the list leaves out.
  // 7.5 is shown as 7.50 to fill the field's two decimals.
  EXPECT_EQ(list.out,
            "#\tNAME\tPRICE\tQTY\n1\tAlpha\t3.25\t12\n2\tBeta\t-0.50\t-3\n"
            "4\tDelta\t7.50\t\n5\tEpsilon\t\t\n");
  // Python reads what was appended.
  ASSERT_TRUE(
      RunPython("import dbf\nt = dbf.Table('engine.dbf')\nt.open()\n"
                "print(len(t), t[3].name.strip(), t[3].price)\n"));
  EXPECT_EQ(ReadFileBytes("python.out"), "5 Delta 7.5\n");
}

// Memo texts come in whole, their line breaks at the end too, and a refused row stores none of
// them in a record.
TEST_F(ImportTest, MemoTextsAreImportedWhole) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "the build has no memo layer";
  WritePythonNotes("notes.dbf", {{"one", "first memo"}});
  WriteFileBytes("more.csv", "NAME,NOTES\ntwo,\"line one\r\nline two\r\n\"\nthree,\n");
  const ToolRun import = RunTool("import more.csv --into notes.dbf");
  ASSERT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(RunTool("export notes.dbf --csv").out,
            "NAME,NOTES\none,first memo\ntwo,\"line one\r\nline two\r\n\"\nthree,\n");
  ASSERT_TRUE(
      RunPython("import dbf\nt = dbf.Table('notes.dbf')\nt.open()\n"
                "print(len(t), repr(t[1].notes), repr(t[2].notes))\n"));
  EXPECT_EQ(ReadFileBytes("python.out"), "3 'line one\\r\\nline two\\r\\n' ''\n");
  const std::string records = ReadFileBytes("notes.dbf");
  WriteFileBytes("bad.csv", "NAME,NOTES\nfour,a memo\nlonger than ten,x\n");
  EXPECT_EQ(RunTool("import bad.csv --into notes.dbf").status, 2);
  EXPECT_EQ(ReadFileBytes("notes.dbf"), records);
}

// Every row is checked before the first is written: a refused import leaves the table as it was.
TEST_F(ImportTest, BadRowsAreRefusedAndNothingIsWritten) {
  const struct {
    const char* csv;
    const char* message;
  } cases[] = {
      {"name,qty\nx,12a\n", "line 2: field QTY: \"12a\" is not a number"},
      {"name,qty\nx,123456\n", "does not fit the field"},
      {"name\nlonger than ten\n", "is longer than the field"},
      {"born\n2024-02-30\n", "is not a date"},
      {"ok\nmaybe\n", "is not a logical"},
      {"name,qty\nx\n", "line 2: 1 values for 2 columns"},
      {"name,nosuch\nx,1\n", "no field nosuch"},
      {"name,name\nx,y\n", "names field NAME twice"},
      {"name\n\"open\n", "a quote is not closed"},
      {"name\n€\n", "a character is not in code page 437"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    // Each case starts from a fresh table, so one that did write something cannot disturb the
    // next.
    WriteEngineTable("engine.dbf", EngineRecords());
    const std::string before = ReadFileBytes("engine.dbf");
    WriteFileBytes("bad.csv", c.csv);
    const ToolRun run = RunTool("import bad.csv --into engine.dbf");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes("engine.dbf"), before);
  }
}

TEST_F(ImportTest, FieldDefinitionsAreCheckedBeforeCreating) {
  WriteFileBytes("in.csv", "a\n1\n");
  // The first two definitions fail on their form: three parts instead of four, and a length above
  // 255. The last two are well formed and are refused with the engine's own error 211.
  const struct {
    const char* fields;
    const char* message;
  } cases[] = {
      {"a, C, 10", "is not \"name, type, length, decimals\""},
      {"a, C, 300, 0", "length and decimals are numbers 0-255"},
      {"a, X, 10, 0", "Error # 211 (Invalid database field type encountered)"},
      {"a, C, 0, 0", "Error # 211"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    const ToolRun run =
        RunTool(std::string("import in.csv --into new.dbf --fields '") + c.fields + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A table created for a refused import does not stay behind.
  WriteFileBytes("bad.csv", "a\nlonger than ten\n");
  const ToolRun refused = RunTool("import bad.csv --into new.dbf --fields 'a, C, 10, 0'");
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(platform::FileExists("new.dbf"));
  WriteEngineTable("engine.dbf", EngineRecords());
  std::string indexed = ReadFileBytes("engine.dbf");
  indexed[28] = 1;  // the header names an index file that is not there
  WriteFileBytes("indexed.dbf", indexed);
  // The CSV column "a" is no field of this table either, yet the message expected is the one about
  // the index.
  const ToolRun index = RunTool("import in.csv --into indexed.dbf");
  EXPECT_EQ(index.status, 2);
  EXPECT_NE(index.err.find(VOREL_TOOL_HAS_INDEXES ? "needs its index file, which is missing"
                                                  : "needs the index layer"),
            std::string::npos)
      << index.err;
  EXPECT_EQ(ReadFileBytes("indexed.dbf"), indexed);
  const ToolRun exists = RunTool("import in.csv --into engine.dbf --fields 'a, C, 1, 0'");
  EXPECT_EQ(exists.status, 2);
  EXPECT_NE(exists.err.find("exists"), std::string::npos) << exists.err;
}

// Rows are appended past the index layer; the production index is rebuilt after them.
TEST_F(ImportTest, AProductionIndexIsRebuiltAfterTheRows) {
  if (!VOREL_TOOL_HAS_INDEXES || !VOREL_TOOL_HAS_EXPRESSIONS)
    GTEST_SKIP() << "the build has no index or no expression layer";
  WriteEngineTable("engine.dbf", EngineRecords());
  ASSERT_EQ(RunTool("index engine.dbf --tag NAME --on NAME").status, 0);
  WriteFileBytes("in.csv", "NAME,QTY\nAaron,1\nBob,2\n");
  const ToolRun run = RunTool("import in.csv --into engine.dbf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(RunTool("check engine.dbf").out, "engine.dbf: no findings\n");
  // By name the order is Aaron 4, Alpha 1, Beta 2, Bob 5, Gamma 3. The deleted Gamma keeps its key
  // in the index, while the list below skips it.
  EXPECT_EQ(PerlTagOrder("engine.dbf", "engine.MDX"), "NAME: 4 1 2 5 3\n");
  EXPECT_EQ(RunTool("list engine.dbf --tag NAME --fields NAME").out,
            "#\tNAME\n4\tAaron\n1\tAlpha\n2\tBeta\n5\tBob\n");
}

}  // namespace
}  // namespace vorel::test
