// Building tags: the file format of a fresh build, key orders of every type, and what other
// programs read from it.
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "indexes/mdx_format.h"
#include "runtime/byte_coding.h"
#include "runtime/error_codes.h"
#include "tests/indexes/index_fixture.h"
#include "vcl/core/strings.h"

namespace vorel::test {
namespace {

// The records lie in an order that matches no tag, so a walk that ignored the index would show at
// once: by title they come as 2, 4, 3, 1, 5, by year as 1, 2, 5, 3, 4.
class BuildTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    MakeTable("movie.dbf", {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}, {"PREMIERE", 'D', 8}},
              {{"Casablanca", "1942", "19421126"},
               {"Alien", "1979", "19790525"},
               {"Brazil", "1985", "19850220"},
               {"Amelie", "2001", "20010425"},
               {"Zelig", "1983", "19830715"}});
  }
  // The members are name, key expression, FOR text, descending and unique. Only PREMIERE is
  // descending, so its order is the YEAR order reversed.
  std::vector<TagDefinition> MovieTags() const {
    return {{"TITLE", "UPPER(TITLE)", "", false, false},
            {"YEAR", "YEAR", "", false, false},
            {"PREMIERE", "PREMIERE", "", true, false}};
  }
};

TEST_F(BuildTest, TagsOrderTheTableAndOtherProgramsReadEveryKey) {
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex(MovieTags(), "")) << LastErrorMsg;
  ASSERT_TRUE(SetIndexTo("")) << LastError << " " << LastErrorMsg;
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{2, 4, 3, 1, 5}));
  // Orders count from 1 in the sequence of the definitions, so 2 is YEAR; 0 further down means
  // plain record order.
  Set_Order_To(2);
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{1, 2, 5, 3, 4}));
  EXPECT_EQ(WalkOrderBackwards(), (std::vector<int32_t>{4, 3, 5, 2, 1}));
  ASSERT_TRUE(SetOrderToTag("premiere"));
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{4, 3, 5, 2, 1}));
  Set_Order_To(0);
  EXPECT_EQ(CurrentOrder(), 0);
  EXPECT_EQ(WalkOrder(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  CloseAll();

  const IndexCheck check = CheckIndexFile(ResolvedName(dir_.File("movie.mdx")));
  EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems.front());
  ASSERT_EQ(check.tags.size(), 3u);
  // The smallest YEAR belongs to record 1, and the bytes 19 42 are its digits, two to a byte. The
  // length 12 is spelled out because the key contains zero bytes, which would otherwise end the
  // string early.
  EXPECT_EQ(check.tags[1].entries.front().key, std::string("\x38\x29\x19\x42\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(PerlTagListing(dir_.File("movie.dbf"), dir_.File("movie.mdx")),
            CheckerTagListing(check));
}

TEST_F(BuildTest, ReindexRebuildsTheSameTagsAndKeepsTheOrder) {
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex(MovieTags(), ""));
  ASSERT_TRUE(SetIndexTo(""));
  Set_Order_To(2);
  const std::vector<int32_t> before = WalkOrder();
  Reindex();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(WalkOrder(), before);
  EXPECT_TRUE(CheckIndex().ok);
  CloseIndex();
  vcl::TStringList lines;
  ReadTagList(lines, "movie");
  // Each tag takes two lines, the second for its FOR text, so three tags give 6 and PREMIERE
  // starts at index 4.
  ASSERT_EQ(lines.Count(), 6);
  EXPECT_EQ(lines[0], "TITLE,F,F,UPPER(TITLE)");
  EXPECT_EQ(lines[4], "PREMIERE,T,F,PREMIERE");
}

TEST_F(BuildTest, ATagNameLongerThanTenIsRefusedWithTheNameAndTheOthersAreBuilt) {
  Use("movie.dbf EXCLUSIVE");
  EXPECT_FALSE(MakeIndex({{"TITLE", "TITLE", "", false, false},
                          {"PREMIERE_ON", "PREMIERE", "", false, false},
                          {"YEAR", "YEAR", "", false, false}},
                         ""));
  EXPECT_EQ(LastError, ErrorCode::InvalidParameter);
  EXPECT_EQ(LastErrorMsg, "Tag name longer than 10 characters: PREMIERE_ON [AddIndexTag()]");
  std::vector<std::string> names;
  for (const TagDefinition& tag : ReadTagDefinitions("movie")) names.push_back(tag.name);
  EXPECT_EQ(names, (std::vector<std::string>{"TITLE", "YEAR"}));
}

