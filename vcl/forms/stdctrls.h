#pragma once
// TButton: a push button with a caption and OnClick.
#include "vcl/forms/controls.h"

namespace vcl {

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);

  // Runs OnClick, as a click of the button does.
  virtual void Click();
  TNotifyEvent OnClick;

  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

 protected:
  void CaptionChanged() override;
  void ColorChanged() override {}  // buttons keep the style's face colour

 private:
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace vcl
