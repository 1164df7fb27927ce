// The table browser driven as a user drives it, offscreen: a table with a memo field and three
// tags, the order chosen, a key found, a memo edited and posted, the table reopened; an index
// built from a typed IndexList; errors shown and survived; a picture of the window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browse/browser_form.h"
#include "runtime/units.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "vcl/forms/application.h"

namespace {

using browse::TBrowserForm;
using vorel::test::RunCommand;

// The lines go in pairs: a tag definition, then its condition, empty when the tag has none. The T
// in YEAR makes it descending. DIRECTOR takes only films after 1970, so Vertigo (1958) has no
// entry there.
const std::vector<std::string> FilmTags = {
    "TITLE,F,F,UPPER(title)", "", "YEAR,T,F,year", "", "DIRECTOR,F,F,director", "year>1970"};

// Members are destroyed in reverse order, so the engine stands before the application and the
// form, and outlives both. errors comes last and dies first, which is why the destructor releases
// the form itself: the exception handler may still add to errors while the form closes.
class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() {
    application.OnException = [this](vcl::TObject&, const std::exception& e) {
      errors.push_back(e.what());
    };
  }
  ~BrowserTest() override { form.reset(); }

  // films.DBF: title, year, director and a memo of notes, with three tags.
  void CreateFilms() {
    // The fields and index lines must be set before Open, which creates the table from them. The
    // order of appending fixes the record numbers the tests rely on: Vertigo 1, Alien 2, Brazil 3,
    // Stalker 4.
    vorel::TVrDbf dbf;
    dbf.SetDbfFileName("films.DBF");
    dbf.SetDbfFields(std::vector<std::string>{"title, C, 20, 0", "year, N, 4, 0",
                                              "director, C, 20, 0", "notes, M, 10, 0"});
    for (const std::string& line : FilmTags) dbf.IndexList().Add(line);
    dbf.Open();
    const struct {
      const char* title;
      int year;
      const char* director;
    } films[] = {{"Vertigo", 1958, "Hitchcock"},
                 {"Alien", 1979, "Scott"},
                 {"Brazil", 1985, "Gilliam"},
                 {"Stalker", 1979, "Tarkovsky"}};
    for (const auto& f : films) {
      dbf.Append();
      dbf.FieldByName("title").SetAsString(f.title);
      dbf.FieldByName("year").SetAsInteger(f.year);
      dbf.FieldByName("director").SetAsString(f.director);
      dbf.Post();
    }
    dbf.Close();
  }
  // The new form is built before the assignment frees an old one, so a test that starts twice
  // resets form first. A failed ASSERT_TRUE leaves only this function, not the calling test.
  void Start(const std::string& table) {
    form = std::make_unique<TBrowserForm>(nullptr);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    form->OpenTable(table);
    application.ProcessMessages();
  }
  void Click(vcl::TButton* button) {
    QWidget* widget = button->Widget();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    application.ProcessMessages();
  }
  std::string Title() { return form->Table()->FieldByName("title").AsString(); }

  vorel::test::TempDir dir;
  vorel::EngineScope engine;
  vcl::TApplication application;
  std::unique_ptr<TBrowserForm> form;
  std::vector<std::string> errors;
};

TEST_F(BrowserTest, ChooseATagFindAKeyEditAMemoAndReadItBack) {
  CreateFilms();
  Start("films.DBF");
  ASSERT_TRUE(form->Table()->Active());
  auto* orders = static_cast<QComboBox*>(form->OrderBox->Widget());
  ASSERT_EQ(orders->count(), 4);
  EXPECT_EQ(orders->itemText(0).toStdString(), "(natural order)");
  EXPECT_EQ(orders->itemText(3).toStdString(), "DIRECTOR");
  // The production index opens with its first tag in control.
  EXPECT_EQ(orders->currentIndex(), 1);
  // ALIEN sorts first by UPPER(title), and Alien was appended second.
  EXPECT_EQ(form->StatusText(), "Record 2 of 4");

  orders->setCurrentIndex(2);  // YEAR, descending
  application.ProcessMessages();
  EXPECT_EQ(form->Table()->FieldByName("year").AsInteger(), 1985);
  orders->setCurrentIndex(1);  // TITLE
  application.ProcessMessages();
  // Choosing an order also moves to its first record: the current film was Brazil (1985), yet
  // Alien is shown now.
  EXPECT_EQ(Title(), "Alien");

  // The key is typed in upper case because the tag indexes UPPER(title). The plain search accepts
  // STAL as the start of STALKER.
  QTest::keyClicks(static_cast<QLineEdit*>(form->FindEdit->Widget()), "STAL");
  Click(form->FindButton);
  EXPECT_EQ(Title(), "Stalker");
  EXPECT_EQ(form->StatusText(), "Record 4 of 4");
  Click(form->FindExactButton);  // STAL is not a whole key
  EXPECT_NE(form->StatusText().find("Not found: STAL"), std::string::npos);

  form->FindKey("BRAZIL", true);
  ASSERT_EQ(Title(), "Brazil");
  auto* pane = static_cast<QPlainTextEdit*>(form->MemoPane->Widget());
  pane->setPlainText("Gilliam's dystopia\nwith ducts");
  Click(form->SaveMemoButton);
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Leaving Brazil and coming back makes the pane load the memo again, so the text compared is the
  // posted one and not what was left in the pane.
  form->FindKey("ALIEN", true);
  EXPECT_EQ(pane->toPlainText().toStdString(), "");
  form->FindKey("BRAZIL", true);
  EXPECT_EQ(pane->toPlainText().toStdString(), "Gilliam's dystopia\nwith ducts");

  form.reset();
  Start("films.DBF");
  form->FindKey("BRAZIL", true);  // the first tag controls again
  // The pane separates lines with a bare line feed, the stored memo with CR LF.
  EXPECT_EQ(form->Table()->FieldByName("notes").AsString(), "Gilliam's dystopia\r\nwith ducts");
  form.reset();
  // A reader independent of the engine checks the file. get_record counts from 0, so 2 is Brazil,
  // the third record. The temporary stream closes at the end of the statement, so the script is
  // complete before perl runs.
  std::ofstream("read.pl") << "use XBase;\n"
                              "my $t = XBase->new('films.DBF') or die XBase->errstr;\n"
                              "my ($deleted, $notes) = $t->get_record(2, 'NOTES');\n"
                              "$notes =~ s/\\r\\n/|/g;\n"
                              "print \"$notes\\n\";\n";
  EXPECT_EQ(RunCommand("perl read.pl 2>&1"), "Gilliam's dystopia|with ducts\n");
}

