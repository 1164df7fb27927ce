#pragma once
// TButton: a push button with a caption and OnClick. TEdit, TMemo and TComboBox: a line of text,
// lines of text, and a choice from a list.
#include <string>
#include <vector>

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

// One line of text the user edits.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);
  // In the ANSI page; a typed character the page lacks raises EConvertError naming it.
  std::string Text() const;
  void SetText(const std::string& text);
  // After every change of the text, by the user or by SetText.
  TNotifyEvent OnChange;
  // When the user presses Return or Enter in the line.
  TNotifyEvent OnReturn;
};

// Lines of text the user edits. Text() separates the lines with LineBreak (CR LF unless set);
// SetText takes CR LF, a bare LF and a lone CR each as one line break.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);
  // In the ANSI page, as TEdit's.
  std::string Text() const;
  void SetText(const std::string& text);
  std::vector<std::string> Lines() const;
  const std::string& LineBreak() const { return lineBreak_; }
  void SetLineBreak(const std::string& lineBreak) { lineBreak_ = lineBreak; }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  TNotifyEvent OnChange;

 private:
  bool modified_ = false;
  std::string lineBreak_ = "\r\n";
};

// A drop-down list to choose one item from; ItemIndex -1 is no choice.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* owner);
  void SetItems(const std::vector<std::string>& items);
  int ItemCount() const;
  std::string Item(int index) const;
  int ItemIndex() const;
  // Chooses an item without running OnChange.
  void SetItemIndex(int index);
  // After the user chose another item.
  TNotifyEvent OnChange;
};

}  // namespace vcl
