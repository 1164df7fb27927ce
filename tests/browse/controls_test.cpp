// The browser's everyday controls: read-only opening, numbers with their decimals, Delete and
// Recall, Enter in the key box, keys typed as the tag compares them, the memo pane, the filter
// box and controls that follow the window's size.
#include <fcntl.h>

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cerrno>
#include <string_view>

#include "browse/field_texts.h"
#include "platform/file_syscalls.h"
#include "runtime/timedate.h"
#include "tests/browse/browser_fixture.h"

namespace vorel::test {
namespace {

const std::vector<int> FilmWidths = {20, 4, 20, 10};

TEST_F(BrowserTest, AReadOnlyOpenChangesNothing) {
  CreateFilms();
  const std::string before = FileBytes("films.DBF");
  form = std::make_unique<browse::TBrowserForm>(nullptr);
  form->SetReadOnlyOpen(true);
  form->Show();
  ASSERT_TRUE(form->OpenTable("films.DBF"));
  EXPECT_NE(form->StatusText().find("read-only"), std::string::npos);
  EXPECT_FALSE(form->Table()->CanModify());
  form->Grid->SetEditorMode(true);
  EXPECT_FALSE(form->Grid->EditorMode());
  form->DeleteRecord();
  form->BuildIndex({"YEAR2,F,F,year", ""});
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("read-only"), std::string::npos) << errors.back();
  form.reset();
  EXPECT_EQ(FileBytes("films.DBF"), before);
}

// Opening for writing is refused as for a file without write permission (the tests run as root,
// whom permissions do not stop).
int OpenRefusingWrites(const char* path, int flags, mode_t mode) {
  if ((flags & O_ACCMODE) != O_RDONLY && std::string_view(path).ends_with(".DBF")) {
    errno = EACCES;
    return -1;
  }
  return platform::RealFileSyscalls.open(path, flags, mode);
}

TEST_F(BrowserTest, ATableTheUserMayNotWriteOpensReadOnly) {
  CreateFilms();
  platform::FileSyscalls calls = platform::RealFileSyscalls;
  calls.open = OpenRefusingWrites;
  const platform::ScopedFileSyscalls refusing(calls);
  Start("films.DBF");
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_NE(form->Table(), nullptr);
  EXPECT_TRUE(form->Table()->Active());
  EXPECT_TRUE(form->Table()->ReadOnly());
  EXPECT_NE(form->StatusText().find("read-only"), std::string::npos);
  EXPECT_EQ(Position(), "Record 2 of 4");
  form.reset();
}

TEST_F(BrowserTest, NumbersShowTheirDecimalsAndValuesThatDoNotReadSayThey) {
  CreateTable("prices.DBF", {"item, C, 8, 0", "price, N, 10, 2", "qty, N, 4, 0", "ok, L, 1, 0"},
              {{"tea", "999.5", "3", "T"}, {"rice", "0", "12", "F"}, {"salt", "", "", ""}});
  const std::vector<int> widths = {8, 10, 4, 1};
  PatchField("prices.DBF", 2, widths, 2, "1x3 ");
  PatchField("prices.DBF", 2, widths, 3, "X");
  PatchField("prices.DBF", 3, widths, 1, "**********");
  Start("prices.DBF");
  const std::vector<std::vector<std::string>> shown = {{"tea", "999.50", "3"},
                                                       {"rice", "0.00", "(damaged) 1x3"},
                                                       {"salt", "(damaged) **********", "0"}};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_EQ(form->Grid->CellText(column, row),
                shown[static_cast<size_t>(row)][static_cast<size_t>(column)])
          << row << "," << column;
  EXPECT_EQ(form->Grid->CellText(3, 1), "(damaged) X");
  EXPECT_NE(form->Grid->CellText(3, 0), form->Grid->CellText(3, 1));
  EXPECT_FALSE(form->MemoPaneShown());  // no memo field, no memo pane
}

TEST(StoredValues, WhatReadsAsANumberOrALogical) {
  const struct {
    char type;
    const char* stored;
    bool reads;
  } cases[] = {{'N', "    12.50", true}, {'N', "   ", true},       {'N', "  -3", true},
               {'N', "12.5.1", false},   {'N', "1x3", false},      {'N', "***", false},
               {'N', " - ", false},      {'F', "1.5", true},       {'L', "T", true},
               {'L', "?", true},         {'L', " ", true},         {'L', "X", false},
               {'D', "19850601", true},  {'D', "        ", true},  {'D', "20240229", true},
               {'D', "20230229", false}, {'D', "19850631", false}, {'D', "1985XX01", false},
               {'D', "1985061", false},  {'C', "anything", true}};
  for (const auto& c : cases)
    EXPECT_EQ(browse::StoredValueReads(c.type, c.stored), c.reads) << c.type << " " << c.stored;
}

TEST_F(BrowserTest, DeleteMarksTheRecordAndRecallRemovesTheMark) {
  CreateFilms();
  Start("films.DBF");
  form->ChooseOrder(0);
  // The first row as painted, with the cursor on another row.
  auto firstRow = [this] {
    int left, top, width, height;
    form->Grid->CellRect(0, 0, left, top, width, height);
    return form->Grid->Widget()->grab(QRect(0, top, left + width, height)).toImage();
  };
  form->Grid->SetFocus();
  QTest::keyClick(form->Grid->Widget(), Qt::Key_Down);
  const QImage live = firstRow();
  QTest::keyClick(form->Grid->Widget(), Qt::Key_Up);
  Click(form->DeleteButton);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form->StatusText().rfind("Record 1 of 4 (deleted)", 0), 0u) << form->StatusText();
  EXPECT_EQ(DeletedFlag("films.DBF", 1), '*');
  // The grid marks the row itself, and only that row.
  EXPECT_TRUE(form->Grid->RowDeleted(0));
  for (int row = 1; row < form->Grid->RowCount(); ++row) EXPECT_FALSE(form->Grid->RowDeleted(row));
  form->Grid->SetFocus();
  QTest::keyClick(form->Grid->Widget(), Qt::Key_Down);
  EXPECT_EQ(Position(), "Record 2 of 4");
  EXPECT_TRUE(form->Grid->RowDeleted(0));
  EXPECT_NE(firstRow(), live);
  QTest::keyClick(form->Grid->Widget(), Qt::Key_Up);
  EXPECT_EQ(Position(), "Record 1 of 4 (deleted)");
  Click(form->RecallButton);
  EXPECT_EQ(Position(), "Record 1 of 4");
  EXPECT_FALSE(form->Grid->RowDeleted(0));
  QTest::keyClick(form->Grid->Widget(), Qt::Key_Down);
  EXPECT_EQ(firstRow(), live);
  form.reset();
  EXPECT_EQ(StoredField("films.DBF", 1, FilmWidths, 0), "Vertigo             ");
  EXPECT_EQ(DeletedFlag("films.DBF", 1), ' ');
}

