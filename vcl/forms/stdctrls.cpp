#include "vcl/forms/stdctrls.h"

#include <QPushButton>

#include "vcl/forms/qt_internal.h"

namespace vcl {

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton) {
  auto* button = static_cast<QPushButton*>(Widget());
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, [this] { CallHandler([this] { Click(); }); });
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::Click() {
  if (OnClick) OnClick(*this);
}

void TButton::SetDefault(bool value) {
  default_ = value;
  if (auto* button = static_cast<QPushButton*>(Widget())) button->setDefault(value);
}

void TButton::CaptionChanged() {
  if (auto* button = static_cast<QPushButton*>(Widget())) button->setText(ToQString(Caption()));
}

}  // namespace vcl
