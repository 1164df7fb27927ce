// vorel info on a table whose production index is damaged: the table is shown, the index's
// problem is one line.
#include "indexes/vrndx.h"
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

class InfoIndexTest : public CliTest {
 protected:
  // engine.dbf with a production index on NAME.
  static void WriteIndexedTable() {
    WriteEngineTable("engine.dbf", EngineRecords());
    Use("engine.dbf EXCLUSIVE");
    ASSERT_TRUE(MakeIndex({{"NAME", "NAME", "", false, false}}, "")) << LastErrorMsg;
    CloseArea();
  }
};

TEST_F(InfoIndexTest, ADamagedProductionIndexIsOneLineAndTheTableIsShown) {
  WriteIndexedTable();
  std::string mdx = ReadFileBytes("engine.MDX");
  mdx.resize(3000);  // too short for an index file
  WriteFileBytes("engine.MDX", mdx);

  const ToolRun info = RunTool("info engine.dbf");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Production index: yes\n"
                          "  Index problem: the engine cannot open the index: Error # 222 "
                          "(Corrupted index file)  Unable to open index: "),
            std::string::npos)
      << info.out;
  EXPECT_NE(
      info.out.find("engine.MDX [OpenIndex/Set_Index_To] (and 4 more)\nFields:           5\n"),
      std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("  5  PRICE"), std::string::npos) << info.out;
  EXPECT_EQ(ReadFileBytes("engine.@S@"), "") << "no user is left logged in";
}

TEST_F(InfoIndexTest, AnIndexThatOpensButDisagreesWithTheTableIsOneLineBeforeItsTags) {
  WriteIndexedTable();
  std::string dbf = ReadFileBytes("engine.dbf");
  const size_t firstName = dbf.find("Alpha");
  ASSERT_NE(firstName, std::string::npos);
  dbf.replace(firstName, 5, "Zulu ");  // changed behind the index
  WriteFileBytes("engine.dbf", dbf);

  const ToolRun info = RunTool("info engine.dbf");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Production index: yes\n  Index problem: "), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\n  Tag         Order       Unique  Key   For\n"), std::string::npos)
      << info.out;
}

}  // namespace
}  // namespace vorel::test
