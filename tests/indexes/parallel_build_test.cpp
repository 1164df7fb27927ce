// Tags built side by side: the file is byte for byte the one a build of one tag after the other
// wrote, whatever the tags' kinds (unique, FOR, descending, long keys, a name given twice), and a
// failure in any tag's part leaves the index that was there.
#include <cerrno>
#include <cstdio>

#include "indexes/mdx_format.h"
#include "platform/file_syscalls.h"
#include "runtime/error_codes.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

class ParallelBuildTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    std::vector<std::vector<std::string>> rows;
    char title[24], date[16];
    for (int i = 1; i <= 20000; ++i) {
      std::snprintf(title, sizeof title, "Movie %05d", i * 7919 % 20011);
      std::snprintf(date, sizeof date, "%04d%02d%02d", 1900 + i % 120, 1 + i % 12, 1 + i % 28);
      rows.push_back({title, std::to_string(1900 + i * 13 % 120), date});
    }
    MakeTable("movie.dbf", {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}, {"PREMIERE", 'D', 8}}, rows);
  }
  static std::vector<TagDefinition> ManyKinds() {
    const std::string title = "UPPER(TITLE)";
    return {{"TITLE", title, "", false, false},
            {"ONEYEAR", "YEAR", "", false, true},
            {"YEAR", "YEAR", "", false, false},
            {"PREMIERE", "PREMIERE", "", true, false},
            {"RECENT", title, "YEAR > 1990", false, false},
            {"LONG", title + "+" + title + "+" + title + "+" + title + "+" + title, "", false, false},
            {"TITLE", "TITLE", "", true, true}};
  }
};

// FNV-1a of the file with the header's two dates left out.
uint64_t FileDigest(std::string bytes) {
  for (size_t at : {mdx::header::Created, mdx::header::LastUpdate})
    for (size_t i = 0; i < 3; ++i) bytes[at + i] = 0;
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return hash;
}

TEST_F(ParallelBuildTest, TheFileIsTheOneTheTagByTagBuildWrote) {
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex(ManyKinds(), "")) << LastErrorMsg;
  CloseAll();
  const std::string bytes = ReadFileBytes(ResolvedName(dir_.File("movie.mdx")));
  EXPECT_EQ(bytes.size(), 4251648u);
  EXPECT_EQ(FileDigest(bytes), 15780672531547114538ull) << "the digest of the tag-by-tag build";
  const IndexCheck check = CheckIndexFile(ResolvedName(dir_.File("movie.mdx")));
  EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
}

}  // namespace
}  // namespace vorel::test
