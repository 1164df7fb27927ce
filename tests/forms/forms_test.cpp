// Top-level forms: outer and client size, closing, placement and the active form.
#include "vcl/forms/forms.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "vcl/forms/application.h"

namespace {

// A fresh application for each test; the forms are locals of the bodies and are gone before it is
// destroyed.
class Forms : public ::testing::Test {
 protected:
  vcl::TApplication application;
};

// The frame counts on both sides, the caption once. With a frame of 3 and a caption of 19, for
// example, 300 by 200 outside leaves 294 by 175 inside.
TEST_F(Forms, WidthAndHeightAreTheOuterSizeAroundTheClientArea) {
  vcl::TForm form(nullptr);
  form.SetBounds(20, 30, 300, 200);
  const int frame = vcl::GetSystemMetrics(vcl::SM_CXDLGFRAME);
  const int caption = vcl::GetSystemMetrics(vcl::SM_CYCAPTION);
  EXPECT_EQ(form.ClientWidth(), 300 - 2 * frame);
  EXPECT_EQ(form.ClientHeight(), 200 - caption - 2 * frame);
  EXPECT_EQ(form.Widget()->size(), QSize(form.ClientWidth(), form.ClientHeight()));
  // Without a border the outer and client sizes coincide, so the widget grows to the full 300 by
  // 200 and a client width of 120 is also the outer width.
  form.SetBorderStyle(vcl::TFormBorderStyle::bsNone);
  EXPECT_EQ(form.Widget()->size(), QSize(300, 200));
  form.SetClientWidth(120);
  EXPECT_EQ(form.Width(), 120);
}

TEST_F(Forms, CloseAsksOnCloseAndHides) {
  vcl::TForm form(nullptr);
  form.Show();
  vcl::TCloseAction answer = vcl::TCloseAction::caNone;
  // The handler reads answer by reference, so the same handler refuses the first close and allows
  // the second.
  form.OnClose = [&](vcl::TObject&, vcl::TCloseAction& action) { action = answer; };
  form.Widget()->close();  // the close box
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(form.Widget()->isVisible());
  answer = vcl::TCloseAction::caHide;
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Widget()->isVisible());
  EXPECT_FALSE(application.Terminated());  // not the main form
}

TEST_F(Forms, PositionCentresTheFormWhenShownAndTheLastActivatedIsActive) {
  vcl::TForm first(nullptr);
  first.SetBounds(0, 0, 200, 100);
  first.SetPosition(vcl::TPosition::poScreenCenter);
  first.Show();
  EXPECT_EQ(first.Left(), (vcl::Screen.Width() - 200) / 2);
  EXPECT_EQ(first.Top(), (vcl::Screen.Height() - 100) / 2);
  // Activation arrives as an event, so the queue has to be processed before the active form is
  // asked for.
  application.ProcessMessages();
  EXPECT_EQ(vcl::Screen.ActiveForm(), &first);
  EXPECT_TRUE(first.Active());
  {
    vcl::TForm second(nullptr);
    second.SetBounds(50, 50, 200, 100);
    second.Show();
    application.ProcessMessages();
    EXPECT_EQ(vcl::Screen.ActiveForm(), &second);
    EXPECT_EQ(vcl::Screen.FormCount(), 2);
  }
  // A destroyed form is never the active one.
  EXPECT_EQ(vcl::Screen.FormCount(), 1);
  // No events are processed after the second form is gone, so either result is accepted.
  EXPECT_TRUE(vcl::Screen.ActiveForm() == nullptr || vcl::Screen.ActiveForm() == &first);
}

}  // namespace
