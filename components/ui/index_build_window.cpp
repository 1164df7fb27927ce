#include "components/ui/index_build_window.h"

#include <algorithm>

#include "vcl/forms/application.h"

namespace vorel {

namespace {
constexpr int Margin = 12;
constexpr int LineHeight = 22;
}  // namespace

TIndexBuildWindow::TIndexBuildWindow(vcl::TComponent* owner, const std::string& caption,
                                     std::vector<std::string> tagNames, uint32_t stepsPerTag)
    : vcl::TForm(owner), tagNames_(std::move(tagNames)), stepsPerTag_(std::max(stepsPerTag, 1u)) {
  SetCaption(caption);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetBorderIcons(0);
  SetFormStyle(vcl::TFormStyle::fsStayOnTop);
  // The bounds hold the dialog frame and caption around the two lines.
  const int frameX = vcl::GetSystemMetrics(vcl::SM_CXDLGFRAME);
  const int frameY = vcl::GetSystemMetrics(vcl::SM_CYDLGFRAME);
  const int width = BarWidth + 2 * Margin + 2 * frameX;
  const int height =
      2 * LineHeight + 4 * Margin + vcl::GetSystemMetrics(vcl::SM_CYCAPTION) + 2 * frameY;
  vcl::TForm* over = vcl::Screen.ActiveForm();
  const int left = over ? over->Left() + (over->Width() - width) / 2 : 100;
  const int top = over ? over->Top() + (over->Height() - height) / 2 : 100;
  SetBounds(left, top, width, height);

  text_ = new vcl::TPanel(this);
  text_->SetParent(this);
  text_->SetBevelOuter(vcl::TBevelCut::bvNone);
  text_->SetAlignment(vcl::taLeftJustify);
  text_->SetBounds(Margin, Margin, BarWidth, LineHeight);
  bar_ = new vcl::TPanel(this);
  bar_->SetParent(this);
  bar_->SetBevelOuter(vcl::TBevelCut::bvLowered);
  bar_->SetBounds(Margin, 2 * Margin + LineHeight, BarWidth, LineHeight);
  filled_ = new vcl::TPanel(bar_);
  filled_->SetParent(bar_);
  filled_->SetBevelOuter(vcl::TBevelCut::bvNone);
  filled_->SetColor(vcl::clHighlight);
  ShowProgress();
  Show();
}

void TIndexBuildWindow::Step() {
  ++steps_;
  ShowProgress();
}

int TIndexBuildWindow::Percent() const {
  const uint64_t total = std::max<uint64_t>(tagNames_.size(), 1) * stepsPerTag_;
  return static_cast<int>(std::min<uint64_t>(steps_ * 100 / total, 100));
}

std::string TIndexBuildWindow::Text() const {
  const std::string percent = std::to_string(Percent()) + "%";
  if (tagNames_.empty()) return percent;
  const size_t tag = std::min<size_t>(steps_ / stepsPerTag_, tagNames_.size() - 1);
  return "Tag " + tagNames_[tag] + " (" + std::to_string(tag + 1) + " of " +
         std::to_string(tagNames_.size()) + "): " + percent;
}

int TIndexBuildWindow::BarFilled() const {
  return (BarWidth - 4) * Percent() / 100;
}

void TIndexBuildWindow::ShowProgress() {
  text_->SetCaption(Text());
  filled_->SetBounds(2, 2, BarFilled(), LineHeight - 4);
  text_->Repaint();
  filled_->Repaint();
  if (vcl::Application) vcl::Application->ProcessMessages();
}

}  // namespace vorel
