// What list and export make of memos, names, numbers and deleted rows, and the code page import
// leaves in the header: small tables that show each case.
#include <string>

#include "tests/cli/cli_fixture.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {
namespace {

class TextAndMemoTest : public CliTest {};

// JSON's escapes of what the memos below hold.
std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

TEST_F(TextAndMemoTest, MemosComeThroughWholeAndByteForByte) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "no memo layer in this build";
  // CR LF, a lone CR, a line of 300 characters without blanks, 1,100 lines and a final break:
  // everything the line view would change.
  std::string memo = "A\r\nB\rC" + std::string(300, 'x');
  for (int i = 0; i < 1100; ++i) memo += "l\r\n";
  memo += "end\r\n";
  WritePythonNotes("notes.dbf", {{"long", JsonEscaped(memo)}});
  ASSERT_NE(ReadFileBytes("notes.dbt").find(memo), std::string::npos) << "python3-dbf changed it";

  const ToolRun json = RunTool("export notes.dbf --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "[\n{\"NAME\":\"long\",\"NOTES\":\"" + JsonEscaped(memo) + "\"}\n]\n");
  const ToolRun csv = RunTool("export notes.dbf --csv");
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "NAME,NOTES\nlong,\"" + memo + "\"\n");
}

TEST_F(TextAndMemoTest, MemosThatAreNotTextGoOutAsBase64) {
  if (!VOREL_TOOL_HAS_MEMOS) GTEST_SKIP() << "no memo layer in this build";
  // A control byte makes a memo binary.
  WritePythonNotes("notes.dbf", {{"bin", "\\x01\\x02PNG"}, {"txt", "ok"}});
  const ToolRun json = RunTool("export notes.dbf --json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "[\n{\"NAME\":\"bin\",\"NOTES\":{\"type\":1,\"base64\":\"AQJQTkc=\"}},\n"
            "{\"NAME\":\"txt\",\"NOTES\":\"ok\"}\n]\n");

  const ToolRun refused = RunTool("export notes.dbf --csv");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("memo field NOTES is not text"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--binary-memos"), std::string::npos) << refused.err;
  const ToolRun csv = RunTool("export notes.dbf --csv --binary-memos");
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "NAME,NOTES\nbin,AQJQTkc=\ntxt,ok\n");
  const ToolRun list = RunTool("list notes.dbf");
  EXPECT_EQ(list.out, "#\tNAME\tNOTES\n1\tbin\t<binary memo, type 1, 5 bytes>\n2\ttxt\tok\n");
}

TEST_F(TextAndMemoTest, RepeatedNamesBlankNumbersAndDeletedRowsInExport) {
  WriteEngineTable("engine.dbf", EngineRecords());
  std::string bytes = ReadFileBytes("engine.dbf");
  // The second field (QTY) renamed NAME, and the first record's QTY stored as a lone point.
  bytes.replace(64, 4, std::string("NAME", 4));
  const size_t headerLength = static_cast<unsigned char>(bytes[8]) | bytes[9] << 8;
  bytes.replace(headerLength + 11, 5, "    .");
  WriteFileBytes("engine.dbf", bytes);

  const ToolRun json = RunTool("export engine.dbf --json --fields name,born --deleted");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "[\n{\"NAME\":\"Alpha\",\"BORN\":\"2024-12-31\",\"_deleted\":false},\n"
            "{\"NAME\":\"Beta\",\"BORN\":\"1999-01-02\",\"_deleted\":false},\n"
            "{\"NAME\":\"Gamma\",\"BORN\":null,\"_deleted\":true}\n]\n");
  const ToolRun all = RunTool("export engine.dbf --json");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("{\"NAME\":\"Alpha\",\"NAME_2\":null,"), std::string::npos) << all.out;
  EXPECT_NE(all.err.find("field name NAME repeats; this one is exported as NAME_2"),
            std::string::npos)
      << all.err;
  const ToolRun csv = RunTool("export engine.dbf --csv");
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "NAME,NAME,BORN,OK,PRICE");
  EXPECT_EQ(csv.err, "");
}

TEST_F(TextAndMemoTest, ImportWritesTheDriverByteOfItsCodePage) {
  WriteFileBytes("people.csv", "NAME\nСергей\n");
  const ToolRun created =
      RunTool("import people.csv --into people.dbf --fields 'NAME, C, 12, 0' --codepage 866");
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(static_cast<unsigned char>(ReadFileBytes("people.dbf")[29]), 0x65);
  EXPECT_EQ(RunTool("list people.dbf").out, "#\tNAME\n1\tСергей\n");  // no --codepage needed
  if (HasPythonModule("dbfread")) {
    ASSERT_TRUE(
        RunPython("import dbfread\n"
                  "assert [r['NAME'] for r in dbfread.DBF('people.dbf')] == "
                  "['\\u0421\\u0435\\u0440\\u0433\\u0435\\u0439']\n"))
        << ReadFileBytes("python.err");
  }

  // A table whose header named no page gets the one the rows were written in.
  WriteEngineTable("engine.dbf", EngineRecords());
  WriteFileBytes("more.csv", "NAME\nÉmile\n");
  ASSERT_EQ(RunTool("import more.csv --into engine.dbf --codepage 1252").status, 0);
  EXPECT_EQ(static_cast<unsigned char>(ReadFileBytes("engine.dbf")[29]), 0x03);
  EXPECT_NE(RunTool("list engine.dbf").out.find("Émile"), std::string::npos);
}

TEST_F(TextAndMemoTest, NamesAreFoundAsStoredAndYearIsFourDigits) {
  const std::string cyrillic =
      Quoted(std::string(VOREL_WILD_TABLES) + "/infused/dbase_03_cyrillic.dbf");
  const ToolRun byName = RunTool("list " + cyrillic + " --codepage 65001 --fields ПЛОЩА");
  EXPECT_EQ(byName.status, 0) << byName.err;
  EXPECT_EQ(byName.out, "#\tПЛОЩА\n1\t36.30\n2\t99.99\n");
  const ToolRun mixed =
      RunTool("list " + Quoted(std::string(VOREL_WILD_TABLES) + "/infused/dbase_03.dbf") +
              " --fields point_id --for 'RECNO() = 1'");
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_EQ(mixed.out.substr(0, mixed.out.find('\n')), "#\tPoint_ID");

  if (!VOREL_TOOL_HAS_EXPRESSIONS) return;
  WritePythonMovies();
  const ToolRun years = RunTool("list movies.dbf --fields title --for 'YEAR(PREMIERE) > 1980'");
  EXPECT_EQ(years.status, 0) << years.err;
  EXPECT_EQ(years.out, "#\tTITLE\n2\tAmélie, \"le\" film\n");
}

}  // namespace
}  // namespace vorel::test
