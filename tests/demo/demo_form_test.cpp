// The demonstration form as the program creates it: its description, the first start that
// creates movie.DBF, the button that appends one dated record per click (also while the grid
// edits), a value the grid's field refuses, an engine error during a click, and a picture of the
// window for people to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "demo/Unit1.h"
#include "platform/file.h"
#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tests/demo/foreign_dbf.h"
#include "tests/forms/qt_test_helpers.h"
#include "tests/support/temp_dir.h"
#include "vcl/forms/application.h"

namespace {

using vorel::test::ForeignRecord;
using vorel::test::ForeignTable;
using vorel::test::ReadWithDbfread;

// Today as YYYY-MM-DD.
std::string TodayIso() {
  const vorel::DateParts today = vorel::TodayParts();
  char text[11];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.year, today.month, today.day);
  return text;
}

class DemoForm : public ::testing::Test {
 protected:
  ~DemoForm() override { Form1 = nullptr; }  // the application destroys the form

  // Creates the main form as the program does, and shows it.
  void Start() {
    application.Initialize();
    application.CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    Form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1->Widget()));
    application.ProcessMessages();
  }

  // Closes the form, and with it the table, so that the file is complete on disk.
  void Finish() {
    delete Form1;
    Form1 = nullptr;
  }

  // A real click: the mouse pressed and released over the button's widget.
  void ClickButton() {
    QWidget* button = Form1->Button1->Widget();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    application.ProcessMessages();
  }

  // The grid's texts of one row: title, year, premiere.
  std::vector<std::string> Row(int row) {
    vcl::TDBGrid& grid = *Form1->DBGrid1;
    return {grid.CellText(0, row), grid.CellText(1, row), grid.CellText(2, row)};
  }

  vorel::test::TempDir dir;
  vorel::EngineScope engine;
  vcl::TApplication application;
};

TEST_F(DemoForm, IsBuiltFromItsDescription) {
  Start();
  TForm1& form = *Form1;
  EXPECT_EQ(form.Name(), "Form1");
  EXPECT_EQ(form.Caption(), "Form1");
  EXPECT_EQ((std::vector<int>{form.Left(), form.Top(), form.Width(), form.Height()}),
            (std::vector<int>{200, 108, 544, 375}));
  EXPECT_EQ(form.Font().Name(), "MS Sans Serif");
  EXPECT_EQ(form.Font().Height(), -11);
  EXPECT_EQ(form.Font().Charset(), vcl::DEFAULT_CHARSET);
  EXPECT_EQ(form.Font().Color(), vcl::clWindowText);
  EXPECT_EQ(form.Font().Style(), 0);
  EXPECT_EQ(form.PixelsPerInch(), 96);
  EXPECT_EQ(form.TextHeight(), 13);
  // The face that does not exist here is the system's sans-serif face at 8 points.
  EXPECT_EQ(QFontInfo(form.Widget()->font()).pointSize(), 8);

  // The four components, in stored order, each in its published field.
  ASSERT_EQ(form.ComponentCount(), 4);
  const std::vector<vcl::TComponent*> stored = {form.Button1, form.DBGrid1, form.VrDbf1,
                                                form.DataSource1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form.Components(i), stored[static_cast<size_t>(i)]);

  vcl::TButton& button = *form.Button1;
  EXPECT_EQ(button.Parent(), &form);
  EXPECT_EQ(button.Caption(), "Press Me!");
  EXPECT_EQ((std::vector<int>{button.Left(), button.Top(), button.Width(), button.Height()}),
            (std::vector<int>{161, 290, 271, 25}));
  EXPECT_EQ(button.TabOrder(), 0);
  EXPECT_TRUE(button.OnClick);

  vcl::TDBGrid& grid = *form.DBGrid1;
  EXPECT_EQ(grid.Parent(), &form);
  EXPECT_EQ((std::vector<int>{grid.Left(), grid.Top(), grid.Width(), grid.Height()}),
            (std::vector<int>{159, 113, 320, 120}));
  EXPECT_EQ(grid.TabOrder(), 1);
  EXPECT_TRUE(grid.TitleFont() == form.Font());
  EXPECT_EQ(grid.DataSource(), form.DataSource1);
  EXPECT_EQ(form.DataSource1->DataSet(), form.VrDbf1);
  // Tab order is focus order: the button first, then the grid.
  EXPECT_EQ(button.Widget()->nextInFocusChain(), grid.Widget());

  vorel::TVrDbf& table = *form.VrDbf1;
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.DbfFileName(), "movie.DBF");
  EXPECT_EQ(table.DbfFields().Text(), "title, C, 20, 0\nyear, N, 4, 0\npremiere, D, 10, 0\n");
  EXPECT_FALSE(table.HideDeletedRecs());
  EXPECT_EQ(table.TableLanguage(), vorel::tlOem);
  EXPECT_FALSE(table.ReadOnly());
  EXPECT_EQ(table.CreateIndex(), vorel::ciNotFound);
  EXPECT_FALSE(table.Exclusive());
  // Not stored: the defaults.
  EXPECT_TRUE(table.CreateIfNotFound());
  EXPECT_TRUE(table.ShowProgress());
  EXPECT_FALSE(table.AutoFixRecCount());
  EXPECT_EQ(table.IndexList().Count(), 0);
  EXPECT_TRUE(table.AutoCalcFields());

  // Opened shared under the component's name.
  vorel::Select(table.WorkAreaNumber());
  EXPECT_EQ(vorel::Alias(), "VRDBF1");
  vorel::platform::PlatformFile other;
  EXPECT_EQ(other.Open("movie.DBF", {}), 0);
}

