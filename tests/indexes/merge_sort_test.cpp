// Builds larger than one sort pool: many runs, many equal keys, progress calls, and no run file
// left behind, also when a write fails half-way.
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/file_syscalls.h"
#include "runtime/error_codes.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

// TMPDIR points to an empty directory of the test's own, so any run file a build leaves behind can
// be seen by RunDirEmpty. The variable belongs to the whole process, which is why TearDown puts it
// back.
class MergeSortTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    runDir_ = dir_.Path() / "runs";
    std::filesystem::create_directory(runDir_);
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    // An unset variable and an empty one must be told apart, because they are restored
    // differently.
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", runDir_.c_str(), 1);
    std::vector<std::vector<std::string>> rows;
    // 7 and 37 share no factor, so the codes run evenly through 37 values, K0 to K36, with
    // hundreds of equal keys each. N is 0 for every third record.
    for (int i = 1; i <= 20000; ++i)
      rows.push_back({"K" + std::to_string(i * 7 % 37), std::to_string(i % 3)});
    MakeTable("big.dbf", {{"CODE", 'C', 6}, {"N", 'N', 2}}, rows);
  }
  void TearDown() override {
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    IndexTest::TearDown();
  }
  bool RunDirEmpty() const { return std::filesystem::is_empty(runDir_); }

  std::filesystem::path runDir_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(MergeSortTest, ManyRunsMergeIntoKeyOrderWithEqualKeysByRecord) {
  int calls = 0;
  SetIndexProgress([&] { ++calls; }, 100);
  Use("big.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"CODE", "CODE", "", false, false},
                         {"DOWN", "CODE", "N > 0", true, false},
                         {"ONE", "CODE", "", false, true}},
                        ""));
  // Three tags with 100 steps each.
  EXPECT_EQ(calls, 300) << "exactly the steps asked for, per tag";
  EXPECT_TRUE(RunDirEmpty());
  CloseAll();
  const IndexCheck check = CheckIndexFile(ResolvedName(dir_.File("big.mdx")));
  ASSERT_TRUE(check.ok) << check.problems.front();
  EXPECT_EQ(check.tags[0].entries.size(), 20000u);
  // The FOR condition N > 0 drops the records divisible by 3, which are 6666, and leaves 13334.
  EXPECT_EQ(check.tags[1].entries.size(), 20000u - 20000 / 3);
  ASSERT_EQ(check.tags[2].entries.size(), 37u);
  // The unique tag keeps the lowest record of each key: K7 first appears at record 1.
  EXPECT_EQ(check.tags[2].entries[0].key, "K0    ");
  // K0 needs i * 7 to be divisible by 37, which first happens at record 37.
  EXPECT_EQ(check.tags[2].entries[0].record, 37);
  EXPECT_EQ(PerlTagListing(dir_.File("big.dbf"), dir_.File("big.mdx")), CheckerTagListing(check));
}

TEST_F(MergeSortTest, UniqueKeepsTheFirstRecordAndAnUnmetForGivesAnEmptyTag) {
  MakeTable("u.dbf", {{"K", 'C', 1}}, {{"B"}, {"A"}, {"B"}});
  Use("u.dbf EXCLUSIVE");
  ASSERT_TRUE(
      MakeIndex({{"K", "K", "", false, true}, {"NONE", "K", "K = \"Z\"", false, false}}, ""));
  ASSERT_TRUE(SetIndexTo(""));
  // A in record 2 comes first, then B from record 1; record 3 repeats B and gets no entry.
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{2, 1}));
  Set_Order_To(2);
  GoTop();
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  CloseAll();
  const std::string bytes = ReadFileBytes(ResolvedName(dir_.File("u.mdx")));
  // The second tag's slot lies 32 bytes after the first one. Reading one byte of the block number
  // is enough here, as this small file has fewer than 256 blocks.
  const size_t anchor = static_cast<uint8_t>(bytes[512 + 64]) * size_t{512};
  EXPECT_EQ(bytes[anchor + 245], 1);
  EXPECT_EQ(bytes[anchor + 246], 0);
}

TEST_F(MergeSortTest, FailedWritesLeaveNoRunFileAndReportTheCode) {
  Use("big.dbf EXCLUSIVE");
  int failedBuilds = 0;
  // The numbers spread the failure over different points of the build. A build may still succeed
  // although one write failed, so only the total of failed builds is required to be above 0.
  for (uint32_t nth : {2u, 3u, 5u, 9u, 17u, 30u}) {
    {
      platform::FileCallFailure failure(platform::FileCall::Write, nth, ENOSPC);
      const bool built = MakeIndex({{"CODE", "CODE", "", false, false}}, "");
      if (!built) {
        ++failedBuilds;
        EXPECT_NE(LastError, 0) << nth;
      }
    }
    EXPECT_TRUE(RunDirEmpty()) << "after write " << nth;
    // A build that stops half-way must not leave the work area pointing at another buffer, since
    // later record access goes through recordBuffer.
    EXPECT_EQ(CurrentWorkArea()->file.recordBuffer, CurrentWorkArea()->file.ownedRecordBuffer.get())
        << "the record buffer is the work area's own again";
  }
  EXPECT_GT(failedBuilds, 0);
  // The engine goes on building once the writes succeed.
  ASSERT_TRUE(MakeIndex({{"CODE", "CODE", "", false, false}}, ""));
  CloseAll();
  EXPECT_TRUE(CheckIndexFile(ResolvedName(dir_.File("big.mdx"))).ok);
}

TEST_F(MergeSortTest, ARebuildStoppedByTheFileSystemKeepsTheIndexThatWasThere) {
  Use("big.dbf EXCLUSIVE");
  ASSERT_TRUE(
      MakeIndex({{"CODE", "CODE", "", false, false}, {"BACK", "CODE", "", true, false}}, ""));
  const std::string path = ResolvedName(dir_.File("big.mdx"));
  std::string before = ReadFileBytes(path);
  int failedBuilds = 0;
  const struct {
    platform::FileCall call;
    uint32_t nth;
    bool persistent;
  } failures[] = {{platform::FileCall::Write, 1, false},
                  {platform::FileCall::Write, 2, false},
                  {platform::FileCall::Write, 4, false},
                  {platform::FileCall::Write, 20, false},
                  // the new file is flushed before its name replaces the old one
                  {platform::FileCall::Sync, 1, true}};
  for (const auto& f : failures) {
    const std::string nth = std::to_string(static_cast<int>(f.call)) + "/" + std::to_string(f.nth);
    bool built = false;
    {
      platform::FileCallFailure failure(f.call, f.nth, ENOSPC, f.persistent);
      // The definition differs from the existing tags, so a file that had been replaced would not
      // compare equal to the bytes saved before.
      built = MakeIndex({{"OTHER", "CODE", "", false, true}}, "");
    }
    EXPECT_TRUE(!built || f.call == platform::FileCall::Write) << "a failed flush stops it";
    if (built) {  // the failing write was one the build could do without
      // A build that succeeded has replaced the index, so its bytes become the state that the next
      // failure must preserve.
      before = ReadFileBytes(path);
      continue;
    }
    ++failedBuilds;
    EXPECT_NE(LastError, 0) << nth;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole index files.
    EXPECT_TRUE(ReadFileBytes(path) == before)
        << "after write " << nth << ": the index before, untouched";
    EXPECT_FALSE(std::filesystem::exists(path + "~")) << nth;
    EXPECT_TRUE(RunDirEmpty()) << nth;
  }
  EXPECT_GT(failedBuilds, 0);
}

}  // namespace
}  // namespace vorel::test
