// The production index prepared on open from IndexList: the tag array, every CreateIndex mode,
// other users, the make-index events and progress, and the searches by key.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <memory>

#include "components/components_internal.h"
#include "indexes/vrndx.h"
#include "platform/file.h"
#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

// Checks when opening a dataset builds, reuses or leaves out the index file beside its table, and
// how searches use the result. CreateBooks writes the table, BuildBooksIndex puts a good index
// beside it, and Books makes a dataset whose events count builds in the fixture; a test then opens
// such a dataset and compares the counters or the record order. IndexSearchTest keeps one dataset
// open for its key searches.
const std::vector<std::string> BookTags = {
    "TITLE,F,F,UPPER(title)", "", "AMOUNT,F,F,amount", "", "RAW,F,F,title", "amount>0"};

class IndexPreparationTest : public ComponentTest {
 protected:
  // books.DBF with titles and amounts; every record's amount is its position times 10.
  void CreateBooks(const std::vector<std::string>& titles) {
    TVrDbf dbf;
    dbf.SetDbfFileName("books.DBF");
    dbf.SetDbfFields(std::vector<std::string>{"title, C, 20, 0", "amount, N, 8, 0"});
    dbf.Open();
    int amount = 10;
    for (const std::string& title : titles) {
      dbf.Append();
      dbf.FieldByName("title").SetAsString(title);
      dbf.FieldByName("amount").SetAsInteger(amount);
      amount += 10;
      dbf.Post();
    }
    dbf.Close();
  }
  // A dataset on books.DBF that counts its index builds.
  std::unique_ptr<TVrDbf> Books(TCreateIndexType mode, const std::vector<std::string>& tags) {
    auto dbf = std::make_unique<TVrDbf>();
    dbf->SetDbfFileName("books.DBF");
    dbf->SetCreateIndex(mode);
    for (const std::string& line : tags) dbf->IndexList().Add(line);
    // The handlers keep a pointer to the fixture, so the dataset must not outlive it. allowBuild_
    // is read when the event fires, so changing it still affects a dataset made earlier.
    dbf->OnBeforeMakeIndex = [this](const std::string& name, bool& canMake) {
      ++builds_;
      builtName_ = name;
      canMake = allowBuild_;
    };
    dbf->OnAfterMakeIndex = [this](const std::string&) { ++afterBuilds_; };
    return dbf;
  }
  // The controlling order set to tag n of the dataset's index.
  static void Order(TVrDbf& dbf, int n) {
    // Set_Order_To acts on the current work area, which first has to be this dataset's; First then
    // moves the dataset to the top of the new order.
    dbf.SelectDbf("test");
    Set_Order_To(n);
    dbf.First();
  }
  // Opens and closes a dataset that builds the index from BookTags.
  void BuildBooksIndex() {
    auto dbf = Books(ciAlways, BookTags);
    dbf->Open();
    dbf->Close();
    builds_ = afterBuilds_ = 0;
  }

  int builds_ = 0;
  int afterBuilds_ = 0;
  bool allowBuild_ = true;
  std::string builtName_;
};

TEST_F(IndexPreparationTest, TheTagArrayHoldsOneDefinitionPerTagAndAnEmptyOne) {
  TVrDbf dbf;
  for (const std::string& line : BookTags) dbf.IndexList().Add(line);
  // Lines go in pairs: name, two flags and key expression, then the condition, empty for none. Six
  // lines give three tags, and the all-zero fourth definition ends the array.
  const std::vector<uint8_t> tags = dbf.MakeTagList();
  ASSERT_EQ(tags.size(), 4 * TagDefinitionSize);
  const TagDefinition title = DecodeTagDefinition(tags.data());
  EXPECT_EQ(title.name, "TITLE");
  EXPECT_EQ(title.keyExpression, "UPPER(title)");
  EXPECT_EQ(title.forCondition, "");
  EXPECT_FALSE(title.descending);
  EXPECT_FALSE(title.unique);
  EXPECT_EQ(DecodeTagDefinition(tags.data() + 2 * TagDefinitionSize).forCondition, "amount>0");
  EXPECT_EQ(std::vector<uint8_t>(tags.end() - TagDefinitionSize, tags.end()),
            std::vector<uint8_t>(TagDefinitionSize, 0));
}