TEST_F(BrowserTest, EnterInTheKeyBoxFindsAndKeysAreTypedAsTheTagComparesThem) {
  auto shown = [](const char* stored) { return DayNumberToDisplay(DbfToDayNumber(stored)); };
  CreateTable("events.DBF", {"name, C, 12, 0", "held, D, 8, 0"},
              {{"Launch", shown("19850601")}, {"Review", shown("19991231")}},
              {"NAME,F,F,UPPER(name)", "", "HELD,F,F,held", ""});
  PatchField("events.DBF", 2, {12, 8}, 1, "1999XX31");
  Start("events.DBF");
  form->ChooseOrder(0);
  EXPECT_EQ(form->Grid->CellText(1, 0), shown("19850601"));
  EXPECT_EQ(form->Grid->CellText(1, 1), "(damaged) 1999XX31");
  PatchField("events.DBF", 2, {12, 8}, 1, "19991231");
  form->Table()->Refresh();
  form->ChooseOrder(1);
  auto* key = static_cast<QLineEdit*>(form->FindEdit->Widget());
  QTest::keyClicks(key, "revi");
  QTest::keyClick(key, Qt::Key_Return);
  application.ProcessMessages();
  EXPECT_EQ(Position(), "Record 2 of 2");
  EXPECT_EQ(form->StatusText().find("Not found"), std::string::npos);

  form->ChooseOrder(2);
  EXPECT_TRUE(form->FindKey("1999-12-31", false));
  EXPECT_EQ(Position(), "Record 2 of 2");
  EXPECT_TRUE(form->FindKey(shown("19850601"), true));
  EXPECT_EQ(Position(), "Record 1 of 2");
  EXPECT_FALSE(form->FindKey("2001-01-01", true));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(BrowserTest, TheMemoPaneFollowsTheRecordAndANewRowShowsItsOwnEmptyMemo) {
  CreateFilms();
  Start("films.DBF");
  EXPECT_TRUE(form->MemoPaneShown());
  auto* pane = static_cast<QPlainTextEdit*>(form->MemoPane->Widget());
  form->FindKey("ALIEN", true);
  pane->setPlainText("chestburster");
  Click(form->SaveMemoButton);
  form->Table()->Append();
  application.ProcessMessages();
  EXPECT_EQ(pane->toPlainText().toStdString(), "");
  form->Table()->Cancel();
  form->FindKey("ALIEN", true);
  EXPECT_EQ(pane->toPlainText().toStdString(), "chestburster");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(BrowserTest, TheFilterBoxTakesADbaseCondition) {
  CreateFilms();
  Start("films.DBF");
  form->ChooseOrder(0);
  auto* filter = static_cast<QLineEdit*>(form->FilterEdit->Widget());
  QTest::keyClicks(filter, "year > 1980 .OR. director = \"Hitch\"");
  QTest::keyClick(filter, Qt::Key_Return);
  application.ProcessMessages();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form->Grid->RowCount(), 2);
  EXPECT_EQ(Title(), "Vertigo");
  form->Table()->Next();
  EXPECT_EQ(Title(), "Brazil");
  EXPECT_NE(form->StatusText().find("filter: year > 1980"), std::string::npos);

  form->SetFilter("year +");
  ASSERT_EQ(errors.size(), 1u);
  form->SetFilter("year");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("not a condition"), std::string::npos) << errors[1];
  form->SetFilter("");
  EXPECT_EQ(form->Grid->RowCount(), 4);
}

