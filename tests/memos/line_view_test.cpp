// The line view of a memo, the text device over it, and memo searches through Locate.
#include "tests/memos/memo_fixture.h"

namespace vorel::test {
namespace {

using LineViewTest = MemoTest;

// Checks the two parallel lists of the view: the lines without their breaks, and one break code
// for each line.
TEST_F(LineViewTest, TextSplitsIntoLinesAtBreaksAndAtTheLineLength) {
  CreateNotes(0x8B);
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::vector<uint8_t> breaks;
  };
  // The limit of 254 would fall inside "tail", since the space is character 251. The split
  // therefore goes back to that space, which stays at the end of the first line.
  const std::string words = std::string(250, 'w') + " tail of the line";
  // 0x8D marks a soft break, whether made by the split or found in the text, and 0x0D a hard one
  // or the last line. Without a space, 300 characters are cut at 254 and leave 46. A final CR LF
  // adds no empty line.
  const Case cases[] = {
      {std::string(300, 'a'), {std::string(254, 'a'), std::string(46, 'a')}, {0x8D, 0x0D}},
      {"one\r\ntwo\x8D\nthree\rfour", {"one", "two", "three", "four"}, {0x0D, 0x8D, 0x0D, 0x0D}},
      {words, {std::string(250, 'w') + " ", "tail of the line"}, {0x8D, 0x0D}},
      {"ends with a break\r\n", {"ends with a break"}, {0x0D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    GetMemo(AddMemo(c.text));
    ASSERT_EQ(LastError, 0);
    EXPECT_EQ(MemoLines.lines, c.lines);
    EXPECT_EQ(MemoLines.breaks, c.breaks);
  }
  // Block 0 means no memo, and reading it must clear the lines left by the last case.
  GetMemo(0);
  EXPECT_TRUE(MemoLines.lines.empty());
}

TEST_F(LineViewTest, WordWrapShortensLinesToTheMemoWidth) {
  CreateNotes(0x8B);
  // With wrapping on, the 100 characters split at 79 and leave 21; without it they would fit on
  // one line of 254.
  MemoWordWrap = true;
  GetMemo(AddMemo(std::string(100, 'w')));
  EXPECT_EQ(MemoLines.lines,
            (std::vector<std::string>{std::string(79, 'w'), std::string(21, 'w')}));
}

TEST_F(LineViewTest, LinesBeyondTheLimitAreDropped) {
  CreateNotes(0x8B);
  MemoLineLimit = 3;
  GetMemo(AddMemo("1\r2\r3\r4\r5"));
  EXPECT_EQ(MemoLines.lines, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(LineViewTest, DeviceWritesLinesAndReadsThemBack) {
  CreateNotes(0x8B);
  AppendNote("a", "");
  int32_t reference = 0;
  // The device is bound to the variable, not to a record: closing after a write puts the new block
  // number there.
  auto device = AssignMemo(&reference);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Write("A"), 104);  // not opened yet
  ASSERT_EQ(device->OpenWrite(), 0);
  for (const char* line : {"A\r\n", "B\r\n", "C\r\n"}) EXPECT_EQ(device->Write(line), 0);
  ASSERT_EQ(device->Close(), 0);
  ASSERT_GT(reference, 0);
  // The break after the last line is not stored, so the append below has to add one between C and
  // D.
  EXPECT_EQ(MemoText(reference), "A\r\nB\r\nC");

  ASSERT_EQ(device->OpenAppend(), 0);
  EXPECT_EQ(device->Write("D"), 0);
  ASSERT_EQ(device->Close(), 0);
  EXPECT_EQ(MemoText(reference), "A\r\nB\r\nC\r\nD");

  ASSERT_EQ(device->OpenRead(), 0);
  std::vector<std::string> lines;
  std::string line;
  while (device->ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(device->Close(), 0);
}

TEST_F(LineViewTest, DeviceReportsTheLineLimit) {
  CreateNotes(0x8B);
  MemoLineLimit = 2;
  int32_t reference = 0;
  auto device = AssignMemo(&reference);
  ASSERT_EQ(device->OpenWrite(), 0);
  // One write may carry several lines. These two use up the limit, and the next line is refused
  // with 101.
  EXPECT_EQ(device->Write("1\r\n2\r\n"), 0);
  EXPECT_EQ(device->Write("3\r\n"), 101);
}

TEST_F(LineViewTest, LocateSearchesMemoLines) {
  CreateNotes(0x8B);
  AppendNote("a", "nothing here\r\nat all");
  AppendNote("b", "");
  AppendNote("c", "first line\r\nthe Needle is here");
  GoTop();
  // "needle" has to match "Needle" on the second line of the memo, and the search has to pass over
  // record 2, which has no memo.
  EXPECT_TRUE(LocateField("NOTES", "needle", true, false));
  EXPECT_EQ(RecNo(), 3);
  GoTop();
  EXPECT_FALSE(LocateField("NOTES", "absent", true, false));
  // A search without a match ends at end of file and is not an error.
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(LastError, 0);
}

}  // namespace
}  // namespace vorel::test