TEST_F(BrowserTest, AnIndexListTypedInTheDialogBuildsTheProductionIndex) {
  CreateFilms();
  {
    // A header that names no index: the table opens in natural order only.
    vorel::TVrDbf dbf;
    dbf.SetDbfFileName("films.DBF");
    dbf.Open();
    // SetProductionIndexFlag acts on the current work area, so the table's area is selected first.
    // It changes the header and marks it dirty, and so has to come before Close.
    dbf.SelectDbf("test");
    vorel::SetProductionIndexFlag(false);
    dbf.Close();
  }
  std::filesystem::remove("films.MDX");
  Start("films.DBF");
  EXPECT_EQ(static_cast<QComboBox*>(form->OrderBox->Widget())->count(), 1);
  Click(form->IndexButton);
  ASSERT_NE(form->IndexDialog, nullptr);
  EXPECT_TRUE(form->IndexDialog->Visible());
  // The blank line after DIRECTOR is its empty condition, so the tag covers all four films.
  static_cast<QPlainTextEdit*>(form->IndexDialog->Lines->Widget())
      ->setPlainText("DIRECTOR,F,F,UPPER(director)\n\nYEAR,F,F,year\n");
  // The components' progress window is the one the build shows; count the windows it makes.
  const auto window = vorel::IndexProgressWindow;
  // The replacement refers to local variables, so the saved function is put back right after the
  // click, before they go out of scope.
  int windows = 0;
  vorel::IndexProgressWindow = [&](const std::string& caption) {
    ++windows;
    EXPECT_EQ(caption, "Indexing films.MDX...");
    return window(caption);
  };
  Click(form->IndexDialog->BuildButton);
  vorel::IndexProgressWindow = window;
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(errors.empty()) << errors.front();
  auto* orders = static_cast<QComboBox*>(form->OrderBox->Widget());
  ASSERT_EQ(orders->count(), 3);
  EXPECT_EQ(orders->itemText(1).toStdString(), "DIRECTOR");
  orders->setCurrentIndex(1);
  application.ProcessMessages();
  EXPECT_EQ(form->Table()->FieldByName("director").AsString(), "Gilliam");
  EXPECT_TRUE(std::filesystem::exists("films.MDX"));
}

TEST_F(BrowserTest, ErrorsAreShownAndTheBrowserGoesOn) {
  CreateFilms();
  Start("missing.DBF");
  // errors is never cleared in this test, so each expected size is a running total.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(form->Table(), nullptr);
  EXPECT_EQ(form->StatusText(), "No table");
  std::ofstream("broken.DBF") << "not a table at all";
  EXPECT_FALSE(form->OpenTable("broken.DBF"));
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_TRUE(form->OpenTable("films.DBF"));
  form->ChooseOrder(0);
  form->FindKey("ALIEN", false);  // no controlling order: the engine's error, shown
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_TRUE(form->Table()->Active());

  // A key that does not compile: the build fails, the table stays open in natural order.
  form->BuildIndex({"BAD,F,F,nosuchfield", ""});
  EXPECT_EQ(errors.size(), 4u) << ::testing::PrintToString(errors);
  ASSERT_NE(form->Table(), nullptr);
  EXPECT_TRUE(form->Table()->Active());
  // Only the natural order is left: the three tags the table opened with are gone from the list
  // too.
  EXPECT_EQ(static_cast<QComboBox*>(form->OrderBox->Widget())->count(), 1);
  form.reset();
  Start("films.DBF");
  EXPECT_TRUE(form->Table()->Active());
  // Still four: reopening after the failed build raises no new error.
  EXPECT_EQ(errors.size(), 4u);
}

TEST_F(BrowserTest, PictureOfTheWindowIsSavedInTheBuildFolder) {
  CreateFilms();
  Start("films.DBF");
  form->ChooseOrder(1);
  form->FindKey("BRAZIL", false);
  const char* binaryDir = std::getenv("VOREL_TEST_BINARY_DIR");
  const std::filesystem::path folder =
      binaryDir ? binaryDir : QCoreApplication::applicationDirPath().toStdString();
  const std::string path = (folder / "browse_window.png").string();
  // A picture left by an earlier run must not pass for this one. When there is none, remove just
  // returns false.
  std::filesystem::remove(path);
  ASSERT_TRUE(form->Widget()->grab().save(QString::fromStdString(path), "PNG"));
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
