#pragma once
// Unit vrmsg: two small windows shown while the system works without waiting for the user.
// TVrMsg is a borderless stay-on-top note with one line of text; TVrProgress100 is a TVrMsg with
// a caption and a bar of 100 marks that loses one mark per step.
#include <string>
#include <string_view>

#include "vcl/forms/extctrls.h"
#include "vcl/forms/forms.h"

namespace vorel {

class TVrMsg : public vcl::TForm {
 public:
  // Margin added to the measured width and height of the text.
  static constexpr int Margin = 30;

  explicit TVrMsg(vcl::TComponent* owner);
  ~TVrMsg() override;

  // Shows the current message again (the window size only grows).
  void ShowText();
  // Makes text the message and shows it.
  void ShowText(std::string_view text);

  const std::string& Message() const { return message_; }
  vcl::TPanel* FramePanel() const { return framePanel_; }
  vcl::TPanel* TextPanel() const { return textPanel_; }
  vcl::TForm* CentreForm() const { return centreForm_; }

 private:
  void CentreOverForm();

  vcl::TPanel* framePanel_ = nullptr;
  vcl::TPanel* textPanel_ = nullptr;
  std::string message_;
  vcl::TForm* centreForm_ = nullptr;
};

class TVrProgress100 : public TVrMsg {
 public:
  static constexpr size_t MarkCount = 100;

  // With the caption "Progress".
  explicit TVrProgress100(vcl::TComponent* owner);
  TVrProgress100(vcl::TComponent* owner, std::string_view caption);

  // Removes one mark; after the last one the bar is full again.
  void Step();
  const std::string& Bar() const { return bar_; }

 private:
  std::string bar_;
};

}  // namespace vorel
