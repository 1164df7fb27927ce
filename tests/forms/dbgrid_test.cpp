// The data-aware grid over an in-memory table: columns, reading only the visible rows,
// navigation, in-place editing, appending, deleting and the scroll bar.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "tests/forms/qt_test_helpers.h"
#include "tests/support/memory_dataset.h"
#include "vcl/db/datasource.h"
#include "vcl/forms/application.h"
#include "vcl/forms/dbgrids.h"
#include "vcl/forms/form_reader.h"
#include "vcl/forms/forms.h"

extern const std::string_view GridFormText;

namespace {

using vorel::test::AnswerNextMessageBox;
using vorel::test::MemTable;
using vorel::test::SeenMessageBox;
using vorel::test::TMemDataSet;

// Movies: title (string of 20) and year; generated rows are "Movie <n>" of year 1900 + n % 100.
MemTable MovieTable(int generated = 0) {
  MemTable table({{"title", vcl::ftString, 20}, {"year", vcl::ftInteger}});
  table.Generate(generated, [](int n) -> std::vector<vcl::Variant> {
    return {"Movie " + std::to_string(n), 1900 + n % 100};
  });
  return table;
}

class DBGrid : public ::testing::Test {
 protected:
  void Open(int generated, const std::vector<std::vector<vcl::Variant>>& rows = {}) {
    table = MovieTable(generated);
    for (const auto& row : rows) table.AddRow(row);
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(10, 10, 500, 400);
    dataSet = new TMemDataSet(form.get(), &table);
    source = new vcl::TDataSource(form.get());
    source->SetDataSet(dataSet);
    grid = new vcl::TDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(8, 8, 400, 200);
    grid->SetDataSource(source);
    dataSet->Open();
    form->Show();
    grid->SetFocus();
    application.ProcessMessages();
  }

  QWidget* View() { return grid->Widget(); }
  QLineEdit* Editor() { return View()->findChild<QLineEdit*>(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(grid->EditorMode() ? static_cast<QWidget*>(Editor()) : View(),
                    static_cast<Qt::Key>(key), modifiers);
  }
  // Types into the grid: the first character opens the editor, the rest go to it.
  void Type(const char* text) {
    QTest::keyClicks(View(), QString(text).left(1));
    ASSERT_TRUE(grid->EditorMode());
    QTest::keyClicks(Editor(), QString(text).mid(1));
  }
  void ClickCell(int column, int row) {
    int left, top, width, height;
    grid->CellRect(column, row, left, top, width, height);
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(left + width / 2, top + height / 2));
  }

  vcl::TApplication application;
  MemTable table = MovieTable();
  std::unique_ptr<vcl::TForm> form;
  TMemDataSet* dataSet = nullptr;
  vcl::TDataSource* source = nullptr;
  vcl::TDBGrid* grid = nullptr;
};

TEST_F(DBGrid, ShowsOneColumnPerFieldAndTheRowsOfTheTable) {
  Open(0, {{"Alien", 1979}, {"Heat", 1995}, {"Up", 2009}});
  ASSERT_EQ(grid->ColumnCount(), 2);
  EXPECT_EQ(grid->ColumnTitle(0), "title");
  EXPECT_EQ(grid->ColumnTitle(1), "year");
  EXPECT_GT(grid->ColumnWidth(0), grid->ColumnWidth(1) / 2);
  ASSERT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->CellText(0, 0), "Alien");
  EXPECT_EQ(grid->CellText(1, 2), "2009");
  EXPECT_EQ(grid->ActiveRow(), 0);
  EXPECT_EQ(grid->SelectedField(), dataSet->FindField("title"));
  // The title font follows the grid's font until it is set itself.
  grid->Font().SetHeight(-13);
  EXPECT_EQ(grid->TitleFont().Height(), -13);
  grid->TitleFont().SetStyle(vcl::fsBold);
  grid->Font().SetHeight(-11);
  EXPECT_EQ(grid->TitleFont().Height(), -13);
}

