// The read-ahead block of a table nobody else writes: records visited in a run come from 64 KB
// reads, while random positioning (as an index search does) reads just the record.
#include <unistd.h>

#include <vector>

#include "platform/file_syscalls.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

std::vector<size_t>* readSizes = nullptr;

ssize_t CountingPread(int fd, void* buffer, size_t count, off_t offset) {
  if (readSizes) readSizes->push_back(count);
  return ::pread(fd, buffer, count, offset);
}

platform::FileSyscalls CountingCalls() {
  platform::FileSyscalls counting = platform::RealFileSyscalls;
  counting.pread = CountingPread;
  return counting;
}

class ReadAheadTest : public TableTest {
 protected:
  // The sizes of the reads that step makes.
  template <typename Step>
  std::vector<size_t> ReadsOf(Step step) {
    std::vector<size_t> sizes;
    readSizes = &sizes;
    step();
    readSizes = nullptr;
    return sizes;
  }
};

TEST_F(ReadAheadTest, RunsReadBlocksAndJumpsReadOneRecord) {
  CreateMovieTable();
  std::vector<std::vector<std::string>> rows(5000, {"title", "1999", "19990101"});
  AppendRaw("movie.dbf", rows);
  // With the file calls replaced, records are read through them rather than a mapping.
  const platform::ScopedFileSyscalls counting(CountingCalls());
  Use("movie EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  const uint16_t record = RecSize();
  const size_t block = 64 * 1024 / record * record;

  // Opening read the first block.
  EXPECT_TRUE(ReadsOf([] {
                GO(1);
                SKIP(10);
              }).empty());
  EXPECT_EQ(ReadsOf([] { GO(4000); }), std::vector<size_t>{record});
  EXPECT_TRUE(ReadsOf([] { GO(17); }).empty());  // the first block is kept
  EXPECT_EQ(ReadsOf([] { GO(3000); }), std::vector<size_t>{record});
  // A run from there reads ahead again, forwards and backwards.
  EXPECT_EQ(ReadsOf([] { SKIP(1); }), std::vector<size_t>{block});
  EXPECT_EQ(ReadsOf([] { GO(2500); }), std::vector<size_t>{record});
  EXPECT_EQ(ReadsOf([] { SKIP(-1); }), std::vector<size_t>{block});
  EXPECT_EQ(TypedText(1).substr(0, 5), "title");
}

}  // namespace
}  // namespace vorel::test
