// Replays the fuzz corpus kept in the repository through the fuzz target's entry point.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/expressions/fuzz/expression_fuzz_target.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

class FuzzReplayTest : public TableTest {};

TEST_F(FuzzReplayTest, CorpusRunsClean) {
  OpenFuzzTables();
  size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VOREL_EXPRESSION_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FuzzOneExpression(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  }
  EXPECT_GE(replayed, 20u);
}

}  // namespace
}  // namespace vorel::test
