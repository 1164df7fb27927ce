/*
 * Collects a command's output through a pipe that is closed on return; if the pipe can't be
 * opened, the result is empty.
 */
#include "tests/support/run_command.h"

#include <cstdio>
#include <memory>

namespace vorel::test {

std::string RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char chunk[256];
  while (pipe && fgets(chunk, sizeof chunk, pipe.get())) output += chunk;
  return output;
}

}  // namespace vorel::test
