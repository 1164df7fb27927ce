// Programs that link the runtime without the layers above still start its units.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "runtime_fixture.h"

namespace vorel::test {
namespace {

// Runs a separate program through the shell, with its error output sent to a file in the current
// directory, and checks its exit status and messages once for a plain run and once for a halting
// one.
struct RunResult {
  // Stays -1 if the shell could not be run or did not exit normally, which no real exit status of
  // 0 to 255 can equal.
  int status = -1;
  std::string errors;
};

RunResult RunRuntimeAlone(const std::string& argument) {
  const std::string command =
      std::string("'") + VOREL_RUNTIME_ALONE + "' " + argument + " 2>errors.txt";
  const int raw = std::system(command.c_str());
  RunResult result;
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.errors = ReadFileBytes("errors.txt");
  return result;
}

TEST_F(RuntimeTest, ProgramLinkingOnlyTheRuntimeStartsTheCommonUnit) {
  const RunResult checks = RunRuntimeAlone("");
  EXPECT_EQ(checks.status, 0) << checks.errors;
  const RunResult halt = RunRuntimeAlone("halt");
  EXPECT_EQ(halt.status, 255) << halt.errors;
  EXPECT_NE(halt.errors.find("Error # 1280"), std::string::npos) << halt.errors;
}

}  // namespace
}  // namespace vorel::test
