#include "vcl/forms/stdctrls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "vcl/forms/qt_internal.h"

namespace vcl {

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton) {
  auto* button = static_cast<QPushButton*>(Widget());
  // In a dialog, Qt would otherwise let a focused button take the Enter key; only SetDefault
  // should decide that.
  button->setAutoDefault(false);
  // Goes through the virtual Click, so an override also receives the user's clicks.
  QObject::connect(button, &QPushButton::clicked, [this] { CallHandler([this] { Click(); }); });
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::Click() {
  if (OnClick) OnClick(*this);
}

void TButton::SetDefault(bool value) {
  // Stored even without a widget, so Default() still reports the last value set.
  default_ = value;
  if (auto* button = static_cast<QPushButton*>(Widget())) button->setDefault(value);
}

void TButton::CaptionChanged() {
  if (auto* button = static_cast<QPushButton*>(Widget())) button->setText(ToQString(Caption()));
}

// ---- TEdit ------------------------------------------------------------------------------------

TEdit::TEdit(TComponent* owner) : TWinControl(owner, new QLineEdit) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  QObject::connect(edit, &QLineEdit::textChanged, [this] {
    CallHandler([this] {
      if (OnChange) OnChange(*this);
    });
  });
  QObject::connect(edit, &QLineEdit::returnPressed, [this] {
    CallHandler([this] {
      if (OnReturn) OnReturn(*this);
    });
  });
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
}

std::string TEdit::Text() const {
  const auto* edit = static_cast<const QLineEdit*>(Widget());
  return edit ? TypedText(edit->text()) : std::string();
}

void TEdit::SetText(const std::string& text) {
  // Signals stay on, so OnChange runs before this returns, but only if the text differs from the
  // old one.
  if (auto* edit = static_cast<QLineEdit*>(Widget())) edit->setText(ToQString(text));
}

// ---- TMemo ------------------------------------------------------------------------------------

namespace {

// Qt separates lines with LF; the memo's text separates them with its line break.
std::string WithLineBreak(const std::string& text, const std::string& lineBreak) {
  std::string out;
  for (const char c : text) {
    if (c == '\n')
      out += lineBreak;
    else
      out += c;
  }
  return out;
}

// Every form of line break becomes Qt's LF: CR LF, a bare LF and a lone CR.
std::string WithLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

}  // namespace

TMemo::TMemo(TComponent* owner) : TWinControl(owner, new QPlainTextEdit) {
  auto* editor = static_cast<QPlainTextEdit*>(Widget());
  QObject::connect(editor, &QPlainTextEdit::textChanged, [this] {
    // Set before the handler runs, so OnChange already sees Modified() as true.
    modified_ = true;
    CallHandler([this] {
      if (OnChange) OnChange(*this);
    });
  });
  SetBounds(0, 0, 185, 89);
  SetTabStop(true);
}

std::string TMemo::Text() const {
  const auto* editor = static_cast<const QPlainTextEdit*>(Widget());
  return editor ? WithLineBreak(TypedText(editor->toPlainText()), lineBreak_) : std::string();
}

void TMemo::SetText(const std::string& text) {
  auto* editor = static_cast<QPlainTextEdit*>(Widget());
  if (!editor) return;
  {
    const QSignalBlocker quiet(editor);  // no OnChange for the program's own text
    editor->setPlainText(ToQString(WithLf(text)));
  }
  modified_ = false;
}

std::vector<std::string> TMemo::Lines() const {
  std::vector<std::string> lines;
  const auto* editor = static_cast<const QPlainTextEdit*>(Widget());
  const std::string text = editor ? TypedText(editor->toPlainText()) : std::string();
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// ---- TComboBox --------------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner, new QComboBox) {
  auto* box = static_cast<QComboBox*>(Widget());
  QObject::connect(box, &QComboBox::currentIndexChanged, [this] {
    CallHandler([this] {
      if (OnChange) OnChange(*this);
    });
  });
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  auto* box = static_cast<QComboBox*>(Widget());
  if (!box) return;
  const QSignalBlocker quiet(box);  // no OnChange for the program's own items
  box->clear();
  // Qt selects the first item added to an empty box, so ItemIndex() is 0 after a non-empty list
  // and -1 after an empty one.
  for (const std::string& item : items) box->addItem(ToQString(item));
}

int TComboBox::ItemCount() const {
  const auto* box = static_cast<const QComboBox*>(Widget());
  return box ? box->count() : 0;
}

std::string TComboBox::Item(int index) const {
  const auto* box = static_cast<const QComboBox*>(Widget());
  // Qt returns an empty string for an index out of range.
  return box ? FromQString(box->itemText(index)) : std::string();
}

int TComboBox::ItemIndex() const {
  const auto* box = static_cast<const QComboBox*>(Widget());
  return box ? box->currentIndex() : -1;
}

void TComboBox::SetItemIndex(int index) {
  auto* box = static_cast<QComboBox*>(Widget());
  if (!box) return;
  const QSignalBlocker quiet(box);
  // Passing -1 clears the choice.
  box->setCurrentIndex(index);
}

}  // namespace vcl