TEST_F(BrowserTest, TheSearchBoxFindsTextInTheShownColumns) {
  CreateFilms();
  Start("films.DBF");
  form->ChooseOrder(0);  // Vertigo, Alien, Brazil, Stalker
  auto* search = static_cast<QLineEdit*>(form->SearchEdit->Widget());
  QTest::keyClicks(search, "1979");
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(Title(), "Alien");
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(Title(), "Stalker");
  QTest::keyClick(search, Qt::Key_Return);  // round the end
  EXPECT_EQ(Title(), "Alien");
  EXPECT_TRUE(form->SearchText("hitch"));
  EXPECT_EQ(Title(), "Vertigo");
  EXPECT_TRUE(form->SearchText("VERTIGO"));  // only the record it starts from holds it
  EXPECT_EQ(Title(), "Vertigo");
  EXPECT_FALSE(form->SearchText("Kubrick"));
  EXPECT_EQ(Title(), "Vertigo");
  EXPECT_NE(form->StatusText().find("Not found: Kubrick"), std::string::npos);
  form->SetFilter("year = 1979");
  EXPECT_FALSE(form->SearchText("gilliam"));  // Brazil is filtered out
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(BrowserTest, ControlsFollowTheWindowsSize) {
  CreateFilms();
  Start("films.DBF");
  const int keyWidth = form->FindEdit->Width(), gridWidth = form->Grid->Width();
  const int gridHeight = form->Grid->Height();
  form->SetBounds(form->Left(), form->Top(), form->Width() + 300, form->Height() + 200);
  application.ProcessMessages();
  EXPECT_EQ(form->FindEdit->Width(), keyWidth + 300);
  EXPECT_EQ(form->Grid->Width(), gridWidth + 300);
  EXPECT_EQ(form->Grid->Height(), gridHeight + 200);
}

}  // namespace
}  // namespace vorel::test