TEST_F(BuildTest, AKeyThatDoesNotCompileIsReportedWithTheCompilersMessageAndTheTag) {
  Use("movie.dbf EXCLUSIVE");
  // Raised errors (the components' setting) are caught to build the other tags; the code and
  // the message stay for the caller.
  HandleErrorsAtOnce = RaiseOnError = true;
  bool built = true;
  EXPECT_NO_THROW(
      built = MakeIndex(
          {{"BAD", "NOSUCHFIELD", "", false, false}, {"YEAR", "YEAR", "", false, false}}, ""));
  HandleErrorsAtOnce = RaiseOnError = false;
  EXPECT_FALSE(built);
  EXPECT_EQ(LastError, ErrorCode::ExpressionError);
  const std::string text = LastErrorText();
  EXPECT_EQ(text.find("Error # 351 (Undefined error)\r\nInvalid key expression for BAD: Error in "
                      "expression : "),
            0u)
      << text;
  EXPECT_NE(text.find("[AssignExpr] [AddIndexTag()]"), std::string::npos) << text;
  EXPECT_EQ(ReadTagDefinitions("movie").size(), 1u);

  // An error procedure hears of the failure once, after the build.
  int calls = 0;
  std::string heard;
  HandleErrorsAtOnce = true;
  ErrorProc = [&] {
    ++calls;
    heard = LastErrorMsg;
  };
  EXPECT_FALSE(MakeIndex({{"BAD", "TITLE +", "", false, false}}, ""));
  ErrorProc = nullptr;
  HandleErrorsAtOnce = false;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(heard.find("Invalid key expression for BAD: Error in expression : "), 0u) << heard;
}

TEST_F(BuildTest, HaltingOnABadKeyComesAfterTheOtherTagsAndTheCleanUp) {
  const int pid = SpawnProgram([] {
    Use("movie.dbf EXCLUSIVE");
    HandleErrorsAtOnce = true;  // the engine's default: show the error and end the program
    MakeIndex({{"BAD", "NOSUCHFIELD", "", false, false}, {"YEAR", "YEAR", "", false, false}}, "");
    return false;  // not reached
  });
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255) << "code 351 ends the program with 255";
  EXPECT_FALSE(std::filesystem::exists(ResolvedName(dir_.File("movie.MDX~"))));
  Use("movie.dbf");
  ASSERT_EQ(ReadTagDefinitions("movie").size(), 1u);
  EXPECT_TRUE(HasProductionIndex());
}

TEST_F(BuildTest, TheProductionIndexSetsTheHeaderFlagAndLosingItsLastTagClearsIt) {
  const auto flag = [&] { return ReadResolved("movie.dbf").at(28); };
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex(MovieTags(), "other"));
  EXPECT_FALSE(HasProductionIndex()) << "another index file is no production index";
  ASSERT_TRUE(MakeIndex(MovieTags(), ""));
  EXPECT_TRUE(HasProductionIndex());
  CloseAll();
  EXPECT_EQ(flag(), 1);
  Use("movie.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({}, "movie.mdx"));
  CloseAll();
  EXPECT_EQ(flag(), 0);
}

TEST_F(BuildTest, OpeningACharacterTagOnAnEmptyTableLeavesRecNoZero) {
  MakeTable("empty.dbf", {{"TITLE", 'C', 20}}, {});
  Use("empty.dbf EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"TITLE", "TITLE", "", false, false}}, ""));
  ASSERT_TRUE(SetIndexTo("")) << LastErrorMsg;
  EXPECT_EQ(RecNo(), 0);
  EXPECT_TRUE(dBOF() && dEOF());
}

}  // namespace
}  // namespace vorel::test
