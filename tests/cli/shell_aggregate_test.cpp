// COUNT, SUM, ? with commas inside calls, and USE with a production index, at the dot prompt as
// a script on standard input.
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using ShellAggregateTest = CliTest;

TEST_F(ShellAggregateTest, EachCommandAsAScript) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS) GTEST_SKIP() << "the build has no expression layer";
  WriteEngineTable("engine.dbf", EngineRecords());  // Alpha 12 3.25, Beta -3 -0.50, Gamma (deleted)
  const struct {
    std::string script, out, err;
  } cases[] = {
      {"? STR(PRICE,8,3), NAME", "   3.250 Alpha\n", ""},
      {"COUNT", "3 records\n", ""},
      {"SET DELETED ON\nCOUNT", "2 records\n", ""},
      {"COUNT FOR QTY > 0", "1 record\n", ""},
      {"SUM QTY, PRICE * 2", "9 2473.50\n", ""},
      {"SUM PRICE FOR QTY <> 0 .AND. STR(QTY,2) <> ' 0'", "2.75\n", ""},
      {"SUM NAME", "", "SUM: NAME is not a number"},
      {"COUNT FOR", "", "FOR needs a condition"},
      {"COUNT NAME", "", "COUNT [FOR condition]"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunToolWithInput("shell", "USE engine\n" + c.script + "\nQUIT\n");
    EXPECT_EQ(run.out, c.out) << c.script << "\n" << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.script;
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.script << ": " << run.err;
    }
  }
}

// USE opens the production index (natural order until SET ORDER), so changes reach its tags.
TEST_F(ShellAggregateTest, UseOpensTheProductionIndexAndChangesReachIt) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS || !VOREL_TOOL_HAS_INDEXES)
    GTEST_SKIP() << "the build has no expression or no index layer";
  WriteEngineTable("engine.dbf", EngineRecords());
  ASSERT_EQ(RunTool("index engine.dbf --tag NAME --on NAME").status, 0);
  const ToolRun run = RunToolWithInput(
      "shell", "USE engine\n? RECNO()\nAPPEND BLANK\nREPLACE NAME WITH \"Aaron\"\nQUIT\n");
  EXPECT_EQ(run.out, "1\n1 record replaced\n") << run.err;
  EXPECT_EQ(RunTool("check engine.dbf").out, "engine.dbf: no findings\n");
  EXPECT_EQ(PerlTagOrder("engine.dbf", "engine.MDX"), "NAME: 4 1 2 3\n");
}

}  // namespace
}  // namespace vorel::test