TEST_F(DemoForm, FirstStartCreatesTheTableAndShowsAnEmptyGrid) {
  ASSERT_FALSE(std::filesystem::exists("movie.DBF"));
  Start();
  EXPECT_TRUE(std::filesystem::exists("movie.DBF"));
  EXPECT_TRUE(Form1->VrDbf1->IsEmpty());
  vcl::TDBGrid& grid = *Form1->DBGrid1;
  ASSERT_EQ(grid.ColumnCount(), 3);
  EXPECT_EQ(grid.ColumnTitle(0), "TITLE");
  EXPECT_EQ(grid.ColumnTitle(1), "YEAR");
  EXPECT_EQ(grid.ColumnTitle(2), "PREMIERE");
  EXPECT_EQ(grid.RowCount(), 0);
  Finish();

  const ForeignTable file = ReadWithDbfread("movie.DBF");
  ASSERT_TRUE(file.ok) << file.output;
  ASSERT_EQ(file.fields.size(), 3u) << file.output;
  const std::vector<std::pair<std::string, std::vector<int>>> expected = {
      {"TITLE C", {20, 0}}, {"YEAR N", {4, 0}}, {"PREMIERE D", {8, 0}}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(file.fields[i].name + " " + file.fields[i].type, expected[i].first);
    EXPECT_EQ((std::vector<int>{file.fields[i].length, file.fields[i].decimals}),
              expected[i].second);
  }
  EXPECT_TRUE(file.records.empty());
}

TEST_F(DemoForm, EachClickAppendsOneBlankRecordDatedToday) {
  Start();
  vorel::TVrDbf& table = *Form1->VrDbf1;
  const std::string todayText = vorel::TodayText();
  for (int clicks = 1; clicks <= 3; ++clicks) {
    ClickButton();
    ASSERT_EQ(table.RecordCount(), clicks);
    EXPECT_EQ(table.State(), vcl::dsBrowse);
    EXPECT_EQ(table.RecNo(), clicks);  // the new record is the current one
    ASSERT_EQ(Form1->DBGrid1->RowCount(), clicks);
    EXPECT_EQ(Row(clicks - 1), (std::vector<std::string>{"", "0", todayText}));
    // Another program sees the record at once, while the demo still has the table open.
    const ForeignTable seen = ReadWithDbfread("movie.DBF");
    ASSERT_TRUE(seen.ok) << seen.output;
    EXPECT_EQ(seen.records.size(), static_cast<size_t>(clicks)) << seen.output;
  }
  Finish();

  const ForeignTable file = ReadWithDbfread("movie.DBF");
  ASSERT_TRUE(file.ok) << file.output;
  ASSERT_EQ(file.records.size(), 3u) << file.output;
  for (const ForeignRecord& record : file.records) {
    EXPECT_EQ(record.title, "");
    EXPECT_EQ(record.year, "0");
    EXPECT_EQ(record.premiere, TodayIso());
  }
}

