// The table component in a console program that does not link Qt.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

TEST(ConsoleProgramTest, TableComponentWorksWithoutQt) {
  TempDir dir;
  const std::string command = std::string("'") + VOREL_CONSOLE_TABLE + "' 2>errors.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(status != -1 && WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileBytes("errors.txt");
  EXPECT_EQ(ReadStoredTable("console.dbf").count, 3u);
}

}  // namespace
}  // namespace vorel::test
