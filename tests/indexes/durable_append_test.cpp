// With FlushAfterWrite an append reaches the disk whole: the table, the production index and the
// memo file are each synced (counted per file through the platform's file-call table); without
// it, none is.
#include <fcntl.h>

#include <filesystem>
#include <map>
#include <string>

#include "memos/memo.h"
#include "platform/file_syscalls.h"
#include "tests/indexes/index_fixture.h"

namespace vorel::test {
namespace {

// Counts the syncs of every file opened while it lives, by the file's extension.
class SyncCounter {
 public:
  SyncCounter() : installed_(Table()) { active_ = this; }
  ~SyncCounter() { active_ = nullptr; }
  SyncCounter(const SyncCounter&) = delete;
  SyncCounter& operator=(const SyncCounter&) = delete;

  int Syncs(const std::string& extension) const {
    const auto it = syncs_.find(extension);
    return it == syncs_.end() ? 0 : it->second;
  }
  int TotalSyncs() const {
    int total = 0;
    for (const auto& [extension, count] : syncs_) total += count;
    return total;
  }

 private:
  static platform::FileSyscalls Table() {
    platform::FileSyscalls table = platform::ActiveFileSyscalls;
    table.open = [](const char* path, int flags, mode_t mode) {
      const int fd = platform::RealFileSyscalls.open(path, flags, mode);
      if (fd >= 0 && active_) {
        std::string extension = std::filesystem::path(path).extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(c));
        active_->extensionOf_[fd] = extension;
      }
      return fd;
    };
    table.fdatasync = [](int fd) {
      if (active_) {
        const auto it = active_->extensionOf_.find(fd);
        ++active_->syncs_[it == active_->extensionOf_.end() ? "?" : it->second];
      }
      return platform::RealFileSyscalls.fdatasync(fd);
    };
    return table;
  }

  static inline SyncCounter* active_ = nullptr;
  std::map<int, std::string> extensionOf_;
  std::map<std::string, int> syncs_;
  platform::ScopedFileSyscalls installed_;
};

class DurableAppendTest : public IndexTest {
 protected:
  void MakeIndexedNotes() {
    CreateTable("notes.dbf",
                {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}, {"SEEN", 'D', 8}, {"NOTES", 'M', 10}});
    Use("notes EXCLUSIVE");
    ASSERT_TRUE(MakeIndex({{"TITLE", "UPPER(TITLE)", "", false, false},
                           {"YEAR", "YEAR", "", false, false},
                           {"SEEN", "SEEN", "", false, false}},
                          ""))
        << LastErrorMsg;
    CloseArea();
  }
  // Opens the table (files opened while counter lives), then appends one record with a memo.
  void AppendOneWithMemo(bool exclusive, int& memoBlock) {
    SetRecordTexts({"Vertigo", "1958", "19580509", ""});
    memoBlock = AddMemo("A retired detective follows a woman.");
    ASSERT_NE(memoBlock, 0) << LastErrorMsg;
    SetTypedInt(4, memoBlock);
    const bool shared = !exclusive;
    if (shared) {
      ASSERT_TRUE(ALock());
    }
    Append();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    if (shared) Unlock();
  }
};

TEST_F(DurableAppendTest, FlushAfterWriteSyncsTableIndexAndMemo) {
  MakeIndexedNotes();
  for (const bool flush : {true, false}) {
    for (const bool exclusive : {true, false}) {
      SCOPED_TRACE(std::string(flush ? "FlushAfterWrite, " : "no flush, ") +
                   (exclusive ? "exclusive" : "shared"));
      FlushAfterWrite = flush;
      SyncCounter counter;
      Use(exclusive ? "notes EXCLUSIVE" : "notes");
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
      ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
      int memoBlock = 0;
      AppendOneWithMemo(exclusive, memoBlock);
      if (flush) {
        // Exclusive: the record with its count, then the keys of every tag together (one leaf
        // each, no split). Shared: the record before its keys, the keys, the count at Unlock.
        EXPECT_EQ(counter.Syncs(".dbf"), exclusive ? 1 : 2);
        EXPECT_EQ(counter.Syncs(".mdx"), 1);
        EXPECT_EQ(counter.Syncs(".dbt"), 1);
        EXPECT_EQ(counter.Syncs(".journal"), 0);
      } else {
        EXPECT_EQ(counter.TotalSyncs(), 0);
      }
      EXPECT_EQ(counter.Syncs("?"), 0);
      const IndexCheck check = CheckIndex();
      EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
      CloseAll();
      FlushAfterWrite = false;
    }
  }
}

// A power loss after a durable exclusive append counted its record but before its keys reached
// the disk: the prolog says the keys are pending, and the next open puts them in and clears it.
TEST_F(DurableAppendTest, AnOpenGivesTheCountedRecordItsPendingKeys) {
  MakeIndexedNotes();
  const std::string dbf = ResolvedName("./notes.dbf");
  const std::string mdx = ResolvedName("./notes.mdx");
  const std::string indexBefore = ReadFileBytes(mdx);
  Use("notes EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  FlushAfterWrite = true;
  SetRecordTexts({"Vertigo", "1958", "19580509", ""});
  Append();
  FlushAfterWrite = false;
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  CloseAll();
  std::string table = ReadFileBytes(dbf);
  EXPECT_EQ(table[IncompleteFlagOffset], 0);
  for (const bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "flagged" : "not flagged");
    table[IncompleteFlagOffset] = static_cast<char>(flagged ? KeysPendingFlag : 0);
    WriteFileBytes(dbf, table);
    WriteFileBytes(mdx, indexBefore);
    Use("notes EXCLUSIVE");
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
    EXPECT_EQ(RecCount(), 1);
    // Without the flag nothing tells the open that the keys are missing.
    const IndexCheck check = CheckIndex();
    EXPECT_EQ(check.ok, flagged) << (check.problems.empty() ? "" : check.problems.front());
    CloseAll();
    if (flagged) {
      EXPECT_EQ(ReadFileBytes(dbf)[IncompleteFlagOffset], 0);
    }
  }
}

