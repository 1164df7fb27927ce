#pragma once
// Visual controls over Qt widgets. A TControl owns one QWidget; a TWinControl is a control that
// holds other controls (its children), aligns them and keeps their tab order. Bounds, caption,
// font and colour are kept here as the class library sees them and pushed to the widget.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/core/component.h"
#include "vcl/db/dbtypes.h"  // TAlignment, shared with the fields
#include "vcl/forms/graphics.h"

class QWidget;

namespace vcl {

class TWinControl;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
 public:
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  virtual void SetBounds(int left, int top, int width, int height);
  // The inside of the control, where children are placed.
  virtual int ClientWidth() const { return width_; }
  virtual int ClientHeight() const { return height_; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font) { font_.Assign(font); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool parentColor);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  // Paints the control now, without waiting for the event loop.
  void Repaint();
  void Invalidate();

  // The Qt widget behind the control (for tests and for this layer).
  QWidget* Widget() const;

 protected:
  // widget: a fresh widget this control now owns.
  TControl(TComponent* owner, QWidget* widget);

  virtual void CaptionChanged() {}
  virtual void FontChanged();
  virtual void ColorChanged();
  // Bounds as the widget reports them after the window system or a layout moved it.
  void BoundsFromWidget(int left, int top, int width, int height);
  // For windows, which start hidden (other controls start visible): no widget call.
  void StartHidden() { visible_ = false; }
  // Moves and sizes the widget to the stored bounds.
  virtual void ApplyBounds();
  void ApplyVisibility();
  void ParentFontChanged(const TFont& font);
  void ParentColorChanged(TColor color);

 private:
  friend class TWinControl;

  struct WidgetRef;
  WidgetRef* widget_;  // guarded pointer: Qt may delete the widget with its parent's widget
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  TFont font_;
  bool parentFont_ = true;
  bool ownFontChange_ = false;
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  TAlign align_ = TAlign::alNone;
};

class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }

  // Position among the parent's windowed controls; -1 without a parent. Set while loading, the
  // position is taken once the whole description is read, so stored orders may come in any order.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop);
  bool Focused() const;
  void SetFocus();

  // Places the aligned children: top, bottom, left, right, then client, as the class library does.
  void AlignControls();

 protected:
  TWinControl(TComponent* owner, QWidget* widget);
  // Shrinks the client rectangle to the part children are aligned in (inside borders).
  virtual void AdjustClientRect(int& left, int& top, int& right, int& bottom) const;
  void FontChanged() override;
  void ColorChanged() override;
  void Loaded() override;

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // Re-links Qt's focus chain in our tab order.
  void ApplyTabOrder();

  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabList_;
  int storedTabOrder_ = -1;  // set while loading, taken in the parent's Loaded
  bool tabStop_ = false;
  bool aligning_ = false;
};

}  // namespace vcl
