// What the tool says when it is given something other than a table, or text other than UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using MessagesTest = CliTest;

TEST_F(MessagesTest, WhatIsNotATableIsNamed) {
  WriteFileBytes("junk.dbf", "hello, this file only has a table's name");
  std::filesystem::create_directory("folder.dbf");
  WriteFileBytes("bad.csv", "NAME\n\xE9t\xE9\n");
  WriteEngineTable("engine.dbf", EngineRecords());
  const struct {
    std::string arguments, message;
  } cases[] = {
      {"info junk.dbf",
       "vorel: Error # 210 (Not a dBASE data file)\njunk.dbf is not a table this engine reads: "
       "its first byte (the version byte) is 0x68\n"},
      {"list folder.dbf", "vorel: folder.dbf is a folder, not a table\n"},
      {"import bad.csv --into engine.dbf",
       "vorel: line 2: field NAME: the text is not UTF-8 (the tool reads UTF-8 and stores it in "
       "the table's code page)\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, c.message) << c.arguments;
  }
  const ToolRun version = RunTool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("vorel ")) << version.out;
}

// The shell opens a table it may not write read-only, and says so.
TEST_F(MessagesTest, TheShellOpensAReadOnlyTableReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as another user";
  WriteEngineTable("engine.dbf", EngineRecords());
  // The other user must reach the folder: the suite's temporary root above it too.
  ::chmod("..", 0755);
  ::chmod(".", 0755);
  ::chmod("engine.dbf", 0444);
  WriteFileBytes("script.txt", "USE engine\n? NAME\nAPPEND BLANK\n");
  const std::string command = "runuser -u nobody -- " + std::string(VOREL_TOOL) +
                              " shell < script.txt > tool.out 2> tool.err";
  std::system(command.c_str());
  EXPECT_EQ(ReadFileBytes("tool.out"), "engine is read-only here\nAlpha\n");
  EXPECT_NE(ReadFileBytes("tool.err").find("File opened read-only"), std::string::npos)
      << ReadFileBytes("tool.err");
}

}  // namespace
}  // namespace vorel::test
