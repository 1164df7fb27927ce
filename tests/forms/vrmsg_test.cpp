// The message and progress windows.
#include "components/ui/vrmsg.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>
#include <memory>

#include "vcl/forms/application.h"

namespace {

using vcl::TFormBorderStyle;
using vorel::TVrMsg;
using vorel::TVrProgress100;

// The windows are locals of the test bodies, so the application exists before them and outlives
// them.
class MessageWindows : public ::testing::Test {
 protected:
  vcl::TApplication application;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets the event go on to the widget, so counting does not suppress the
  // painting.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A new note has no size yet; ShowText gives it one.
TEST_F(MessageWindows, NewNoteIsAHiddenBorderlessYellowStayOnTopWindow) {
  TVrMsg note(nullptr);
  EXPECT_EQ(note.BorderStyle(), TFormBorderStyle::bsNone);
  EXPECT_EQ(note.BorderIcons(), 0);
  EXPECT_EQ(note.FormStyle(), vcl::TFormStyle::fsStayOnTop);
  EXPECT_TRUE(note.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(note.Widget()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(note.Visible());
  EXPECT_FALSE(note.Widget()->isVisible());
  EXPECT_EQ(note.Width(), 0);
  EXPECT_EQ(note.Height(), 0);
  EXPECT_EQ(note.Color(), vcl::clYellow);
  EXPECT_EQ(note.Message(), "");

  EXPECT_EQ(note.FramePanel()->Align(), vcl::TAlign::alClient);
  EXPECT_EQ(note.FramePanel()->BevelWidth(), 2);
  // The text panel keeps the parent's font, so a change of the note's font reaches the text as
  // well.
  const vcl::TPanel* text = note.TextPanel();
  EXPECT_EQ(text->Color(), vcl::clYellow);
  EXPECT_TRUE(text->ParentFont());
  EXPECT_EQ(text->BorderStyle(), vcl::TBorderStyle::bsSingle);
  EXPECT_EQ(text->BevelInner(), vcl::TBevelCut::bvNone);
  EXPECT_TRUE(text->Enabled());
  EXPECT_TRUE(text->Visible());
}

TEST_F(MessageWindows, ShowTextSizesTheNoteToItsTextAndRepaintsAtOnce) {
  TVrMsg note(nullptr);
  note.Show();
  note.Hide();
  PaintCounter counter;
  // Installed after Show and Hide, so that paints caused by those two are not counted and the ones
  // found below come from ShowText.
  note.TextPanel()->Widget()->installEventFilter(&counter);
  note.ShowText("Building index MOVIE.MDX");

  EXPECT_TRUE(note.Widget()->isVisible());
  EXPECT_EQ(note.TextPanel()->Caption(), "Building index MOVIE.MDX");
  EXPECT_GT(counter.paints, 0);  // painted before returning, not at the next event loop turn
  // The expected size is measured with the note's own canvas, so the test does not depend on the
  // fonts of the machine.
  const int width = note.Canvas().TextWidth("Building index MOVIE.MDX") + TVrMsg::Margin;
  const int height = note.Canvas().TextHeight("Building index MOVIE.MDX") + TVrMsg::Margin;
  EXPECT_EQ(note.Width(), width);
  EXPECT_EQ(note.Height(), height);
  // Without a caption: no border, the frame panel shows, the text panel sits 4 pixels in.
  EXPECT_TRUE(note.FramePanel()->Visible());
  EXPECT_EQ(note.TextPanel()->Left(), 4);
  EXPECT_EQ(note.TextPanel()->Top(), 4);
  // 4 pixels on each side, hence 8 less than the window in both directions.
  EXPECT_EQ(note.TextPanel()->Width(), width - 8);
  EXPECT_EQ(note.TextPanel()->Height(), height - 8);
}

// A shorter text replaces the caption but keeps the size, and a longer one widens the window
// again.
TEST_F(MessageWindows, TheWindowOnlyGrows) {
  TVrMsg note(nullptr);
  note.ShowText("A rather long message for the note");
  const int width = note.Width(), height = note.Height();
  note.ShowText("Short");
  EXPECT_EQ(note.Width(), width);
  EXPECT_EQ(note.Height(), height);
  EXPECT_EQ(note.TextPanel()->Caption(), "Short");
  note.ShowText("A rather long message for the note, and then some more");
  EXPECT_GT(note.Width(), width);
  note.ShowText();  // the message stays
  EXPECT_EQ(note.TextPanel()->Caption(), "A rather long message for the note, and then some more");
}

TEST_F(MessageWindows, ACaptionSwitchesToTheDialogBorderAtTheNextShowText) {
  TVrMsg note(nullptr);
  note.ShowText("Working");
  const int width = note.Width();
  note.SetCaption("Index");
  // SetCaption alone leaves the border as it is; the switch is made by the next ShowText.
  EXPECT_EQ(note.BorderStyle(), TFormBorderStyle::bsNone);
  note.ShowText("Working");
  EXPECT_EQ(note.BorderStyle(), TFormBorderStyle::bsDialog);
  EXPECT_FALSE(note.FramePanel()->Visible());
  const int caption = vcl::GetSystemMetrics(vcl::SM_CYCAPTION);
  const int dx = vcl::GetSystemMetrics(vcl::SM_CXDLGFRAME);
  const int dy = vcl::GetSystemMetrics(vcl::SM_CYDLGFRAME);
  // The border changed, so the size is set anew: the text height plus margin plus caption.
  EXPECT_EQ(note.Width(), width);
  EXPECT_EQ(note.Height(), note.Canvas().TextHeight("Working") + TVrMsg::Margin + caption);
  EXPECT_EQ(note.TextPanel()->Left(), 0);
  EXPECT_EQ(note.TextPanel()->Top(), 0);
  // Now measured inside the border: the frame is taken off on both sides, and the caption once
  // from the height. The position is 0, 0 because client coordinates begin inside the frame.
  EXPECT_EQ(note.TextPanel()->Width(), note.Width() - 2 * dx);
  EXPECT_EQ(note.TextPanel()->Height(), note.Height() - caption - 2 * dy);
  // The text panel fills the client area exactly.
  EXPECT_EQ(note.TextPanel()->Width(), note.ClientWidth());
  EXPECT_EQ(note.TextPanel()->Height(), note.ClientHeight());
  // Removing the caption goes back to no border.
  note.SetCaption("");
  // Called without a text, it keeps the message but still applies the change of border.
  note.ShowText();
  EXPECT_EQ(note.BorderStyle(), TFormBorderStyle::bsNone);
  EXPECT_TRUE(note.FramePanel()->Visible());
}

TEST_F(MessageWindows, NoteIsCentredOverTheActiveFormOrTheScreen) {
  vcl::TForm form(nullptr);
  form.SetBounds(100, 50, 400, 300);
  form.Show();
  // The form becomes active only when its activation event has been processed, and the note
  // created below looks for the active form.
  application.ProcessMessages();
  ASSERT_EQ(vcl::Screen.ActiveForm(), &form);

  TVrMsg note(nullptr);
  EXPECT_EQ(note.CentreForm(), &form);
  note.ShowText("Centred");
  // Half of the space left over is added to the form's own position. A note 160 wide would stand
  // at 100 + (400 - 160) / 2 = 220.
  EXPECT_EQ(note.Left(), 100 + (400 - note.Width()) / 2);
  EXPECT_EQ(note.Top(), 50 + (300 - note.Height()) / 2);

  // Held by pointer so that it can be destroyed in the middle of the test, between the creation of
  // the note and its ShowText.
  auto orphan = std::make_unique<vcl::TForm>(nullptr);
  orphan->SetBounds(0, 0, 50, 50);
  orphan->Show();
  application.ProcessMessages();
  TVrMsg late(nullptr);
  orphan.reset();  // the form it would centre over is gone: centre over the screen
  late.ShowText("Screen");
  EXPECT_EQ(late.Left(), (vcl::Screen.Width() - late.Width()) / 2);
  EXPECT_EQ(late.Top(), (vcl::Screen.Height() - late.Height()) / 2);
}

// The bar goes from 100 marks to 99 after one step and to none after 99 more. The step after that
// refills it, so a full cycle takes 101 steps.
TEST_F(MessageWindows, ProgressBarLosesOneMarkPerStepAndRefills) {
  TVrProgress100 progress(nullptr);
  EXPECT_EQ(progress.Caption(), "Progress");
  EXPECT_EQ(progress.BorderStyle(), TFormBorderStyle::bsDialog);
  // Unlike a plain note, the progress window is visible as soon as it is constructed.
  EXPECT_TRUE(progress.Widget()->isVisible());
  const std::string full(100, '|');
  EXPECT_EQ(progress.TextPanel()->Caption(), full);
  const int width = progress.Width(), height = progress.Height();

  progress.Step();
  EXPECT_EQ(progress.TextPanel()->Caption(), std::string(99, '|'));
  for (int i = 0; i < 99; ++i) progress.Step();
  EXPECT_EQ(progress.Bar(), "");
  EXPECT_EQ(progress.TextPanel()->Caption(), "");
  progress.Step();
  EXPECT_EQ(progress.TextPanel()->Caption(), full);
  // Shorter bars never shrank the window.
  EXPECT_EQ(progress.Width(), width);
  EXPECT_EQ(progress.Height(), height);

  TVrProgress100 named(nullptr, "Building MOVIE.MDX");
  EXPECT_EQ(named.Caption(), "Building MOVIE.MDX");
  EXPECT_EQ(named.Bar(), full);
}

}  // namespace
