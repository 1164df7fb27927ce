/*
 * Keeps a control's bounds, visibility, font, colour and parent in its own fields and pushes them
 * to a Qt widget, which may already be gone, so the setters test for null first. SetParent moves a
 * control between containers through RemoveControl and InsertControl, which maintain the child
 * list and the tab list. Font and colour changes travel down to children that still follow their
 * parent. Changes of size, visibility or alignment travel up to the parent's AlignControls, which
 * calls SetBounds on the children in turn, with a flag stopping the recursion.
 */
#include "vcl/forms/controls.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "vcl/forms/qt_internal.h"

namespace vcl {

// The QPointer turns null when Qt deletes the widget together with its parent widget, which is how
// Widget() comes to return null.
struct TControl::WidgetRef {
  QPointer<QWidget> widget;
};

namespace {

// Re-aligns a container's children whenever Qt resizes its widget.
class AlignOnResize : public QObject {
 public:
  // The widget is the filter's QObject parent, so Qt deletes the filter along with it.
  explicit AlignOnResize(TWinControl* control) : QObject(control->Widget()), control_(control) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == control_->Widget()) control_->AlignControls();
    // False passes the event on, so the widget still handles its own resize.
    return false;
  }

 private:
  TWinControl* control_;
};

}  // namespace

TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner), widget_(new WidgetRef{widget}) {
  font_.OnChange = [this] {
    // A change from outside detaches the control from its parent's font. ParentFontChanged raises
    // ownFontChange_ so that an inherited font does not count as such a change.
    if (!ownFontChange_) parentFont_ = false;
    FontChanged();
  };
  // Sets the font alone; the text colours reach the palette with the first FontChanged.
  widget->setFont(ToQFont(font_));
}

TControl::~TControl() {
  // The parent's lists hold raw pointers, so the control has to leave them before it goes.
  if (parent_) parent_->RemoveControl(this);
  // Deleting null does nothing, which covers a widget Qt has already deleted. Child widgets die
  // with this one, and their controls' guarded pointers become null.
  delete widget_->widget.data();
  delete widget_;
}

QWidget* TControl::Widget() const {
  return widget_->widget.data();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_ || parent == this) return;
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (QWidget* widget = Widget()) {
    widget->setParent(parent ? parent->Widget() : nullptr);
    // QWidget::setParent hides the widget, so the stored bounds and visibility are pushed again.
    ApplyBounds();
    ApplyVisibility();
  }
  if (!parent) return;
  if (parentFont_) ParentFontChanged(parent->Font());
  if (parentColor_) ParentColorChanged(parent->Color());
  // Comes last, so that the control already has its parent, font and colour when the insertion
  // aligns the container.
  parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes become 0: a width of -5 is stored as 0.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  ApplyBounds();
  // An aligned control cannot keep arbitrary bounds, so the parent lays out again. When the call
  // came from AlignControls itself, its guard makes this a no-op.
  if (align_ != TAlign::alNone && parent_) parent_->AlignControls();
}

// Only stores the values; calling ApplyBounds here would send the widget's own report back to it.
void TControl::BoundsFromWidget(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TControl::ApplyBounds() {
  if (QWidget* widget = Widget()) widget->setGeometry(left_, top_, width_, height_);
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  ApplyVisibility();
  // Hidden children take no space, so the siblings have to be placed again.
  if (align_ != TAlign::alNone && parent_) parent_->AlignControls();
}

void TControl::ApplyVisibility() {
  if (QWidget* widget = Widget()) widget->setVisible(visible_);
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (QWidget* widget = Widget()) widget->setEnabled(enabled);
}

void TControl::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  CaptionChanged();
}

void TControl::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  if (parentFont && parent_) ParentFontChanged(parent_->Font());
}

void TControl::ParentFontChanged(const TFont& font) {
  if (!parentFont_) return;
  // Raised around Assign so that the constructor's OnChange handler leaves parentFont_ set.
  ownFontChange_ = true;
  font_.Assign(font);
  ownFontChange_ = false;
}

void TControl::FontChanged() {
  QWidget* widget = Widget();
  if (!widget) return;
  widget->setFont(ToQFont(font_));
  QPalette palette = widget->palette();
  const QColor text = ToQColor(font_.Color());
  // Labels, entry fields and buttons draw their text with different palette roles, so all three
  // get the colour.
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::ButtonText, text);
  widget->setPalette(palette);
}

void TControl::SetColor(TColor color) {
  // Cleared before the comparison: setting the colour the control already has still detaches it
  // from its parent.
  parentColor_ = false;
  if (color == color_) return;
  color_ = color;
  ColorChanged();
}

void TControl::SetParentColor(bool parentColor) {
  parentColor_ = parentColor;
  if (parentColor && parent_) ParentColorChanged(parent_->Color());
}

void TControl::ParentColorChanged(TColor color) {
  if (!parentColor_ || color == color_) return;
  color_ = color;
  ColorChanged();
}

