// The shell reading a script from standard input: the dBASE commands that exist without the
// expression and index layers, what they print, what they write, and errors that let the script
// go on but fail its exit status; expressions and SEEK through those layers.
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using ShellTest = CliTest;

// The records are Alpha, Beta and a deleted Gamma. GO BOTTOM and RECALL take the deletion mark off
// record 3, GO 2 with REPLACE changes Beta, APPEND BLANK adds record 4, and GO TOP, SKIP 1, DELETE
// marks record 2. The byte checks below follow from these steps. The LIST after QUIT must leave no
// trace in the golden text.
TEST_F(ShellTest, AScriptNavigatesChangesAndLists) {
  WriteEngineTable("engine.dbf", EngineRecords());
  const std::string script =
      "* a comment\n"
      "USE engine\n"
      "? RECCOUNT(), RECNO(), NAME, EOF()\n"
      "GO BOTTOM\n"
      "? RECNO(), DELETED()\n"
      "RECALL\n"
      "GO 2\n"
      "REPLACE name WITH \"Bêta\", qty WITH 42, ok WITH .T.\n"
      "DISPLAY\n"
      "APPEND BLANK\n"
      "REPLACE name WITH 'Delta, \"4\"', born WITH \"1850-06-30\", price WITH -1.5\n"
      "GO TOP\n"
      "SKIP 1\n"
      "DELETE\n"
      "LOCATE FOR name = \"Delta\"\n"
      "? RECNO()\n"
      "LOCATE FOR qty = 12\n"
      "CONTINUE\n"
      "LIST name,born\n"
      "SET DELETED ON\n"
      "LIST name\n"
      "DISP STRU\n"
      "QUIT\n"
      "LIST\n";
  const ToolRun run = RunToolWithInput("shell", script);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ExpectGolden("shell_script.txt", run.out);
  // What the script wrote, byte by byte: the other fields of the changed records (dates of the
  // 1900s among them) keep their stored forms.
  const std::string bytes = ReadFileBytes("engine.dbf");
  // The header takes 193 bytes: 32 for the prolog, 5 field descriptors of 32 each, and 1 for the
  // terminator. Four records of 32 and the end-of-file byte follow, so the file has 322 bytes,
  // which also shows that APPEND BLANK added exactly one record.
  ASSERT_EQ(bytes.size(), 193u + 4 * 32 + 1);
  EXPECT_EQ(bytes.substr(193, 32), EngineRecords()[0]);
  // The script's ê is stored as the single OEM byte 0x88, so the name keeps its width. The date
  // and price were not named in REPLACE and must come back unchanged.
  EXPECT_EQ(bytes.substr(193 + 32, 32),
            EngineRecord('*', "B\x88ta", "42", "19990102", 'T', "-0.50"));
  EXPECT_EQ(bytes.substr(193 + 64, 32), EngineRecord(' ', "Gamma", "0", "", '?', "1234.00"));
  // Eleven bytes are one blank deletion flag and the ten characters that fill the name field
  // exactly.
  EXPECT_EQ(bytes.substr(193 + 96, 11), " Delta, \"4\"");
  // The date starts at offset 16 of the record: 1 flag byte, 10 for the name and 5 for the
  // quantity.
  EXPECT_EQ(bytes.substr(193 + 96 + 16, 8), "18500630");
}

TEST_F(ShellTest, ErrorsAreShownAndTheScriptGoesOn) {
  WriteEngineTable("engine.dbf", EngineRecords());
  const std::string script =
      "LIST\n"
      "USE missing\n"
      "USE engine\n"
      "GO 9\n"
      "GO 1\n"
      "REPLACE qty WITH \"abc\"\n"
      "REPLACE qty WITH 1 +\n"
      "FROB\n"
      "SEEK \"x\"\n"
      "SET FILTER TO NAME\n"
      "? NAME\n";
  const ToolRun run = RunToolWithInput("shell", script);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "Alpha\n");
  for (const char* message :
       {"Error # 215 (No database in use)", "Error # 2 (File not found)",
        "Error # 212 (Request beyond range)",
        "field QTY is of type N, the value of \"abc\" is of type C",
        VOREL_TOOL_HAS_EXPRESSIONS ? "Error # 351" : "REPLACE needs the expression layer",
        "unknown command FROB",
        VOREL_TOOL_HAS_INDEXES ? "Error # 221 (Index file not open)" : "SEEK needs the index layer",
        VOREL_TOOL_HAS_EXPRESSIONS ? "\"NAME\" is not a logical condition"
                                   : "SET FILTER needs the expression layer"}) {
    EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
  }
  EXPECT_EQ(ReadFileBytes("engine.dbf").substr(193, 32), EngineRecords()[0]);
}