TEST_F(IndexPreparationTest, TagLinesThatDoNotFitAreRefusedWithTheEnginesError) {
  // Key and condition may each hold 220 characters; one more gives error 360. A line without a key
  // expression gives error 220, whether the key is empty or commas are missing.
  const std::string key220(220, 'k'), key221(221, 'k');
  struct Case {
    std::vector<std::string> lines;
    uint16_t code;  // 0: accepted
  } const cases[] = {
      {{"NAME,T,T,upper(x)", ""}, 0},
      {{"NAME,F,F," + key220, key220}, 0},
      {{"NAME,F,F," + key221, ""}, 360},
      {{"NAME,F,F,k", key221}, 360},
      {{"NAME,F,F,", ""}, 220},
      {{"NAME,F", ""}, 220},
      {{"NAME", ""}, 220},
      {{"", ""}, 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0].substr(0, 20));
    TVrDbf dbf;
    for (const std::string& line : c.lines) dbf.IndexList().Add(line);
    if (c.code == 0) {
      const std::vector<uint8_t> tags = dbf.MakeTagList();
      ASSERT_EQ(tags.size(), 2 * TagDefinitionSize);
      const TagDefinition def = DecodeTagDefinition(tags.data());
      EXPECT_EQ(def.name, "NAME");
      // The decoded key is put back behind F,F and compared with the line, so the line with T,T
      // needs its own expected text.
      EXPECT_EQ("NAME,F,F," + def.keyExpression,
                c.lines[0].find(",T,T,") == std::string::npos ? c.lines[0] : "NAME,F,F,upper(x)");
    } else {
      EXPECT_THROW(dbf.MakeTagList(), EVorelError);
      EXPECT_EQ(LastError, c.code);
    }
  }
}

