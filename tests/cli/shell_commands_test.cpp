// The dot prompt's record and file commands, each as a script on standard input: LIST, DISPLAY,
// REPLACE, DELETE, RECALL with their scope clauses, INDEX ON, COPY TO, APPEND FROM, PACK, ZAP,
// SET CENTURY, HELP and QUIT, and the errors that name what is wrong.
#include <cstdio>
#include <functional>

#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using ShellCommandsTest = CliTest;

struct ScriptCase {
  std::string script, out, err = {};
};

void ExpectScripts(const std::string& table, const std::vector<ScriptCase>& cases,
                   const std::function<void()>& fresh) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.script);
    fresh();
    const ToolRun run = RunToolWithInput("shell", "USE " + table + "\n" + c.script + "\n");
    EXPECT_EQ(run.out, c.out) << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      EXPECT_EQ(run.status, 2);
    }
  }
}

TEST_F(ShellCommandsTest, RecordCommandsWithScopes) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS) GTEST_SKIP() << "the build has no expression layer";
  // Alpha 12 2024-12-31 T 3.25, Beta -3 1999-01-02 F -0.50, Gamma (deleted) 0 1234.00
  const std::vector<ScriptCase> cases = {
      {"LIST NAME, QTY * 2 AS TWICE FOR PRICE > 0",
       "#\tDEL\tNAME\tTWICE\n1\t\tAlpha\t24\n3\t*\tGamma\t0\n"},
      {"LIST NAME WHILE QTY > 0", "#\tDEL\tNAME\n1\t\tAlpha\n"},
      // A field shows its decimals, a literal those written, arithmetic as dBASE shows it.
      {"? QTY, 1979, QTY + 1, 10/4, PRICE * 2, PRICE * PRICE, 1.50, INT(PRICE), -PRICE, "
       "VAL('3'), YEAR(BORN) - 1, MAX(QTY, 0.5)",
       "12 1979 13 2.50 6.50 10.5625 1.50 3 -3.25 3.00 2023 12.0\n"},
      {"GO 2\nLIST NAME NEXT 2", "#\tDEL\tNAME\n2\t\tBeta\n3\t*\tGamma\n"},
      {"GO 2\nLIST NAME REST", "#\tDEL\tNAME\n2\t\tBeta\n3\t*\tGamma\n"},
      {"SKIP\nDISPLAY NAME, PRICE", "#\tDEL\tNAME\tPRICE\n2\t\tBeta\t-0.50\n"},
      {"DISPLAY NAME FOR QTY < 0", "#\tDEL\tNAME\n2\t\tBeta\n"},
      {"DISPLAY ALL NAME", "#\tDEL\tNAME\n1\t\tAlpha\n2\t\tBeta\n3\t*\tGamma\n"},
      {"REPLACE PRICE WITH PRICE * 2, NAME WITH UPPER(TRIM(NAME)) + '!' FOR QTY > 0\nLIST NAME, "
       "PRICE",
       "1 record replaced\n#\tDEL\tNAME\tPRICE\n1\t\tALPHA!\t6.50\n2\t\tBeta\t-0.50\n3\t*\tGamma\t"
       "1234.00\n"},
      {"REPLACE ALL QTY WITH QTY + 1\nSUM QTY", "3 records replaced\n12\n"},
      {"GO 2\nREPLACE NAME WITH TRIM(NAME) + TRIM(NAME) + NAME\n? NAME",
       "1 record replaced\nBetaBetaBe\n"},
      {"GO 2\nREPLACE NAME WITH NAME + '!'\n? NAME + '|'", "1 record replaced\nBeta      |\n"},
      {"LIST NEXT 2 NAME", "#\tDEL\tNAME\n1\t\tAlpha\n2\t\tBeta\n"},
      {"REPLACE BORN WITH BORN + 1, OK WITH .NOT. OK\n? BORN, OK",
       "1 record replaced\n2025-01-01 F\n"},
      {"DELETE FOR QTY < 0\nCOUNT FOR DELETED()", "1 record deleted\n2 records\n"},
      {"RECALL FOR DELETED()\nCOUNT FOR DELETED()", "1 record recalled\n0 records\n"},
      {"GO 2\nDELETE\n? DELETED()", "1 record deleted\n.T.\n"},
      {"SET DELETED ON\nRECALL ALL", "0 records recalled\n"},
      {"SET CENTURY OFF\n? DTOC(BORN)\nSET CENTURY ON\n? DTOC(BORN)", "12/31/24\n12/31/2024\n"},
      {"QUIT\n? NAME", ""},
      {"LIST NEXT x", "", "LIST: NEXT x is not a number of records"},
      {"LIST NAME FOR", "", "LIST: FOR needs a condition"},
      {"LIST NAME FOR QTY", "", "LIST FOR: \"QTY\" is not a logical condition"},
      {"REPLACE NAME WITH 1", "",
       "REPLACE: field NAME is of type C, the value of 1 is of type N (data type mismatch)"},
      {"REPLACE NOSUCH WITH 1", "", "no field NOSUCH in"},
      {"REPLACE NAME 'x'", "", "REPLACE: \"NAME 'x'\" is not \"field WITH expression\""},
      {"DELETE NAME", "", "DELETE [FOR condition]: \"NAME\" is not understood"},
      {"SET CENTURY", "", "SET CENTURY ON or OFF"},
      {"FROB", "", "unknown command FROB (HELP lists the commands)"},
  };
  ExpectScripts("engine", cases, [] { WriteEngineTable("engine.dbf", EngineRecords()); });
}

