// A condition naming a field the table does not have: the tool names it before the engine's
// syntax error.
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using ExpressionMessagesTest = CliTest;

TEST_F(ExpressionMessagesTest, AnUnknownFieldIsNamed) {
  if (!VOREL_TOOL_HAS_EXPRESSIONS) GTEST_SKIP() << "the build has no expression layer";
  WriteEngineTable("engine.dbf", EngineRecords());
  const ToolRun run = RunTool("list engine.dbf --for " + Quoted("QTY > 1 .AND. NOSUCH = 'x'"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.find("vorel: --for: Unknown field NOSUCH\n"), 0u) << run.err;
  EXPECT_NE(run.err.find("Syntax error"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace vorel::test