// Every write and every sync of a durable exclusive append failing in turn, on an empty table (keys
// written in place) and on one whose title leaf is full (42 keys: the split goes through the
// journal): the failed append leaves no record and no key behind, and repeated it stores the
// record once.
TEST_F(DurableAppendTest, AFailedWriteOrSyncOfAnExclusiveDurableAppendChangesNothing) {
  for (const int existing : {0, 42}) {
    MakeIndexedNotes();
    Use("notes EXCLUSIVE");
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
    for (int i = 1; i <= existing; ++i) {
      SetRecordTexts({"Title " + std::to_string(1000 + i), std::to_string(1900 + i), "", ""});
      Append();
      ASSERT_EQ(LastError, 0) << LastErrorMsg;
    }
    CloseAll();
    const std::string dbf = ResolvedName("./notes.dbf");
    const std::string mdx = ResolvedName("./notes.mdx");
    const std::string good[] = {ReadFileBytes(dbf), ReadFileBytes(mdx)};
    for (const platform::FileCall call : {platform::FileCall::Write, platform::FileCall::Sync}) {
      bool passed = false;
      for (uint32_t n = 1; !passed; ++n) {
        SCOPED_TRACE(std::to_string(existing) + " records, " +
                     (call == platform::FileCall::Write ? "write " : "sync ") + std::to_string(n));
        WriteFileBytes(dbf, good[0]);
        WriteFileBytes(mdx, good[1]);
        platform::DeleteFile(mdx + ".journal");
        Use("notes EXCLUSIVE");
        ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
        FlushAfterWrite = true;
        SetRecordTexts({"Notorious", "1946", "19460815", ""});
        uint16_t code = 0;
        {
          platform::FileCallFailure failure(call, n,
                                            call == platform::FileCall::Write ? ENOSPC : EIO);
          code = AppendIn(*CurrentWorkArea());
          passed = failure.Failures() == 0;
        }
        if (code != 0) {
          EXPECT_EQ(RecCount(), existing);
          EXPECT_EQ(CheckIndex().problems, std::vector<std::string>{});
          SetRecordTexts({"Notorious", "1946", "19460815", ""});
          Append();
          EXPECT_EQ(LastError, 0) << LastErrorMsg;
        }
        FlushAfterWrite = false;
        EXPECT_EQ(RecCount(), existing + 1);
        EXPECT_EQ(CheckIndex().problems, std::vector<std::string>{});
        CloseAll();
        // Closed, the flag of pending keys is cleared and the index agrees with the table.
        EXPECT_EQ(ReadFileBytes(dbf)[IncompleteFlagOffset], 0);
        Use("notes");
        ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
        EXPECT_EQ(RecCount(), existing + 1);
        EXPECT_EQ(CheckIndex().problems, std::vector<std::string>{});
        CloseAll();
        ASSERT_FALSE(HasFailure());
      }
    }
  }
}

// A durable append whose keys cannot be written after its record was synced: the take-back of the
// record is synced as well, so that a power loss does not bring the failed record back.
TEST_F(DurableAppendTest, ATakenBackRecordIsSyncedAway) {
  MakeIndexedNotes();
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    SyncCounter counter;
    Use(exclusive ? "notes EXCLUSIVE" : "notes");
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
    const int32_t before = RecCount();
    if (!exclusive) {
      ASSERT_TRUE(ALock());
    }
    const int syncsBefore = counter.Syncs(".dbf");
    FlushAfterWrite = true;
    SetRecordTexts({"Rope", "1948", "19480826", ""});
    {
      // The third write is the first key's (after the record's, and its count's or the lock's).
      platform::FileCallFailure failure(platform::FileCall::Write, 3, ENOSPC);
      Append();
      EXPECT_EQ(failure.Failures(), 1u);
    }
    FlushAfterWrite = false;
    EXPECT_NE(LastErrorMsg.find("[IndexUpdate]"), std::string::npos) << LastErrorMsg;
    EXPECT_EQ(RecCount(), before);
    EXPECT_EQ(counter.Syncs(".dbf") - syncsBefore, 2) << "the record's sync, then the take-back's";
    if (!exclusive) Unlock();
    CloseAll();
  }
}

// A sync that fails fails the append as a whole: the record is not counted and has no key, and the
// same append succeeds once when it is tried again.
TEST_F(DurableAppendTest, AFailedSyncOfTheRecordLeavesTheTableAsItWas) {
  MakeIndexedNotes();
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    FlushAfterWrite = true;
    Use(exclusive ? "notes EXCLUSIVE" : "notes");
    ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
    const int32_t before = RecCount();
    SetRecordTexts({"Rope", "1948", "19480826", ""});
    if (!exclusive) {
      ASSERT_TRUE(ALock());
    }
    {
      platform::FileCallFailure failure(platform::FileCall::Sync, 1, EIO);
      Append();
      EXPECT_NE(LastError, 0);
    }
    EXPECT_EQ(RecCount(), before);
    EXPECT_TRUE(CheckIndex().ok);
    Append();
    EXPECT_EQ(LastError, 0) << LastErrorMsg;
    if (!exclusive) Unlock();
    EXPECT_EQ(RecCount(), before + 1);
    const IndexCheck check = CheckIndex();
    EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
    CloseAll();
    FlushAfterWrite = false;
  }
}

}  // namespace
}  // namespace vorel::test