TEST_F(ShellCommandsTest, ReplaceStoresMemos) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS || !VOREL_TOOL_HAS_MEMOS)
    GTEST_SKIP() << "the build has no expression or no memo layer";
  WritePythonNotes("notes.dbf", {{"one", "first"}, {"two", "second"}});
  const ToolRun run = RunToolWithInput(
      "shell",
      "USE notes\nREPLACE ALL NOTES WITH TRIM(NAME) + ': a memo of ' + NAME\nGO 2\n? NOTES\n"
      "REPLACE NAME WITH NOTES\n? NAME\n");
  EXPECT_EQ(run.out, "2 records replaced\ntwo: a memo of two\n1 record replaced\ntwo: a mem\n")
      << run.err;
  EXPECT_EQ(RunTool("export notes.dbf --csv").out,
            "NAME,NOTES\none,one: a memo of one\ntwo: a mem,two: a memo of two\n");
  EXPECT_EQ(RunTool("check notes.dbf").status, 0);
}

TEST_F(ShellCommandsTest, FileCommands) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS || !VOREL_TOOL_HAS_INDEXES)
    GTEST_SKIP() << "the build has no expression or no index layer";
  const std::vector<ScriptCase> cases = {
      {"INDEX ON NAME TAG NAME DESCENDING\nSET ORDER TO NAME\nLIST NAME",
       "engine.DBF: tag NAME built, 1 tag in the index\n#\tDEL\tNAME\n3\t*\tGamma\n2\t\tBeta\n1\t\t"
       "Alpha\n"},
      {"INDEX ON UPPER(NAME) TAG POS FOR QTY > 0\nSET ORDER TO TAG POS\nLIST NAME",
       "engine.DBF: tag POS built, 1 tag in the index\n#\tDEL\tNAME\n1\t\tAlpha\n"},
      {"GO 2\nCOPY TO small FIELDS NAME, QTY FOR QTY < 10\n? RECNO()\nUSE small\nLIST",
       "small.DBF: 2 records copied\n2\n#\tDEL\tNAME\tQTY\n1\t\tBeta\t-3\n2\t*\tGamma\t0\n"},
      {"GO 2\nSET FILTER TO QTY > -5\nSET DELETED ON\nCOPY TO small FOR QTY < 10\n? RECNO()\n"
       "COUNT\nUSE small\nLIST NAME",
       "small.DBF: 1 record copied\n2\n2 records\n#\tDEL\tNAME\n1\t\tBeta\n"},
      {"SELECT 2\nUSE engine ALIAS OTHER\nSELECT 1\nAPPEND FROM other FOR QTY > 0", "", "Error # "},
      {"COPY TO copy1\nAPPEND FROM copy1 FOR QTY > 0\nCOUNT\nGO BOTTOM\n? NAME",
       "copy1.DBF: 3 records copied\nengine.DBF: 1 record appended\n4 records\nAlpha\n"},
      {"GO 2\nPACK\n? RECNO(), RECCOUNT(), NAME",
       "engine.DBF: 2 records kept, 1 removed\n2 2 Beta\n"},
      // The new tag is the controlling one, and stays so through PACK.
      {"INDEX ON NAME TAG NAME DESCENDING\nPACK\nLIST NAME",
       "engine.DBF: tag NAME built, 1 tag in the index\nengine.DBF: 2 records kept, 1 removed\n"
       "#\tDEL\tNAME\n2\t\tBeta\n1\t\tAlpha\n"},
      {"INDEX ON UPPER(NAME) TAG NAME\nSEEK \"BE\"\n? NAME\nSET ORDER TO 0\nSEEK \"BE\"",
       "engine.DBF: tag NAME built, 1 tag in the index\nRecord = 2\nBeta\n",
       "SEEK searches the controlling tag: SET ORDER TO TAG name first"},
      {"INDEX ON NAME TAG NAME\nZAP\n? RECCOUNT(), EOF()",
       "engine.DBF: tag NAME built, 1 tag in the index\nengine.DBF: 3 records removed\n0 .T.\n"},
      {"INDEX ON NAME", "",
       "INDEX ON key TAG name [FOR condition] [UNIQUE] [DESCENDING]: TAG name is missing"},
      {"INDEX ON NAME TAG N1 WHEN X", "", "\"WHEN X\" is not understood"},
      {"COPY small", "", "COPY TO file [FIELDS a, b] [FOR condition]"},
      {"COPY TO engine", "", "exists"},
      {"APPEND FROM", "", "APPEND FROM file [FOR condition]"},
      {"PACK NOW", "", "PACK: \"NOW\" is not understood"},
  };
  ExpectScripts("engine", cases, [] {
    for (const char* file : {"engine.MDX", "small.DBF", "copy1.DBF"}) std::remove(file);
    WriteEngineTable("engine.dbf", EngineRecords());
  });
}

TEST_F(ShellCommandsTest, HelpNamesTheCommands) {
  const ToolRun all = RunToolWithInput("shell", "HELP\n");
  EXPECT_EQ(all.status, 0);
  for (const char* form : {"REPLACE field WITH expression", "INDEX ON key TAG name", "ZAP\n",
                           "SET CENTURY ON|OFF", "scope: [FOR condition] [WHILE condition]"})
    EXPECT_NE(all.out.find(form), std::string::npos) << form;
  EXPECT_EQ(RunToolWithInput("shell", "help list\n").out,
            "LIST [expressions] [scope]\nscope: [FOR condition] [WHILE condition] [NEXT n] "
            "[ALL|REST]\n");
  const ToolRun unknown = RunToolWithInput("shell", "HELP FROB\n");
  EXPECT_NE(unknown.err.find("HELP: no command FROB"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace vorel::test