TEST_F(DBGrid, EmptyTableAndNoDataSetShowNoRows) {
  Open(0);
  EXPECT_EQ(grid->ColumnCount(), 2);
  EXPECT_EQ(grid->RowCount(), 0);
  grid->SetDataSource(nullptr);
  EXPECT_EQ(grid->ColumnCount(), 0);
  QTest::keyClick(View(), Qt::Key_Down);  // nothing to move
}

// Opening, jumping to the end, paging and dragging the thumb read about one window of rows
// each, whatever the size of the table.
TEST_F(DBGrid, ReadsOnlyTheRowsItShowsEvenInAMillionRows) {
  Open(1000000);
  const int window = grid->VisibleRowCount();
  ASSERT_GT(window, 3);
  ASSERT_EQ(grid->RowCount(), window);
  const int bound = 2 * window + 4;
  EXPECT_LE(dataSet->fetchCount, bound);

  int before = dataSet->fetchCount;
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_LE(dataSet->fetchCount - before, bound);
  EXPECT_EQ(dataSet->RecNo(), 1000000);
  EXPECT_EQ(grid->CellText(0, grid->ActiveRow()), "Movie 999999");
  EXPECT_EQ(grid->ActiveRow(), window - 1);

  before = dataSet->fetchCount;
  Key(Qt::Key_PageUp);
  EXPECT_LE(dataSet->fetchCount - before, bound);
  EXPECT_EQ(dataSet->RecNo(), 1000000 - window);

  QScrollBar* bar = View()->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 1000000);
  EXPECT_EQ(bar->value(), 1000000 - window);
  before = dataSet->fetchCount;
  bar->setSliderDown(true);
  bar->setSliderPosition(500000);
  bar->setSliderDown(false);  // let go of the thumb
  EXPECT_LE(dataSet->fetchCount - before, bound);
  EXPECT_EQ(dataSet->RecNo(), 500000);
  EXPECT_EQ(bar->value(), 500000);
  EXPECT_EQ(grid->CellText(0, grid->ActiveRow()), "Movie 499999");

  before = dataSet->fetchCount;
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_LE(dataSet->fetchCount - before, bound);
  EXPECT_EQ(dataSet->RecNo(), 1);
}

TEST_F(DBGrid, KeyboardMouseAndScrollBarMoveTheDataSet) {
  Open(50);
  const int window = grid->VisibleRowCount();
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(dataSet->RecNo(), 3);
  Key(Qt::Key_Up);
  EXPECT_EQ(dataSet->RecNo(), 2);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(dataSet->RecNo(), 2 + window);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(dataSet->RecNo(), 1);

  Key(Qt::Key_Right);
  EXPECT_EQ(grid->SelectedIndex(), 1);
  Key(Qt::Key_Right);  // already the last column
  EXPECT_EQ(grid->SelectedIndex(), 1);
  Key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(grid->SelectedIndex(), 0);

  ClickCell(1, 3);
  EXPECT_EQ(dataSet->RecNo(), 4);
  EXPECT_EQ(grid->SelectedIndex(), 1);
  EXPECT_FALSE(grid->EditorMode());

  QScrollBar* bar = View()->findChild<QScrollBar*>();
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(dataSet->RecNo(), 5);
  EXPECT_EQ(bar->value(), 5);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(dataSet->RecNo(), 5 + window);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(dataSet->RecNo(), 50);
  EXPECT_EQ(bar->value(), 50);
}

TEST_F(DBGrid, EditsInPlaceThroughTheFieldsAndPostsOnEnter) {
  Open(0, {{"Alien", 1979}, {"Heat", 1995}});
  Type("Aliens");
  EXPECT_EQ(dataSet->State(), vcl::dsEdit);
  EXPECT_EQ(grid->EditorText(), "Aliens");
  EXPECT_EQ(table.Text(0, "title"), "Alien");  // nothing written before the post
  Key(Qt::Key_Return);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(dataSet->State(), vcl::dsBrowse);
  EXPECT_EQ(table.Text(0, "title"), "Aliens");
  EXPECT_EQ(grid->CellText(0, 0), "Aliens");

  // A click on the current cell opens the editor with the field's text.
  ClickCell(0, 0);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->EditorText(), "Aliens");
  Key(Qt::Key_Escape);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(dataSet->State(), vcl::dsBrowse);
}