TEST_F(DemoForm, ClickWhileTheGridEditsDropsTheEditAndAppends) {
  std::string output;
  ASSERT_TRUE(
      vorel::test::WriteWithPythonDbf("movie.DBF", {{"Alien", "1979", "1979-05-25"}}, output))
      << output;
  Start();
  vcl::TDBGrid& grid = *Form1->DBGrid1;
  ASSERT_EQ(grid.RowCount(), 1);
  ASSERT_EQ(grid.CellText(0, 0), "Alien");

  // Typing into the title cell opens the editor and puts the record into the edit state.
  grid.SetFocus();
  QTest::keyClicks(grid.Widget(), "B");
  ASSERT_TRUE(grid.EditorMode());
  QLineEdit* editor = grid.Widget()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "razil");
  ASSERT_EQ(grid.EditorText(), "Brazil");
  ASSERT_EQ(Form1->VrDbf1->State(), vcl::dsEdit);

  ClickButton();
  EXPECT_EQ(Form1->VrDbf1->State(), vcl::dsBrowse);
  EXPECT_FALSE(grid.EditorMode());
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"Alien", "1979", vorel::DateFrom(1979, 5, 25)}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"", "0", vorel::TodayText()}));
  Finish();

  const ForeignTable file = ReadWithDbfread("movie.DBF");
  ASSERT_TRUE(file.ok) << file.output;
  ASSERT_EQ(file.records.size(), 2u) << file.output;
  EXPECT_EQ(file.records[0].title, "Alien");
  EXPECT_EQ(file.records[0].year, "1979");
  EXPECT_EQ(file.records[0].premiere, "1979-05-25");
  EXPECT_EQ(file.records[1].title, "");
  EXPECT_EQ(file.records[1].year, "0");
  EXPECT_EQ(file.records[1].premiere, TodayIso());
}

// In the default error mode an engine error would end the program: a year that does not fit
// the N 4 field is refused by the field instead, shown in a message box, and the row stays in
// edit, both on Enter and on leaving the row; the program goes on and posts a year that fits.
TEST_F(DemoForm, AYearThatDoesNotFitIsShownAndTheProgramGoesOn) {
  std::string output;
  ASSERT_TRUE(vorel::test::WriteWithPythonDbf(
      "movie.DBF", {{"Alien", "1979", "1979-05-25"}, {"Heat", "1995", "1995-12-15"}}, output))
      << output;
  Start();
  ASSERT_FALSE(vorel::RaiseOnError);
  vcl::TDBGrid& grid = *Form1->DBGrid1;
  grid.SetFocus();
  QTest::keyClick(grid.Widget(), Qt::Key_Right);
  QTest::keyClicks(grid.Widget(), "1");
  ASSERT_TRUE(grid.EditorMode());
  QLineEdit* editor = grid.Widget()->findChild<QLineEdit*>();
  QTest::keyClicks(editor, "2345");
  const std::string refusal =
      "12345 is not a valid value for field 'YEAR'. The allowed range is -999 to 9999";
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Down}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Down");
    vorel::test::SeenMessageBox seen;
    vorel::test::AnswerNextMessageBox(QMessageBox::Ok, seen);
    QTest::keyClick(editor, key);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, refusal + ".");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(grid.EditorText(), "12345");
    EXPECT_EQ(Form1->VrDbf1->State(), vcl::dsEdit);
    EXPECT_EQ(Form1->VrDbf1->RecNo(), 1);
  }
  EXPECT_EQ(vorel::LastError, 0);
  editor->selectAll();
  QTest::keyClicks(editor, "1980");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(Form1->VrDbf1->State(), vcl::dsBrowse);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"Alien", "1980", vorel::DateFrom(1979, 5, 25)}));
  Finish();

  const ForeignTable file = ReadWithDbfread("movie.DBF");
  ASSERT_TRUE(file.ok) << file.output;
  ASSERT_EQ(file.records.size(), 2u) << file.output;
  EXPECT_EQ(file.records[0].year, "1980");
  EXPECT_EQ(file.records[1].year, "1995");
}

