// The text controls: a line, lines with the engine's CR LF, and a choice from a list; which
// changes run their OnChange.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "vcl/forms/application.h"
#include "vcl/forms/stdctrls.h"

namespace {

// The form is declared after the application, so it is constructed later and destroyed earlier.
class TextControls : public ::testing::Test {
 protected:
  vcl::TApplication application;
  vcl::TForm form{nullptr};
};

TEST_F(TextControls, AnEditReportsEveryChangeOfItsText) {
  vcl::TEdit edit(&form);
  edit.SetParent(&form);
  int changes = 0;
  edit.OnChange = [&](vcl::TObject&) { ++changes; };
  // Sent to the Qt widget, as a user would type. Two keys give two changes, and the SetText below
  // adds the third.
  QTest::keyClicks(static_cast<QLineEdit*>(edit.Widget()), "ab");
  edit.SetText("Caf\xE9");
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(edit.Text(), "Caf\xE9");  // ANSI in and out
}

TEST_F(TextControls, AMemoKeepsItsLinesWithCrLf) {
  vcl::TMemo memo(&form);
  memo.SetParent(&form);
  memo.SetText("first\r\nsecond\r\n\r\nfourth");
  EXPECT_FALSE(memo.Modified());
  // Qt holds the lines with a bare LF; the control converts on the way in and out, so Text() gives
  // back exactly what was set.
  EXPECT_EQ(static_cast<QPlainTextEdit*>(memo.Widget())->toPlainText().toStdString(),
            "first\nsecond\n\nfourth");
  EXPECT_EQ(memo.Text(), "first\r\nsecond\r\n\r\nfourth");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"first", "second", "", "fourth"}));
  // Typing marks the memo as modified, whereas SetText above did not.
  QTest::keyClicks(static_cast<QPlainTextEdit*>(memo.Widget()), "x");
  EXPECT_TRUE(memo.Modified());
  memo.SetText("");
  // An empty text has no lines at all, not one empty line.
  EXPECT_TRUE(memo.Lines().empty());
}

TEST_F(TextControls, AMemoTakesEveryLineBreakAndGivesItsOwn) {
  vcl::TMemo memo(&form);
  memo.SetParent(&form);
  memo.SetText("a\nb\rc\r\nd\r");
  EXPECT_EQ(static_cast<QPlainTextEdit*>(memo.Widget())->toPlainText().toStdString(),
            "a\nb\nc\nd\n");
  EXPECT_EQ(memo.Text(), "a\r\nb\r\nc\r\nd\r\n");
  memo.SetLineBreak("\n");
  EXPECT_EQ(memo.Text(), "a\nb\nc\nd\n");
  memo.SetLineBreak("\r");
  EXPECT_EQ(memo.Text(), "a\rb\rc\rd\r");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"a", "b", "c", "d", ""}));
}

TEST_F(TextControls, AComboBoxReportsOnlyTheUsersChoice) {
  vcl::TComboBox box(&form);
  box.SetParent(&form);
  int changes = 0;
  box.OnChange = [&](vcl::TObject&) { ++changes; };
  box.SetItems({"(natural order)", "TITLE", "YEAR"});
  box.SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(box.ItemCount(), 3);
  EXPECT_EQ(box.Item(2), "YEAR");
  // Changing the index on the Qt widget stands in for the user's choice. SetItemIndex goes through
  // the control and stays silent.
  static_cast<QComboBox*>(box.Widget())->setCurrentIndex(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(box.ItemIndex(), 2);
}

}  // namespace