TEST_F(IndexPreparationTest, EachCreateIndexModeBuildsOnlyWhenItMust) {
  // prepare runs after a good index is built and before the dataset opens. A file of 2048 x
  // characters counts as not found. Verifying ignores letter case but rebuilds for another key or
  // fewer tags; ciNever still opens the index that is there.
  struct Case {
    const char* what;
    TCreateIndexType mode;
    std::vector<std::string> tags;
    void (*prepare)();
    int builds;
  } const cases[] = {
      {"not found, readable", ciNotFound, BookTags, [] {}, 0},
      {"not found, missing", ciNotFound, BookTags, [] { platform::DeleteFile("books.MDX"); }, 1},
      {"not found, damaged", ciNotFound, BookTags,
       [] { std::ofstream("books.MDX", std::ios::trunc) << std::string(2048, 'x'); }, 1},
      {"always", ciAlways, BookTags, [] {}, 1},
      {"verify, same but case",
       ciVerifyHeader,
       {"title,f,f,upper(TITLE)", "", "amount,f,f,AMOUNT", "", "raw,f,f,TITLE", "AMOUNT>0"},
       [] {},
       0},
      {"verify, other key",
       ciVerifyHeader,
       {"TITLE,F,F,title", "", "AMOUNT,F,F,amount", "", "RAW,F,F,title", "amount>0"},
       [] {},
       1},
      {"verify, fewer tags", ciVerifyHeader, {"TITLE,F,F,UPPER(title)", ""}, [] {}, 1},
      {"never", ciNever, BookTags, [] {}, 0},
  };
  CreateBooks({"Vertigo", "Alien", "Brazil"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildBooksIndex();
    c.prepare();
    auto dbf = Books(c.mode, c.tags);
    dbf->Open();
    EXPECT_EQ(builds_, c.builds);
    EXPECT_EQ(afterBuilds_, c.builds);
    Order(*dbf, 1);
    EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
    dbf->Close();
  }
  EXPECT_EQ(builtName_, "books.MDX");
}

TEST_F(IndexPreparationTest, AnIndexInUseByAnotherAreaIsOpenedNotRebuilt) {
  CreateBooks({"Vertigo", "Alien"});
  BuildBooksIndex();
  // This dataset stays open to the end of the test, which turns the second one's ciAlways into a
  // plain open and keeps builds_ at 1.
  auto first = Books(ciAlways, BookTags);
  first->SetName("First");
  first->Open();
  EXPECT_EQ(builds_, 1);
  auto second = Books(ciAlways, BookTags);
  second->SetName("Second");
  second->Open();
  EXPECT_EQ(builds_, 1);
  Order(*second, 1);
  EXPECT_EQ(second->FieldByName("title").AsString(), "Alien");
}

TEST_F(IndexPreparationTest, ASecondProgramSeesTheSemaphoreAndDoesNotRebuild) {
  CreateBooks({"Vertigo", "Alien", "Brazil"});
  const std::string program = std::string("'") + VOREL_INDEX_USER + "' 2>&1";
  EXPECT_EQ(RunCommand(program), "built\nfound 1\n");
  // With ciNotFound the holder opens the index the program has just built. While it is open the
  // program only opens the index too; after Close it builds again.
  auto holder = Books(ciNotFound, {"TITLE,F,F,UPPER(title)", ""});
  holder->Open();
  EXPECT_EQ(builds_, 0);
  EXPECT_EQ(RunCommand(program), "opened\nfound 1\n");
  holder->Close();
  EXPECT_EQ(RunCommand(program), "built\nfound 1\n");
}

TEST_F(IndexPreparationTest, AVetoedBuildLeavesTheTableWithoutIndex) {
  CreateBooks({"Vertigo", "Alien"});
  allowBuild_ = false;
  auto dbf = Books(ciNotFound, BookTags);
  dbf->Open();
  // The event asked once, hence 1, but the refusal skips the after event, and the table opens all
  // the same.
  EXPECT_EQ(builds_, 1);
  EXPECT_EQ(afterBuilds_, 0);
  dbf->SelectDbf("test");
  EXPECT_FALSE(HasProductionIndex());
  EXPECT_FALSE(OrderIsActive(*CurrentWorkArea()));
  EXPECT_FALSE(platform::FileExists("books.MDX"));
}

TEST_F(IndexPreparationTest, AFailedBuildIsRaisedAndLeavesTheTableClosed) {
  CreateBooks({"Vertigo", "Alien"});
  auto dbf = Books(ciAlways, {"BAD,F,F,nosuchfield", ""});
  EXPECT_THROW(dbf->Open(), EVorelError);
  EXPECT_FALSE(dbf->Active());
  // The after event fires even when the build fails, unlike after a veto.
  EXPECT_EQ(afterBuilds_, 1);
  allowBuild_ = false;  // the same dataset opens again, the build refused
  dbf->Open();
  EXPECT_TRUE(dbf->Active());
  dbf->SelectDbf("test");
  EXPECT_FALSE(HasProductionIndex());
}

TEST_F(IndexPreparationTest, ATagNameTooLongForTheIndexIsRefusedByName) {
  CreateBooks({"Vertigo"});
  auto dbf = Books(ciAlways, {"TITLE_OF_BOOK,F,F,title", ""});
  try {
    dbf->Open();
    ADD_FAILURE() << "the build passed";
  } catch (const EVorelError& e) {
    EXPECT_NE(std::string(e.what()).find("Error # 220"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("TITLE_OF_BOOK"), std::string::npos) << e.what();
  }
}

TEST_F(IndexPreparationTest, WithoutIndexListTheHeaderFlagDecides) {
  CreateBooks({"Vertigo", "Alien"});
  {
    // With no tags listed, even ciAlways has nothing to build.
    auto plain = Books(ciAlways, {});
    plain->Open();
    plain->SelectDbf("test");
    EXPECT_FALSE(HasProductionIndex());
    EXPECT_FALSE(platform::FileExists("books.MDX"));
  }
  BuildBooksIndex();
  auto flagged = Books(ciAlways, {});
  // The earlier build left the table marked as having an index, so it is opened although this
  // dataset lists no tags.
  flagged->Open();
  EXPECT_EQ(builds_, 0);
  Order(*flagged, 1);
  EXPECT_EQ(flagged->FieldByName("title").AsString(), "Alien");
}

TEST_F(IndexPreparationTest, TheProgressWindowStepsWhileTheIndexIsBuilt) {
  struct Counting : TIndexProgress {
    int* steps;
    explicit Counting(int* s) : steps(s) {}
    void Step() override { ++*steps; }
  };
  int steps = 0, windows = 0;
  std::string caption;
  IndexProgressWindow = [&](const std::string& text) -> std::unique_ptr<TIndexProgress> {
    ++windows;
    caption = text;
    return std::make_unique<Counting>(&steps);
  };
  std::vector<std::string> titles;
  for (int i = 0; i < 500; ++i) titles.push_back("T" + std::to_string(i));
  CreateBooks(titles);
  for (const bool show : {false, true}) {
    auto dbf = Books(ciAlways, BookTags);
    dbf->SetShowProgress(show);
    dbf->Open();
    dbf->Close();
  }
  // The hook refers to locals of this test, so it must be gone before they are.
  IndexProgressWindow = nullptr;
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(caption, "Indexing books.MDX...");
  EXPECT_EQ(steps, 3 * static_cast<int>(IndexProgressSteps));  // the engine steps through each tag
}

TEST_F(IndexPreparationTest, ALeftoverSemaphoreIsErasedOnlyWhenNobodyHoldsIt) {
  CreateBooks({"Vertigo"});
  TVrDbf dbf;
  dbf.SetDbfFileName("books.DBF");
  dbf.Open();
  dbf.SelectDbf("test");
  const std::string name = SemaphoreFileName();
  // A file from today (a program killed a moment ago) counts no more than one from an earlier day.
  for (const bool today : {true, false}) {
    for (const bool held : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "today " << today << ", held " << held);
      std::ofstream(name, std::ios::binary) << std::string("\1\1\0\0", 4);
      if (!today) {
        const utimbuf yesterday{std::time(nullptr) - 2 * 86400, std::time(nullptr) - 2 * 86400};
        ASSERT_EQ(utime(name.c_str(), &yesterday), 0);
      }
      platform::PlatformFile other;
      if (held) {
        ASSERT_EQ(other.Open(name, {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
      }
      const bool quiet = SetHandleErrorsAtOnce(false);
      EXPECT_EQ(dbf.OtherUsersActive(), held);
      SetHandleErrorsAtOnce(quiet);
      EXPECT_EQ(platform::FileExists(name), held);
    }
  }
}

TEST_F(IndexPreparationTest, ASemaphoreLeftByAClosedOrKilledProgramDoesNotStopABuild) {
  CreateBooks({"Vertigo", "Alien"});
  BuildBooksIndex();
  // What a program killed inside the index leaves: one user, one reader.
  std::ofstream("books.@S@", std::ios::binary) << std::string("\1\1\0\0", 4);
  auto dbf = Books(ciAlways, {"TITLE,F,F,UPPER(title)", ""});
  dbf->Open();
  EXPECT_EQ(builds_, 1) << "the build goes ahead";
  Order(*dbf, 1);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
  dbf->Close();
  EXPECT_FALSE(platform::FileExists("books.@S@")) << "a normal close leaves no semaphore file";
}

TEST_F(IndexPreparationTest, VerifyHeaderAcceptsAnIndexTheEngineBuiltInOtherLetterCase) {
  CreateBooks({"Vertigo", "Alien"});
  {
    TVrDbf dbf;
    dbf.SetDbfFileName("books.DBF");
    dbf.Open();
    dbf.SelectDbf("test");
    // The empty second definition closes the list, as the zeroed one does in the tag array. Only
    // letter case differs from the line given below.
    ASSERT_TRUE(MakeIndex({{"title", "upper(TITLE)", "", false, false}, {}}, "books.MDX"));
    dbf.Close();
  }
  auto dbf = Books(ciVerifyHeader, {"TITLE,F,F,UPPER(title)", ""});
  dbf->Open();
  EXPECT_EQ(builds_, 0);
  Order(*dbf, 1);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
}

// ---- Searches by key -------------------------------------------------------------------------

class IndexSearchTest : public IndexPreparationTest {
 protected:
  void SetUp() override {
    // The records are 1 Vertigo 10, 2 Alien 20, 3 Brazil 30 and 4 alien 40. Alien and alien share
    // the key ALIEN under tag 1, while tag 3 keeps them apart.
    CreateBooks({"Vertigo", "Alien", "Brazil", "alien"});
    dbf_ = Books(ciNotFound, BookTags);
    dbf_->Open();
  }
  std::unique_ptr<TVrDbf> dbf_;
};

TEST_F(IndexSearchTest, FindAndFindExactStandOnTheKeyAndKeepExactMatch) {
  Order(*dbf_, 1);
  // Tag 1 is keyed on UPPER(title), so the text is given in upper case; Find accepts the beginning
  // of a key, BRA for BRAZIL.
  EXPECT_TRUE(dbf_->Find("BRA"));
  EXPECT_EQ(dbf_->FieldByName("title").AsString(), "Brazil");
  for (const bool before : {false, true}) {
    // FindExact must refuse BRA whichever way ExactMatch stands, and must leave that global as it
    // found it.
    ExactMatch = before;
    EXPECT_FALSE(dbf_->FindExact("BRA"));
    EXPECT_EQ(ExactMatch, before);
    EXPECT_TRUE(dbf_->FindExact("VERTIGO"));
    EXPECT_EQ(dbf_->FieldByName("title").AsString(), "Vertigo");
  }
  ExactMatch = false;
  EXPECT_FALSE(dbf_->Find("ZZZ"));
  EXPECT_FALSE(IndexFound);
}

TEST_F(IndexSearchTest, LocateUsesTheKeyOnlyWhenTheOrderIsBuiltFromTheField) {
  // Seeking alien through tag 1 could stop at record 2, whose key is also ALIEN, so the
  // case-sensitive search must answer 4. The amount 30 must not be sought among title keys; it
  // belongs to record 3.
  struct Case {
    int order;
    const char* field;
    vcl::Variant value;
    vcl::TLocateOptions options;
    int record;  // 0: not found
  } const cases[] = {
      {1, "title", vcl::Variant("ali"), {vcl::loCaseInsensitive, vcl::loPartialKey}, 2},
      {1, "title", vcl::Variant("brazil"), {vcl::loCaseInsensitive}, 3},
      {1, "title", vcl::Variant("alien"), {}, 4},  // case kept: not through UPPER(title)
      {1, "amount", vcl::Variant(30), {}, 3},      // the fault: not a search of the TITLE tag
      {2, "amount", vcl::Variant(40), {}, 4},
      {3, "title", vcl::Variant("Alien"), {}, 2},
      {3, "title", vcl::Variant("Ali"), {vcl::loPartialKey}, 2},
      {0, "title", vcl::Variant("Brazil"), {}, 3},
      {1, "title", vcl::Variant("Casablanca"), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " order " + std::to_string(c.order));
    // Order also goes to the top, so no search starts where the last one ended.
    Order(*dbf_, c.order);
    const bool found = dbf_->Locate(c.field, c.value, c.options);
    EXPECT_EQ(found, c.record != 0);
    if (found) {
      EXPECT_EQ(dbf_->RecNo(), c.record);
    }
  }
}

}  // namespace
}  // namespace vorel::test
