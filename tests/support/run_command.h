#pragma once
// Runs another program through the shell, for tests that check files with independent tools.
#include <string>

namespace vorel::test {

// Runs command through the shell; its standard output.
std::string RunCommand(const std::string& command);

}  // namespace vorel::test
