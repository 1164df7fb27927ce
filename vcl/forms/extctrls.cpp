/*
 * Paints a panel's border, bevels and caption and keeps the room left for child controls in step
 * with them. The widget reads the panel's fields on each paint, so a setter stores its value and
 * asks for a repaint; those that alter the frame also realign the children through FrameChanged.
 * The painting code and FrameWidth work out the same thickness separately, so a change to one has
 * to be made in the other.
 */
#include "vcl/forms/extctrls.h"

#include <QPainter>
#include <QWidget>

#include "vcl/forms/qt_internal.h"

namespace vcl {

namespace {

// A bevel of the given width: raised has its light edge top-left, lowered bottom-right.
void DrawBevel(QPainter& painter, QRect& rect, TBevelCut cut, int width, const QPalette& palette) {
  // bvNone takes no room at all, while bvSpace paints nothing but still shrinks rect below, just
  // as FrameWidth counts it.
  if (cut == TBevelCut::bvNone) return;
  if (cut != TBevelCut::bvSpace) {
    const QColor light = palette.color(QPalette::Light), dark = palette.color(QPalette::Dark);
    const QColor topLeft = cut == TBevelCut::bvRaised ? light : dark;
    const QColor bottomRight = cut == TBevelCut::bvRaised ? dark : light;
    for (int i = 0; i < width; ++i) {
      const QRect edge = rect.adjusted(i, i, -i, -i);
      painter.setPen(topLeft);
      painter.drawLine(edge.topLeft(), edge.topRight());
      painter.drawLine(edge.topLeft(), edge.bottomLeft());
      painter.setPen(bottomRight);
      painter.drawLine(edge.bottomLeft(), edge.bottomRight());
      painter.drawLine(edge.topRight(), edge.bottomRight());
    }
  }
  rect.adjust(width, width, -width, -width);
}

}  // namespace

class PanelWidget : public QWidget {
 public:
  // Runs while TPanel's base is being built, before the panel's own fields are initialised, so the
  // pointer may only be stored here, not read through.
  explicit PanelWidget(TPanel* panel) : panel_(panel) { setAutoFillBackground(true); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QRect rect(0, 0, width(), height());
    if (panel_->borderStyle_ == TBorderStyle::bsSingle) {
      painter.setPen(palette().color(QPalette::WindowText));
      // With a one pixel pen drawRect covers one pixel more than the given width and height; the
      // -1 keeps the right and bottom lines inside the widget.
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
      rect.adjust(1, 1, -1, -1);
    }
    DrawBevel(painter, rect, panel_->bevelOuter_, panel_->bevelWidth_, palette());
    rect.adjust(panel_->borderWidth_, panel_->borderWidth_, -panel_->borderWidth_,
                -panel_->borderWidth_);
    DrawBevel(painter, rect, panel_->bevelInner_, panel_->bevelWidth_, palette());
    if (panel_->Caption().empty()) return;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    switch (panel_->alignment_) {
      case taLeftJustify:
        flags |= Qt::AlignLeft;
        break;
      case taRightJustify:
        flags |= Qt::AlignRight;
        break;
      case taCenter:
        flags |= Qt::AlignHCenter;
        break;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect, flags, ToQString(panel_->Caption()));
  }

 private:
  TPanel* panel_;
};

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new PanelWidget(this)) {
  SetBounds(0, 0, 185, 41);
  ColorChanged();
}

// With bsSingle, two bevels of width 2 and a border width of 3 this gives 3 + 1 + 2 + 2 = 8; a
// panel with its default settings gives 1.
int TPanel::FrameWidth() const {
  int width = borderWidth_;
  if (borderStyle_ == TBorderStyle::bsSingle) width += 1;
  if (bevelOuter_ != TBevelCut::bvNone) width += bevelWidth_;
  if (bevelInner_ != TBevelCut::bvNone) width += bevelWidth_;
  return width;
}

void TPanel::AdjustClientRect(int& left, int& top, int& right, int& bottom) const {
  const int frame = FrameWidth();
  left += frame;
  top += frame;
  right -= frame;
  bottom -= frame;
}

void TPanel::FrameChanged() {
  AlignControls();
  Invalidate();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
  bevelInner_ = bevel;
  FrameChanged();
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevelOuter_ = bevel;
  FrameChanged();
}

void TPanel::SetBevelWidth(int width) {
  bevelWidth_ = width < 1 ? 1 : width;
  FrameChanged();
}

void TPanel::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  FrameChanged();
}

void TPanel::SetBorderWidth(int width) {
  borderWidth_ = width < 0 ? 0 : width;
  FrameChanged();
}

// The caption's alignment has no part in the frame width, so the children stay where they are and
// a repaint is enough.
void TPanel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

}  // namespace vcl
