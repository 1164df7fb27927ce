// Failing system calls in the middle of table operations: each failure is reported with its code,
// and the records stored before it are intact when the table is opened again.
#include <cerrno>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_syscalls.h"
#include "tables/vrdbflow.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

using platform::FileCall;
using platform::FileCallFailure;

const std::vector<std::string> StoredTitles = {"Casablanca", "Psycho", "Vertigo"};

class FaultInjectionTest : public TableTest {};

// A new table holding the stored titles.
void StoreTitles() {
  CreateMovieTable();
  std::vector<std::vector<std::string>> records;
  for (const std::string& title : StoredTitles) records.push_back({title, "1950", "19500101"});
  AppendRaw("movie.dbf", records);
}

// The titles of every record, read from a fresh shared open of the table.
std::vector<std::string> TitlesAfterReopening() {
  std::vector<std::string> titles;
  Use("movie");
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  for (int32_t n = 1; n <= RecCount(); ++n) {
    GO(n);
    std::string title = TypedText(1);
    title.erase(title.find_last_not_of(' ') + 1);
    titles.push_back(title);
  }
  CloseArea();
  return titles;
}

void AppendTitle(const std::string& title) {
  SetTypedText(1, title);
  Append();
}

void ReplaceSecondTitle() {
  GO(2);
  SetTypedText(1, "Rebecca");
  Replace();
}

struct FaultCase {
  const char* name;
  const char* use;
  bool flushAfterWrite;
  std::function<void()> beforeFailure;  // runs on the open table with every call passing
  FileCall call;
  uint32_t nth;  // counted from the moment the failure is armed
  int errnoValue;
  std::function<void()> failing;  // the operation that meets the failure
  uint16_t code;
  std::vector<std::string> titlesAfter;
};

std::vector<std::string> With(std::vector<std::string> titles, size_t at, std::string title) {
  if (at < titles.size())
    titles[at] = std::move(title);
  else
    titles.push_back(std::move(title));
  return titles;
}

const std::vector<std::string> AppendedTitles = With(StoredTitles, 3, "Rebecca");
const std::vector<std::string> ReplacedTitles = With(StoredTitles, 1, "Rebecca");

void AppendRebecca() {
  AppendTitle("Rebecca");
}

// A shared open counts the records by the file's size, so a record that reached the file is
// read back even where the header rewrite that would count it failed.
const FaultCase FaultCases[] = {
    // A record written at once (FlushAfterWrite) does not reach the file: it is not counted.
    {"AppendedRecordWrite", "movie EXCLUSIVE", true, nullptr, FileCall::Write, 1, ENOSPC,
     AppendRebecca, 101, StoredTitles},
    // An appended record goes to the file at once, whole or not at all.
    {"AppendedRecordWriteThrough", "movie EXCLUSIVE", false, nullptr, FileCall::Write, 1, ENOSPC,
     AppendRebecca, 101, StoredTitles},
    {"SharedAppendedRecordWrite", "movie", false, [] { ASSERT_TRUE(ALock()); }, FileCall::Write, 1,
     ENOSPC, AppendRebecca, 101, StoredTitles},
    // An exclusive Unlock counts the appends in the prolog (which fails here); the record is in
    // the file, and the next open takes it back.
    {"PrologAtExclusiveUnlock", "movie EXCLUSIVE", false, AppendRebecca, FileCall::Write, 1, EIO,
     Unlock, 31, AppendedTitles},
    {"PrologAtCommit", "movie EXCLUSIVE", false, AppendRebecca, FileCall::Write, 1, EIO, Commit, 31,
     AppendedTitles},
    // Closing writes the header (which fails).
    {"HeaderRewriteAfterAppend", "movie EXCLUSIVE", false, AppendRebecca, FileCall::Write, 1, EIO,
     CloseArea, 31, AppendedTitles},
    // A shared table publishes its count before the append lock goes: the records reached the
    // file, the prolog write fails and is reported; the close counts them under the lock.
    {"PublishAtSharedUnlock", "movie", false,
     [] {
       ASSERT_TRUE(ALock());
       AppendRebecca();
     },
     FileCall::Write, 1, EIO, Unlock, 31, AppendedTitles},
    // A changed record is written at once; the header rewrite of the close fails.
    {"HeaderRewriteAfterReplace", "movie EXCLUSIVE", false, ReplaceSecondTitle, FileCall::Write, 1,
     EIO, CloseArea, 31, ReplacedTitles},
    {"HeaderRewriteOfSharedTable", "movie", false,
     [] {
       GO(2);
       ASSERT_TRUE(RLock());
       ReplaceSecondTitle();
     },
     FileCall::Write, 1, EIO, CloseArea, 31, ReplacedTitles},
    // The data reached the file; the flush that follows the write fails. A changed record stays
    // changed; an appended one is not committed and is taken back.
    {"FlushAfterReplace", "movie EXCLUSIVE", true, nullptr, FileCall::Sync, 1, EIO,
     ReplaceSecondTitle, 31, ReplacedTitles},
    {"FlushAfterAppend", "movie EXCLUSIVE", true, nullptr, FileCall::Sync, 1, EIO, AppendRebecca,
     31, StoredTitles},
};

void RunFaultCases(std::span<const FaultCase> cases) {
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    StoreTitles();
    FlushAfterWrite = c.flushAfterWrite;
    Use(c.use);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    if (c.beforeFailure) c.beforeFailure();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    {
      FileCallFailure failure(c.call, c.nth, c.errnoValue);
      c.failing();
      EXPECT_EQ(failure.Failures(), 1u);
      EXPECT_EQ(LastError, c.code) << LastErrorMsg;
    }
    CloseArea();
    FlushAfterWrite = false;
    EXPECT_EQ(TitlesAfterReopening(), c.titlesAfter);
  }
}

TEST_F(FaultInjectionTest, FailedCallsAreReportedAndKeepStoredRecords) {
  RunFaultCases(FaultCases);
}

TEST_F(FaultInjectionTest, FailedFlushReportsItsMessage) {
  StoreTitles();
  FlushAfterWrite = true;
  Use("movie EXCLUSIVE");
  FileCallFailure failure(FileCall::Sync, 1, EIO);
  ReplaceSecondTitle();
  EXPECT_EQ(LastError, 31);
  EXPECT_EQ(LastErrorMsg, "Unable to flush file [FlushFile]");
}

TEST_F(FaultInjectionTest, FailedLockLeavesTheTableUsable) {
  StoreTitles();
  Use("movie");
  {
    FileCallFailure failure(FileCall::Lock, 1, ENOLCK);
    EXPECT_FALSE(ALock());  // a lock not obtained is an answer, not an error
    EXPECT_EQ(failure.Failures(), 1u);
  }
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_TRUE(ALock());
  AppendTitle("Rebecca");
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
  CloseArea();
  EXPECT_EQ(TitlesAfterReopening(), With(StoredTitles, 3, "Rebecca"));
}

}  // namespace
}  // namespace vorel::test