TEST_F(DBGrid, LeavingTheRowPostsAndEscapeDropsTheEdit) {
  Open(0, {{"Alien", 1979}, {"Heat", 1995}});
  Key(Qt::Key_Right);
  Type("1986");
  Key(Qt::Key_Down);  // from inside the editor
  EXPECT_EQ(dataSet->State(), vcl::dsBrowse);
  EXPECT_EQ(dataSet->RecNo(), 2);
  EXPECT_EQ(table.Integer(0, "year"), 1986);

  Type("2020");
  Key(Qt::Key_Escape);
  EXPECT_EQ(dataSet->State(), vcl::dsBrowse);
  EXPECT_EQ(table.Integer(1, "year"), 1995);
  EXPECT_EQ(grid->CellText(1, 1), "1995");
}

TEST_F(DBGrid, AValueTheFieldRefusesIsShownAndTheEditStays) {
  Open(0, {{"Alien", 1979}});
  Key(Qt::Key_Right);
  Type("abc");
  SeenMessageBox seen;
  AnswerNextMessageBox(QMessageBox::Ok, seen);
  Key(Qt::Key_Return);
  ASSERT_TRUE(seen.shown);
  EXPECT_NE(seen.text.find("'abc' is not a valid integer value"), std::string::npos) << seen.text;
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_EQ(dataSet->State(), vcl::dsEdit);
  Key(Qt::Key_Escape);
  EXPECT_EQ(dataSet->State(), vcl::dsBrowse);
  EXPECT_EQ(table.Integer(0, "year"), 1979);
}

TEST_F(DBGrid, InsertOrDownOnTheLastRowAppends) {
  Open(0, {{"Alien", 1979}, {"Heat", 1995}});
  Key(Qt::Key_Insert);
  EXPECT_EQ(dataSet->State(), vcl::dsInsert);
  Type("Up");
  Key(Qt::Key_Return);
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Text(2, "title"), "Up");
  EXPECT_EQ(dataSet->RecNo(), 3);

  Key(Qt::Key_Down);  // on the last row
  EXPECT_EQ(dataSet->State(), vcl::dsInsert);
  // The new record has no number yet: the thumb stays where the last record put it.
  EXPECT_EQ(View()->findChild<QScrollBar*>()->value(), 3);
  Key(Qt::Key_Down);  // no second blank record
  EXPECT_EQ(dataSet->State(), vcl::dsInsert);
  Key(Qt::Key_Up);  // nothing typed: the new record is dropped
  EXPECT_EQ(dataSet->State(), vcl::dsBrowse);
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(grid->RowCount(), 3);
}

// Text typed into a new record is still only in the editor when the row is left: leaving
// posts it, whichever way the row is left.
TEST_F(DBGrid, TypingIntoANewRecordPostsItWhenTheRowIsLeft) {
  struct Case {
    int key;
    int activeRow;             // where the grid stands afterwards
    vcl::TDataSetState state;  // Down on the (new) last row appends once more
  };
  const Case cases[] = {{Qt::Key_Up, 1, vcl::dsBrowse}, {Qt::Key_Down, 3, vcl::dsInsert}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Open(0, {{"Alien", 1979}, {"Heat", 1995}});
    Key(Qt::Key_Insert);
    Type("Up");
    Key(c.key);
    EXPECT_EQ(dataSet->State(), c.state);
    EXPECT_EQ(grid->ActiveRow(), c.activeRow);
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Text(2, "title"), "Up");
  }
}

