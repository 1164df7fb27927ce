// Tags built side by side: the file is byte for byte the one a build of one tag after the other
// wrote, whatever the tags' kinds (unique, FOR, descending, long keys, a name given twice), and a
// failure in any tag's part leaves the index that was there.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "indexes/build_tags.h"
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
    // Run files go where the test can see that none is left.
    runDir_ = dir_.Path() / "runs";
    std::filesystem::create_directory(runDir_);
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", runDir_.c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp_)
      setenv("TMPDIR", oldTmp_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    IndexTest::TearDown();
  }
  static std::vector<TagDefinition> ManyKinds() {
    const std::string title = "UPPER(TITLE)";
    return {
        {"TITLE", title, "", false, false},
        {"ONEYEAR", "YEAR", "", false, true},
        {"YEAR", "YEAR", "", false, false},
        {"PREMIERE", "PREMIERE", "", true, false},
        {"RECENT", title, "YEAR > 1990", false, false},
        {"LONG", title + "+" + title + "+" + title + "+" + title + "+" + title, "", false, false},
        {"TITLE", "TITLE", "", true, true}};
  }
  std::filesystem::path runDir_;
  std::optional<std::string> oldTmp_;
};

// FNV-1a of the file with the header's two dates left out.
uint64_t FileDigest(std::string bytes) {
  for (size_t at : {mdx::header::Created, mdx::header::LastUpdate})
    for (size_t i = 0; i < 3; ++i) bytes[at + i] = 0;
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return hash;
}

// All tags in one pass, or a few (or one) at a time in several passes over the records.
TEST_F(ParallelBuildTest, TheFileIsTheOneTheTagByTagBuildWrote) {
  for (const size_t atOnce : {0u, 3u, 1u}) {
    SetTagsBuiltAtOnce(atOnce);
    Use("movie.dbf EXCLUSIVE");
    const bool built = MakeIndex(ManyKinds(), "");
    SetTagsBuiltAtOnce(0);
    ASSERT_TRUE(built) << LastErrorMsg;
    CloseAll();
    const std::string bytes = ReadFileBytes(ResolvedName(dir_.File("movie.mdx")));
    EXPECT_EQ(bytes.size(), 4251648u) << atOnce;
    EXPECT_EQ(FileDigest(bytes), 15780672531547114538ull)
        << "the digest of the tag-by-tag build, " << atOnce << " tags at once";
    const IndexCheck check = CheckIndexFile(ResolvedName(dir_.File("movie.mdx")));
    EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
  }
}

// The progress callback runs on the calling thread only, exactly the steps asked for per tag,
// while the tags' threads do their part.
TEST_F(ParallelBuildTest, ProgressIsReportedOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  int calls = 0, elsewhere = 0;
  SetIndexProgress(
      [&] {
        ++calls;
        if (std::this_thread::get_id() != caller) ++elsewhere;
      },
      50);
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex(ManyKinds(), "")) << LastErrorMsg;
  SetIndexProgress(nullptr, 0);
  EXPECT_EQ(calls, 50 * static_cast<int>(ManyKinds().size()));
  EXPECT_EQ(elsewhere, 0);
}

// Trees of every size around the points where a level fills (100-byte keys, 9 a node), each one
// laid out ahead of the tags before it are written: a tree that came out larger or smaller than
// its plan would fail the build.
TEST_F(ParallelBuildTest, EveryTreeSizeTakesTheBlocksPlannedForIt) {
  const std::string title = "UPPER(TITLE)";
  const std::string longKey = title + "+" + title + "+" + title + "+" + title + "+" + title;
  const std::vector<int> sizes = {0,   1,   9,   10,  18,  19,  81,   82,   90,   91,  99,
                                  100, 171, 729, 730, 820, 900, 6561, 6562, 7381, 8190};
  std::vector<TagDefinition> tags;
  for (const int n : sizes)
    tags.push_back(
        {"N" + std::to_string(n), longKey, "RECNO() <= " + std::to_string(n), false, false});
  // A unique tag between them: the tags after it start where its tree ended.
  tags.insert(tags.begin() + 10, {"ONEYEAR", "YEAR", "", false, true});
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex(tags, "")) << LastErrorMsg;
  CloseAll();
  const IndexCheck check = CheckIndexFile(ResolvedName(dir_.File("movie.mdx")));
  ASSERT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
  ASSERT_EQ(check.tags.size(), tags.size());
  for (size_t i = 0, n = 0; i < tags.size(); ++i) {
    if (tags[i].name == "ONEYEAR") {
      EXPECT_EQ(check.tags[i].entries.size(), 120u);
      continue;
    }
    EXPECT_EQ(check.tags[i].entries.size(), static_cast<size_t>(sizes[n++])) << tags[i].name;
  }
}

// A write failing in any tag's part (a run, a node, the anchors, the header) stops the build: the
// index that was there stays byte for byte, with no half-built file or run file left.
TEST_F(ParallelBuildTest, AFailedWriteInAnyTagKeepsTheIndexThatWasThere) {
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"YEAR", "YEAR", "", false, false}}, ""));
  const std::string path = ResolvedName(dir_.File("movie.mdx"));
  const std::string before = ReadFileBytes(path);
  // All tags in one pass, and two at a time: a failure in a later pass stops it too.
  for (const size_t atOnce : {0u, 2u}) {
    SetTagsBuiltAtOnce(atOnce);
    int failed = 0;
    for (const uint32_t nth : {1u, 2u, 3u, 10u, 40u, 100u, 150u, 200u, 100000u}) {
      bool built = false;
      {
        platform::FileCallFailure failure(platform::FileCall::Write, nth, ENOSPC);
        built = MakeIndex(ManyKinds(), "");
        if (!built) {
          EXPECT_NE(LastError, 0) << nth;
        }
      }
      EXPECT_TRUE(std::filesystem::is_empty(runDir_)) << "after write " << nth;
      EXPECT_FALSE(std::filesystem::exists(path + "~")) << nth;
      if (built) break;
      ++failed;
      EXPECT_EQ(ReadFileBytes(path), before) << "after write " << nth << ", " << atOnce;
    }
    SetTagsBuiltAtOnce(0);
    EXPECT_EQ(failed, 8) << "every write up to the last one stops the build, " << atOnce;
    // Back to the one-tag index for the next round.
    ASSERT_TRUE(MakeIndex({{"YEAR", "YEAR", "", false, false}}, ""));
    ASSERT_EQ(ReadFileBytes(path).size(), before.size());
  }
  ASSERT_TRUE(MakeIndex(ManyKinds(), "")) << LastErrorMsg;
  CloseAll();
  EXPECT_TRUE(CheckIndexFile(path).ok);
}

}  // namespace
}  // namespace vorel::test
