// list --tag over an index left behind by a crash: a key that names a record past the end of the
// table is damage to report (with the way to repair it), never "Invalid record number".
#include <string>

#include "indexes/vrndx.h"
#include "tests/cli/cli_fixture.h"

namespace vorel::test {
namespace {

using IndexOrderDamageTest = CliTest;

// Cuts the table's last record off (file and header count), leaving its key in the index.
void CutLastRecord(const std::string& path) {
  std::string dbf = ReadFileBytes(path);
  const auto word = [&dbf](size_t at) {
    return size_t{static_cast<uint8_t>(dbf[at])} | size_t{static_cast<uint8_t>(dbf[at + 1])} << 8;
  };
  const size_t count = static_cast<uint8_t>(dbf[4]);
  dbf.resize(word(8) + (count - 1) * word(10));
  dbf += '\x1a';
  dbf[4] = static_cast<char>(count - 1);
  WriteFileBytes(path, dbf);
}

TEST_F(IndexOrderDamageTest, AKeyPastTheTableIsReportedAsIndexDamage) {
  if (!VOREL_TOOL_HAS_INDEXES) GTEST_SKIP() << "the build has no index layer";
  WriteEngineTable("engine.dbf", EngineRecords());
  Use("engine.dbf EXCLUSIVE");
  // Descending: the first key is Gamma's, record 3, the one cut off below.
  ASSERT_TRUE(MakeIndex({{"NAME", "NAME", "", true, false}}, "")) << LastErrorMsg;
  CloseArea();
  CutLastRecord("engine.dbf");

  const ToolRun list = RunTool("list engine.dbf --tag NAME --deleted");
  EXPECT_EQ(list.status, 2) << list.out << list.err;
  EXPECT_EQ(list.err.find("Invalid record number"), std::string::npos) << list.err;
  EXPECT_NE(list.err.find("Corrupted index file"), std::string::npos) << list.err;
  EXPECT_NE(list.err.find("record 3"), std::string::npos) << list.err;
  EXPECT_NE(list.err.find("vorel check --repair"), std::string::npos) << list.err;

  // The message's advice works: after the repair the tag lists the records the table holds.
  const ToolRun repair = RunTool("check engine.dbf --repair");
  ASSERT_EQ(repair.status, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("repaired: index rebuilt"), std::string::npos) << repair.out;
  const ToolRun after = RunTool("list engine.dbf --tag NAME --deleted");
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_LT(after.out.find("Beta"), after.out.find("Alpha")) << after.out;
}

}  // namespace
}  // namespace vorel::test