void TControl::ColorChanged() {
  QWidget* widget = Widget();
  if (!widget) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color_));
  widget->setPalette(palette);
  // Without this a plain child widget does not paint the Window colour set above.
  widget->setAutoFillBackground(true);
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->AlignControls();
}

void TControl::Repaint() {
  if (QWidget* widget = Widget()) widget->repaint();
}

void TControl::Invalidate() {
  if (QWidget* widget = Widget()) widget->update();
}

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {
  widget->installEventFilter(new AlignOnResize(this));
  // Matches the initial tabStop_ of false; SetTabStop changes both together.
  widget->setFocusPolicy(Qt::NoFocus);
}

// Clearing the back pointers keeps a child destroyed later from calling RemoveControl on a
// container that no longer exists.
TWinControl::~TWinControl() {
  // The children stay with their owner; they lose their parent (and, with its widget, their own).
  for (TControl* control : controls_) control->parent_ = nullptr;
  controls_.clear();
  tabList_.clear();
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
    tabList_.push_back(windowed);
    ApplyTabOrder();
  }
  if (control->Align() != TAlign::alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* control) {
  std::erase(controls_, control);
  // Compares addresses instead of casting: when ~TControl calls this, the TWinControl part is
  // already destroyed and a dynamic_cast would give null.
  std::erase_if(tabList_, [control](TWinControl* c) { return c == control; });
  if (control->Align() != TAlign::alNone) AlignControls();
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (ComponentState().Contains(csLoading)) {
    storedTabOrder_ = order;
    return;
  }
  TWinControl* parent = Parent();
  if (!parent) return;
  auto& list = parent->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // Clamped after the erase, so the size counts the other controls only. With three siblings,
  // order 9 becomes 2, the last place.
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
  parent->ApplyTabOrder();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Children keep their place unless their description gave one.
  std::vector<std::pair<int, TWinControl*>> keyed;
  for (size_t i = 0; i < tabList_.size(); ++i) {
    TWinControl* child = tabList_[i];
    // The key is the stored order or else the current index. Children A (stored 2), B (none, index
    // 1) and C (stored 0) get keys 2, 1 and 0 and end as C, B, A. Equal keys keep their present
    // order.
    keyed.emplace_back(child->storedTabOrder_ >= 0 ? child->storedTabOrder_ : static_cast<int>(i),
                       child);
    child->storedTabOrder_ = -1;
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) tabList_[i] = keyed[i].second;
  ApplyTabOrder();
}

void TWinControl::ApplyTabOrder() {
  for (size_t i = 1; i < tabList_.size(); ++i) {
    QWidget* previous = tabList_[i - 1]->Widget();
    QWidget* next = tabList_[i]->Widget();
    if (previous && next) QWidget::setTabOrder(previous, next);
  }
}

void TWinControl::SetTabStop(bool tabStop) {
  tabStop_ = tabStop;
  if (QWidget* widget = Widget()) widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

bool TWinControl::Focused() const {
  QWidget* widget = Widget();
  return widget && widget->hasFocus();
}

void TWinControl::SetFocus() {
  if (QWidget* widget = Widget()) widget->setFocus(Qt::OtherFocusReason);
}

void TWinControl::AdjustClientRect(int&, int&, int&, int&) const {}

// Each aligned child takes a strip off the remaining rectangle. In a 200 by 100 area, a top child
// 20 high gets (0, 0, 200, 20), a left child 50 wide gets (0, 20, 50, 80) and a client child gets
// (50, 20, 150, 80).
void TWinControl::AlignControls() {
  // SetBounds on an aligned child calls back into this method; the flag ends that recursion.
  if (aligning_) return;
  aligning_ = true;
  int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
  AdjustClientRect(left, top, right, bottom);
  const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                          TAlign::alClient};
  for (TAlign align : order) {
    for (TControl* control : controls_) {
      if (control->Align() != align || !control->Visible()) continue;
      const int width = std::max(right - left, 0), height = std::max(bottom - top, 0);
      switch (align) {
        case TAlign::alTop:
          control->SetBounds(left, top, width, control->Height());
          // Height is read again because SetBounds is virtual and may settle on another value.
          top += control->Height();
          break;
        case TAlign::alBottom:
          control->SetBounds(left, bottom - control->Height(), width, control->Height());
          bottom -= control->Height();
          break;
        case TAlign::alLeft:
          control->SetBounds(left, top, control->Width(), height);
          left += control->Width();
          break;
        case TAlign::alRight:
          control->SetBounds(right - control->Width(), top, control->Width(), height);
          right -= control->Width();
          break;
        case TAlign::alClient:
          // The rectangle does not shrink here, so several client children would share the same
          // bounds.
          control->SetBounds(left, top, width, height);
          break;
        case TAlign::alNone:
          break;
      }
    }
  }
  aligning_ = false;
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // Children that have their own font ignore the call.
  for (TControl* control : controls_) control->ParentFontChanged(Font());
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl* control : controls_) control->ParentColorChanged(Color());
}

}  // namespace vcl