// Leaving a new record drops it and the rows above shift back down: a click on a row still
// lands on the record that row showed.
TEST_F(DBGrid, AClickLandsOnTheClickedRecordWhenANewRecordIsDropped) {
  Open(50);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  ASSERT_EQ(dataSet->State(), vcl::dsInsert);
  const std::string clicked = grid->CellText(0, 1);
  ClickCell(0, 1);
  EXPECT_EQ(dataSet->State(), vcl::dsBrowse);
  EXPECT_EQ(grid->CellText(0, grid->ActiveRow()), clicked);
  EXPECT_EQ(dataSet->FieldByName("title").AsString(), clicked);
}

TEST_F(DBGrid, DeletingAsksForConfirmation) {
  Open(0, {{"Alien", 1979}, {"Heat", 1995}});
  SeenMessageBox seen;
  AnswerNextMessageBox(QMessageBox::Cancel, seen);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, "Delete record?");
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(table.Count(), 2);

  SeenMessageBox confirmed;
  AnswerNextMessageBox(QMessageBox::Ok, confirmed);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_TRUE(confirmed.shown);
  ASSERT_EQ(table.Count(), 1);
  EXPECT_EQ(table.Text(0, "title"), "Heat");
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(grid->CellText(0, 0), "Heat");
}

TEST_F(DBGrid, ReadOnlyGridNeitherEditsNorAppends) {
  Open(0, {{"Alien", 1979}});
  grid->SetReadOnly(true);
  QTest::keyClicks(View(), "x");
  EXPECT_FALSE(grid->EditorMode());
  Key(Qt::Key_Insert);
  Key(Qt::Key_Down);
  EXPECT_EQ(dataSet->State(), vcl::dsBrowse);
  EXPECT_EQ(table.Count(), 1);
}

// A grid, its data source and a dataset created from a description: the dataset's Active is
// stored first but opens the table only once every component is in place.
MemTable* describedTable = nullptr;

class TGridForm : public vcl::TForm {
 public:
  vcl::TDBGrid* DBGrid1 = nullptr;
  TMemDataSet* Movies1 = nullptr;
  explicit TGridForm(vcl::TComponent* owner) : TForm(owner) {
    PublishField("DBGrid1", DBGrid1);
    PublishField("Movies1", Movies1);
    LoadDescription(GridFormText);
  }
};

TEST(DBGridDescription, GridDataSourceAndDataSetComeUpBoundAndOpen) {
  vcl::TApplication application;
  MemTable table = MovieTable(5);
  describedTable = &table;
  vcl::ComponentClass& movies = vcl::RegisterComponentClass(
      "TMovieDataSet", nullptr,
      [](vcl::TComponent* owner) { return new TMemDataSet(owner, describedTable); });
  movies.Add("Active",
             vcl::BooleanProperty<TMemDataSet>([](TMemDataSet& d, bool v) { d.SetActive(v); }));
  vcl::AddDesignPosition(movies);

  TGridForm form(nullptr);
  ASSERT_NE(form.DBGrid1, nullptr);
  ASSERT_NE(form.Movies1, nullptr);
  EXPECT_TRUE(form.Movies1->Active());
  ASSERT_NE(form.DBGrid1->DataSource(), nullptr);
  EXPECT_EQ(form.DBGrid1->DataSource()->Name(), "DataSource1");
  EXPECT_EQ(form.DBGrid1->DataSet(), form.Movies1);
  EXPECT_EQ(form.DBGrid1->Left(), 159);
  EXPECT_EQ(form.DBGrid1->Width(), 320);
  EXPECT_EQ(form.DBGrid1->TabOrder(), 0);
  EXPECT_EQ(form.DBGrid1->TitleFont().Style(), vcl::fsBold);
  EXPECT_EQ(form.DBGrid1->TitleFont().Height(), form.Font().Height());
  EXPECT_EQ(form.DBGrid1->ColumnCount(), 2);
  EXPECT_EQ(form.DBGrid1->RowCount(), 5);
  EXPECT_EQ(form.DBGrid1->CellText(0, 4), "Movie 4");
}

}  // namespace
