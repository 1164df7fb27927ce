// The memo pane keeps a memo's bytes: saved unchanged, a memo with bare LF, lone CR or mixed
// line breaks is stored as it was; edited, it keeps the line break it had (CR LF when none).
#include <QPlainTextEdit>

#include "tests/browse/browser_fixture.h"

namespace vorel::test {
namespace {

// The memo of each record, read back through a table component of its own.
std::vector<std::string> StoredMemos(const std::string& file) {
  TVrDbf dbf;
  dbf.SetDbfFileName(file);
  dbf.SetTableLanguage(tlAnsi);
  dbf.Open();
  std::vector<std::string> memos;
  for (dbf.First(); !dbf.Eof(); dbf.Next()) memos.push_back(dbf.FieldByName("notes").AsString());
  dbf.Close();
  return memos;
}

struct MemoCase {
  const char* stored;
  const char* typed;  // what the user leaves in the pane (Qt's LF breaks)
  const char* saved;  // the memo afterwards
};

TEST_F(BrowserTest, TheMemoPaneKeepsTheMemosLineBreaks) {
  const MemoCase cases[] = {
      {"one\ntwo\n", nullptr, "one\ntwo\n"},
      {"one\rtwo\r", nullptr, "one\rtwo\r"},
      {"one\r\ntwo\nthree\rfour", nullptr, "one\r\ntwo\nthree\rfour"},
      {"caf\xE9\r\n\r\n", nullptr, "caf\xE9\r\n\r\n"},
      {"one\ntwo", "one\ntwo\nthree", "one\ntwo\nthree"},
      {"one\rtwo", "one\ntwo\nthree", "one\rtwo\rthree"},
      {"one\r\ntwo", "one\ntwo\nthree", "one\r\ntwo\r\nthree"},
      {"single line", "first\nsecond", "first\r\nsecond"},
      {"", "first\nsecond", "first\r\nsecond"},
  };
  std::vector<std::vector<std::string>> rows;
  for (const MemoCase& c : cases) rows.push_back({"row", c.stored});
  CreateTable("notes.DBF", {"title, C, 10, 0", "notes, M, 10, 0"}, rows);
  ASSERT_EQ(StoredMemos("notes.DBF")[2], cases[2].stored);  // the fixture holds the bytes
  Start("notes.DBF");
  auto* pane = static_cast<QPlainTextEdit*>(form->MemoPane->Widget());
  for (const MemoCase& c : cases) {
    // Shown with one Qt line break for each stored break, whatever its form.
    const std::string shown = pane->toPlainText().toStdString();
    EXPECT_EQ(shown.find('\r'), std::string::npos) << shown;
    if (c.typed) pane->setPlainText(QString::fromLatin1(c.typed));
    Click(form->SaveMemoButton);
    form->Table()->Next();
  }
  // Typing and taking it back again leaves the memo as stored too.
  form->Table()->First();
  application.ProcessMessages();
  pane->setPlainText("changed");
  pane->setPlainText(QString::fromLatin1("one\ntwo\n"));
  Click(form->SaveMemoButton);
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.reset();

  const std::vector<std::string> memos = StoredMemos("notes.DBF");
  ASSERT_EQ(memos.size(), std::size(cases));
  for (size_t i = 0; i < memos.size(); ++i) EXPECT_EQ(memos[i], cases[i].saved) << i;
  const std::string memoFile = FileBytes("notes.DBT");
  for (const MemoCase& c : cases) EXPECT_NE(memoFile.find(c.saved), std::string::npos) << c.saved;
}

}  // namespace
}  // namespace vorel::test