TEST_F(ShellTest, ExpressionsAndFiltersThroughTheExpressionLayer) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS) GTEST_SKIP() << "the build has no expression layer";
  WriteEngineTable("engine.dbf", EngineRecords());
  // UPPER(NAME) keeps the field's trailing blanks, so five of them and the separator stand before
  // .T., while TRIM drops them. For Alpha, 12 * 2 > 20 holds. The filter leaves Beta (-3) and
  // Gamma (0); Gamma is listed although deleted, because SET DELETED is not on. SET FILTER TO
  // without a condition removes the filter.
  const ToolRun run = RunToolWithInput("shell engine.dbf",
                                       "? UPPER(NAME), QTY * 2 > 20, BORN, TRIM(NAME) + \"!\"\n"
                                       "SET FILTER TO QTY < 10\n"
                                       "LIST name\n"
                                       "SET FILTER TO\n"
                                       "LIST name\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "ALPHA      .T. 2024-12-31 Alpha!\n"
            "#\tDEL\tNAME\n2\t\tBeta\n3\t*\tGamma\n"
            "#\tDEL\tNAME\n1\t\tAlpha\n2\t\tBeta\n3\t*\tGamma\n");
}

TEST_F(ShellTest, SeekThroughTheIndexLayer) {
  if (!VOREL_TOOL_HAS_INDEXES || !VOREL_TOOL_HAS_EXPRESSIONS)
    GTEST_SKIP() << "the build has no index or no expression layer";
  WriteEngineTable("engine.dbf", EngineRecords());  // Alpha 12, Beta -3, Gamma 0 (deleted)
  // The order of these two calls matters: the script's SET ORDER TO 2 means the second tag, QTY.
  ASSERT_EQ(RunTool("index engine.dbf --tag NAME --on NAME").status, 0);
  ASSERT_EQ(RunTool("index engine.dbf --tag QTY --on QTY --descending").status, 0);
  // SEEK "Be" finds Beta by the start of its key. A failed SEEK prints "No find" and leaves EOF()
  // true, but is no error. Under the descending QTY order LIST gives 12, 0, -3, hence records 1,
  // 3, 2, and it starts at the top although SEEK 0 had stopped at record 3. SET ORDER TO 0 returns
  // to record order. The status 2 comes from the unknown tag and from the SEEK after the index was
  // closed.
  const ToolRun run = RunToolWithInput("shell engine.dbf",
                                       "SET INDEX TO engine\n"
                                       "SET ORDER TO TAG name\n"
                                       "SEEK \"Be\"\n"
                                       "? NAME\n"
                                       "SEEK \"Zulu\"\n"
                                       "? EOF()\n"
                                       "SET ORDER TO 2\n"
                                       "SEEK 0\n"
                                       "LIST name\n"
                                       "SET ORDER TO QTY\n"
                                       "SET ORDER TO TAG NOPE\n"
                                       "SET ORDER TO 0\n"
                                       "LIST name\n"
                                       "SET INDEX TO\n"
                                       "SEEK \"Alpha\"\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out,
            "Record = 2\nBeta\nNo find\n.T.\nRecord = 3\n"
            "#\tDEL\tNAME\n1\t\tAlpha\n3\t*\tGamma\n2\t\tBeta\n"
            "#\tDEL\tNAME\n1\t\tAlpha\n2\t\tBeta\n3\t*\tGamma\n");
  EXPECT_NE(run.err.find("Error # 220 (Invalid parameter): no tag NOPE in the open index"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Error # 221 (Index file not open)"), std::string::npos) << run.err;
}

TEST_F(ShellTest, OnATerminalLinesAreReadAtAPrompt) {
  WritePythonMovies();
  const ToolRun run = RunToolOnTerminal("shell movies.dbf", "? TITLE\nQUIT\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // The prompt is a dot and a blank, and the terminal's output holds the typed lines as well as
  // the answers.
  EXPECT_NE(run.out.find(". ? TITLE\nMetropolis\n. QUIT"), std::string::npos) << run.out;
}

TEST_F(ShellTest, ZapAsksOnATerminalUnlessSafetyIsOff) {
  WritePythonMovies();  // three records
  const ToolRun run = RunToolOnTerminal(
      "shell movies.dbf",
      "ZAP\nn\n? RECCOUNT()\nZAP\ny\n? RECCOUNT()\nAPPEND BLANK\nSET SAFETY OFF\nZAP\n"
      "? RECCOUNT()\nQUIT\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(". ZAP\nZap movies.dbf? (Y/N) n\n. ? RECCOUNT()\n3\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Zap movies.dbf? (Y/N) y\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("movies.dbf: 3 records removed\n. ? RECCOUNT()\n0\n"), std::string::npos)
      << run.out;
  // Without safety nothing is asked (the zap's progress bar comes first).
  const size_t unsafe = run.out.find(". SET SAFETY OFF\n. ZAP\n");
  ASSERT_NE(unsafe, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("(Y/N)", unsafe), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("movies.dbf: 1 record removed\n. ? RECCOUNT()\n0\n", unsafe),
            std::string::npos)
      << run.out;
}

TEST_F(ShellTest, AFileArgumentIsUsedFirst) {
  WritePythonMovies();
  // No USE is needed before the first ? TITLE. With piped input the output holds the answers
  // alone, without prompts.
  const ToolRun run = RunToolWithInput("shell movies.dbf", "? TITLE\nSKIP\n? TITLE\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Metropolis\nAmélie, \"le\" film\n");
}

}  // namespace
}  // namespace vorel::test
