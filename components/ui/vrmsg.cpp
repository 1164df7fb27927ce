/*
 * Shows short messages in a window that sizes itself to its text, and builds a progress bar on top
 * of that. Both panels belong to the window: the frame fills it, the text panel carries the
 * message. ShowText stores the message, measures it, picks the border from the caption, grows and
 * centres the window if needed, then repaints. The progress window shortens its string of marks
 * and passes it through the same path, so each step is a full ShowText call.
 */
#include "components/ui/vrmsg.h"

#include <algorithm>

#include "vcl/forms/application.h"

namespace vorel {

using vcl::TFormBorderStyle;

TVrMsg::TVrMsg(vcl::TComponent* owner) : vcl::TForm(owner) {
  centreForm_ = vcl::Screen.ActiveForm();
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetBorderIcons(0);
  SetFormStyle(vcl::TFormStyle::fsStayOnTop);
  // Starting at zero size guarantees that the first ShowText finds the window too small, and so
  // lays it out, centres it and shows it.
  SetBounds(Left(), Top(), 0, 0);
  SetColor(vcl::clYellow);

  framePanel_ = new vcl::TPanel(this);
  framePanel_->SetParent(this);
  framePanel_->SetAlign(vcl::TAlign::alClient);
  framePanel_->SetBevelWidth(2);

  textPanel_ = new vcl::TPanel(this);
  textPanel_->SetParent(this);
  textPanel_->SetParentFont(true);
  textPanel_->SetParentColor(true);
  textPanel_->SetBorderStyle(vcl::TBorderStyle::bsSingle);
  textPanel_->SetBevelInner(vcl::TBevelCut::bvNone);
  textPanel_->SetEnabled(true);
  textPanel_->SetVisible(true);
}

TVrMsg::~TVrMsg() {
  delete framePanel_;
  delete textPanel_;
}

void TVrMsg::ShowText(std::string_view text) {
  message_ = std::string(text);
  ShowText();
}

void TVrMsg::ShowText() {
  int width = Canvas().TextWidth(message_) + Margin;
  int height = Canvas().TextHeight(message_) + Margin;

  bool borderChanged = false;
  if (Caption().empty() && BorderStyle() != TFormBorderStyle::bsNone) {
    SetBorderStyle(TFormBorderStyle::bsNone);
    borderChanged = true;
  } else if (!Caption().empty() && BorderStyle() != TFormBorderStyle::bsDialog) {
    SetBorderStyle(TFormBorderStyle::bsDialog);
    borderChanged = true;
  }

  const bool dialog = BorderStyle() == TFormBorderStyle::bsDialog;
  int captionHeight = 0, dx = 4, dy = 4, captionWidth = 0;
  if (dialog) {
    captionHeight = vcl::GetSystemMetrics(vcl::SM_CYCAPTION);
    dx = vcl::GetSystemMetrics(vcl::SM_CXDLGFRAME);
    dy = vcl::GetSystemMetrics(vcl::SM_CYDLGFRAME);
    // A copy of the font is kept while the caption is measured in "System". Without putting it
    // back, the next message would be measured in the wrong font.
    const vcl::TFont canvasFont = Canvas().Font();
    Canvas().Font().SetName("System");
    captionWidth = Canvas().TextWidth(Caption());
    Canvas().Font().Assign(canvasFont);
    framePanel_->Hide();
  } else {
    framePanel_->Show();
  }
  width = std::max(width, captionWidth);
  height += captionHeight;

  // The window only grows: a shorter message keeps the size it has.
  if (Width() < width || Height() < height || borderChanged) {
    SetBounds(Left(), Top(), width, height);
    // Centring reads Width() and Height(), so it must follow the resize.
    CentreOverForm();
    // With no caption, a 230 by 46 window gives the text panel a 4-pixel border: 222 by 38 at (4,
    // 4). In a dialog the panel starts at 0, and the caption and frame are taken off the outer
    // size.
    textPanel_->SetBounds(dialog ? 0 : dx, dialog ? 0 : dy, Width() - 2 * dx,
                          Height() - captionHeight - 2 * dy);
    Show();
  }

  textPanel_->SetCaption(message_);
  textPanel_->Repaint();
  // Lets the window paint while the caller is busy. Other waiting messages are handled too, so
  // event handlers can run before ShowText returns.
  if (vcl::Application) vcl::Application->ProcessMessages();
}

void TVrMsg::CentreOverForm() {
  // The form that was active at construction may have been closed and destroyed since.
  vcl::TForm* form = nullptr;
  // Only addresses are compared, so a destroyed form is not touched; the pointer is used only once
  // it is found in the screen's list.
  for (int i = 0; i < vcl::Screen.FormCount(); ++i)
    if (vcl::Screen.Forms(i) == centreForm_ && centreForm_ != this) form = centreForm_;
  int left, top;
  if (form) {
    // A form at 100 that is 800 wide puts a 230-wide window at 100 + 570 / 2 = 385.
    left = form->Left() + (form->Width() - Width()) / 2;
    top = form->Top() + (form->Height() - Height()) / 2;
  } else {
    left = (vcl::Screen.Width() - Width()) / 2;
    top = (vcl::Screen.Height() - Height()) / 2;
  }
  SetBounds(left, top, Width(), Height());
}

TVrProgress100::TVrProgress100(vcl::TComponent* owner) : TVrProgress100(owner, "Progress") {}

TVrProgress100::TVrProgress100(vcl::TComponent* owner, std::string_view caption) : TVrMsg(owner) {
  // The caption must be set before ShowText, which chooses the dialog border from it.
  SetCaption(std::string(caption));
  bar_.assign(MarkCount, '|');
  ShowText(bar_);
}

void TVrProgress100::Step() {
  // Step 100 leaves the bar empty and step 101 fills it again, so a run of exactly 100 steps ends
  // on an empty bar.
  if (!bar_.empty()) {
    bar_.erase(0, 1);
  } else {
    bar_.assign(MarkCount, '|');
  }
  ShowText(bar_);
}

}  // namespace vorel
