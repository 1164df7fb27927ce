// The grid's scroll bar thumb follows the position in index order as in natural order, and a
// thumb let go moves there, on a table large enough for a tree of several levels.
#include <QScrollBar>

#include "tests/browse/browser_fixture.h"

namespace vorel::test {
namespace {

constexpr int Records = 10000;

QScrollBar* ScrollBarOf(vcl::TDBGrid* grid) {
  return grid->Widget()->findChild<QScrollBar*>();
}

// The thumb's place from 0 (top) to 1 (bottom).
double Thumb(QScrollBar* bar) {
  return static_cast<double>(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum());
}

TEST_F(BrowserTest, TheThumbFollowsThePositionInIndexOrder) {
  // Keys scrambled against the record numbers: the thumb cannot follow the record number.
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= Records; ++i) {
    const std::string key = std::to_string((static_cast<int64_t>(i) * 7919) % 10007);
    rows.push_back({std::string(6 - key.size(), '0') + key});
  }
  CreateTable("keys.DBF", {"key, C, 6, 0"}, rows, {"KEY,F,F,key", ""});
  Start("keys.DBF");
  form->ChooseOrder(1);
  ASSERT_TRUE(errors.empty()) << errors.front();
  QScrollBar* bar = ScrollBarOf(form->Grid);
  ASSERT_GE(bar->maximum() - bar->minimum(), Records / 2);  // not the three positions
  EXPECT_EQ(Thumb(bar), 0.0);

  // Page by page down the keys the thumb only moves down.
  form->Grid->SetFocus();
  double previous = 0;
  for (int page = 0; page < 20; ++page) {
    QTest::keyClick(form->Grid->Widget(), Qt::Key_PageDown);
    ASSERT_GT(Thumb(bar), previous) << page;
    previous = Thumb(bar);
  }
  EXPECT_LT(previous, 0.1);
  form->FindKey("005003", false);  // near the middle of the keys
  EXPECT_NEAR(Thumb(bar), 0.5, 0.06);
  const double middle = Thumb(bar);
  QTest::keyClick(form->Grid->Widget(), Qt::Key_Down);
  EXPECT_GT(Thumb(bar), middle);
  QTest::keyClick(form->Grid->Widget(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Thumb(bar), 1.0);
  QTest::keyClick(form->Grid->Widget(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Thumb(bar), 0.0);

  // The thumb let go goes to about that share of the keys, and stays where it was let go.
  for (const double share : {0.5, 0.25, 0.9}) {
    SCOPED_TRACE(share);
    const int position =
        bar->minimum() + static_cast<int>(share * (bar->maximum() - bar->minimum()));
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    bar->setSliderDown(false);
    const int key = std::stoi(form->Table()->FieldByName("key").AsString());
    EXPECT_NEAR(key, share * 10007, 10007 * 0.06);  // keys added one by one: an estimate
    EXPECT_NEAR(Thumb(bar), share, 0.05);
  }

  // Natural order: the record number.
  form->ChooseOrder(0);
  form->Table()->SetRecNo(Records / 2);
  EXPECT_NEAR(Thumb(bar), 0.5, 0.001);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace vorel::test