// A movie.DBF of another layout: the record pointer is refused (error 266). When the application
// handles errors itself the click then writes nothing through it and appends nothing.
TEST_F(DemoForm, ClickOnATableOfAnotherLayoutAppendsNothing) {
  std::string output;
  ASSERT_TRUE(vorel::test::WriteWithPythonDbf("movie.DBF", {{"Alien", "1979", "1979-05-25"}},
                                              output, "title C(30); year N(4,0); premiere D"))
      << output;
  Start();
  const bool previous = vorel::SetHandleErrorsAtOnce(false);
  ClickButton();
  vorel::SetHandleErrorsAtOnce(previous);
  EXPECT_EQ(vorel::LastError, 266);
  EXPECT_EQ(UserRecord, nullptr);
  EXPECT_EQ(Form1->VrDbf1->State(), vcl::dsBrowse);
  EXPECT_EQ(Form1->VrDbf1->RecordCount(), 1);
  EXPECT_EQ(Form1->DBGrid1->CellText(0, 0), "Alien");
}

// The pictures land in the build folder (ctest names the test's binary folder), beside the
// test program when it runs on its own.
TEST_F(DemoForm, PictureAfterTwoClicksIsSavedInTheBuildFolder) {
  Start();
  ClickButton();
  ClickButton();
  ASSERT_EQ(Form1->DBGrid1->RowCount(), 2);
  const char* binaryDir = std::getenv("VOREL_TEST_BINARY_DIR");
  const std::filesystem::path folder =
      binaryDir ? binaryDir : QCoreApplication::applicationDirPath().toStdString();
  const std::string path = (folder / "demo_window.png").string();
  std::filesystem::remove(path);

  const QPixmap picture = Form1->Widget()->grab();
  ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
  const QImage saved(QString::fromStdString(path));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.width(), Form1->ClientWidth());
  EXPECT_EQ(saved.height(), Form1->ClientHeight());
  // Something is drawn: the button's face, the grid's lines and text differ from the form.
  std::set<QRgb> colours;
  for (int y = 0; y < saved.height(); y += 2)
    for (int x = 0; x < saved.width(); x += 2) colours.insert(saved.pixel(x, y));
  EXPECT_GT(colours.size(), 4u);
}

using DemoFormDeathTest = DemoForm;

// Shows the caption and text of the next message box on standard error, then presses OK.
void ReportNextMessageBox() {
  auto* timer = new QTimer(qApp);
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    timer->stop();
    std::fprintf(stderr, "box [%s] [%s]\n", box->windowTitle().toStdString().c_str(),
                 box->text().toStdString().c_str());
    std::fflush(stderr);
    box->button(QMessageBox::Ok)->click();
  });
  timer->start();
}

// Another program holds the append lock: the click's ALock is refused (its answer is not looked
// at), so the append fails in the engine, which by default shows the error in the "Program
// halted." box and ends the process with the error code.
TEST_F(DemoFormDeathTest, EngineErrorDuringAClickHaltsWithItsMessageAndCode) {
  Start();
  vorel::platform::PlatformFile otherProgram;
  ASSERT_EQ(otherProgram.Open("movie.DBF", {}), 0);
  ASSERT_EQ(otherProgram.Lock(vorel::LockBase + 1, 1), 0);
  EXPECT_EXIT(
      {
        ReportNextMessageBox();
        ClickButton();
      },
      ::testing::ExitedWithCode(5),
      "box \\[Program halted\\.\\] \\[.*File must be locked to append: .*movie\\.DBF \\[APPEND\\]");
}

}  // namespace
