// Records read through the table's mapping: what another program writes shows at once, and a file
// shrunk under the mapping is reported as a short record, not a crash.
#include <unistd.h>

#include <vector>

#include "platform/file.h"
#include "runtime/error_codes.h"
#include "tables/plugin.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

uint64_t HeaderBytes() {
  return CurrentWorkArea()->file.headerLength;
}

class MappedReadsTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    CreateMovieTable();
    std::vector<std::vector<std::string>> rows(5000, {"title", "1999", "19990101"});
    AppendRaw("movie.dbf", rows);
  }
};

TEST_F(MappedReadsTest, AnotherProgramsRewriteShowsAtOnce) {
  Use("movie");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  GO(4000);
  EXPECT_EQ(TypedText(1).substr(0, 5), "title");
  platform::PlatformFile other;
  ASSERT_EQ(other.Open("movie.dbf", {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
  const uint64_t titleOf4000 = HeaderBytes() + uint64_t{3999} * RecSize() + 1;
  ASSERT_EQ(other.WriteAt(titleOf4000, "other", 5), 0);
  GO(4000);
  EXPECT_EQ(TypedText(1).substr(0, 5), "other");
}

TEST_F(MappedReadsTest, AFileShrunkUnderTheMappingReportsAShortRecord) {
  Use("movie EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  GO(4000);
  ASSERT_EQ(LastError, 0);
  const uint64_t keep = HeaderBytes() + uint64_t{100} * RecSize();
  ASSERT_EQ(::truncate("movie.dbf", static_cast<off_t>(keep)), 0);
  GO(4500);
  EXPECT_NE(LastError, 0) << "the record is gone";
  GO(50);
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(TypedText(1).substr(0, 5), "title");
}

}  // namespace
}  // namespace vorel::test
