// The table browser driven as a user drives it, offscreen: a table with a memo field and three
// tags, the order chosen, a key found, a memo edited and posted, the table reopened; errors
// shown and survived; a picture of the window.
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
#include "tests/browse/browser_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "vcl/forms/application.h"

namespace {

using browse::TBrowserForm;
using vorel::test::RunCommand;

using vorel::test::BrowserTest;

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
  EXPECT_EQ(Position(), "Record 2 of 4");

  orders->setCurrentIndex(2);  // YEAR, descending
  application.ProcessMessages();
  EXPECT_EQ(form->Table()->FieldByName("year").AsInteger(), 1985);
  orders->setCurrentIndex(1);  // TITLE
  application.ProcessMessages();
  EXPECT_EQ(Title(), "Alien");

  QTest::keyClicks(static_cast<QLineEdit*>(form->FindEdit->Widget()), "STAL");
  Click(form->FindButton);
  EXPECT_EQ(Title(), "Stalker");
  EXPECT_EQ(Position(), "Record 4 of 4");
  Click(form->FindExactButton);  // STAL is not a whole key
  EXPECT_NE(form->StatusText().find("Not found: STAL"), std::string::npos);

  form->FindKey("BRAZIL", true);
  ASSERT_EQ(Title(), "Brazil");
  auto* pane = static_cast<QPlainTextEdit*>(form->MemoPane->Widget());
  pane->setPlainText("Gilliam's dystopia\nwith ducts");
  Click(form->SaveMemoButton);
  EXPECT_TRUE(errors.empty()) << errors.front();
  form->FindKey("ALIEN", true);
  EXPECT_EQ(pane->toPlainText().toStdString(), "");
  form->FindKey("BRAZIL", true);
  EXPECT_EQ(pane->toPlainText().toStdString(), "Gilliam's dystopia\nwith ducts");

  form.reset();
  Start("films.DBF");
  form->FindKey("BRAZIL", true);  // the first tag controls again
  EXPECT_EQ(form->Table()->FieldByName("notes").AsString(), "Gilliam's dystopia\r\nwith ducts");
  form.reset();
  std::ofstream("read.pl") << "use XBase;\n"
                              "my $t = XBase->new('films.DBF') or die XBase->errstr;\n"
                              "my ($deleted, $notes) = $t->get_record(2, 'NOTES');\n"
                              "$notes =~ s/\\r\\n/|/g;\n"
                              "print \"$notes\\n\";\n";
  EXPECT_EQ(RunCommand("perl read.pl 2>&1"), "Gilliam's dystopia|with ducts\n");
}

TEST_F(BrowserTest, ErrorsAreShownAndTheBrowserGoesOn) {
  CreateFilms();
  Start("missing.DBF");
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

  // A key that does not compile: nothing is built, the table stays open with its tags.
  form->BuildIndex({"BAD,F,F,nosuchfield", ""});
  EXPECT_EQ(errors.size(), 4u) << ::testing::PrintToString(errors);
  ASSERT_NE(form->Table(), nullptr);
  EXPECT_TRUE(form->Table()->Active());
  EXPECT_EQ(static_cast<QComboBox*>(form->OrderBox->Widget())->count(), 4);
  form.reset();
  Start("films.DBF");
  EXPECT_TRUE(form->Table()->Active());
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
