#include "vcl/forms/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "vcl/core/sysutils.h"
#include "vcl/forms/application.h"
#include "vcl/forms/form_reader.h"
#include "vcl/forms/qt_internal.h"

namespace vcl {

// The top-level window of a TForm; reports what the window system does to it.
class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : QWidget(nullptr), form_(form) {
    setAttribute(Qt::WA_QuitOnClose, false);  // the application decides when it ends
  }
  // The form is going: events that still arrive have no one to go to.
  void Detach() { form_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Refused whatever the form decides: Close hides the form itself, so Qt must not do it as
    // well.
    event->ignore();
    if (form_) CallHandler([this] { form_->CloseRequested(); });
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window; only a
    // show made by the program counts for OnShow.
    if (form_ && !event->spontaneous()) CallHandler([this] { form_->WidgetShown(); });
  }
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    if (form_ && !event->spontaneous()) CallHandler([this] { form_->WidgetHidden(); });
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    if (form_) form_->WidgetMovedOrResized();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (form_) form_->WidgetMovedOrResized();
  }
  bool event(QEvent* event) override {
    if (form_ && event->type() == QEvent::WindowActivate)
      CallHandler([this] { form_->WidgetActivated(); });
    return QWidget::event(event);
  }

 private:
  TForm* form_;
};

// The base class gets its widget before the members of TForm exist, so the FormWidget constructor
// may only store the form pointer.
TForm::TForm(TComponent* owner) : TWinControl(owner, new FormWidget(this)) {
  StartHidden();
  ColorChanged();
  canvas_.Font().Assign(Font());
  ApplyWindowFlags();
  Screen.forms_.push_back(this);
}

// OnDestroy runs first, while the form is still whole and registered. The widget is detached
// before the base class is torn down, so late events cannot call into a half-destroyed form.
TForm::~TForm() {
  if (OnDestroy) CallHandler([this] { OnDestroy(*this); });
  if (auto* widget = static_cast<FormWidget*>(Widget())) widget->Detach();
  std::erase(Screen.forms_, this);
  if (Screen.activeForm_ == this) Screen.activeForm_ = nullptr;
  if (Application) Application->FormDestroyed(this);
}

int TForm::FrameWidth() const {
  return borderStyle_ == TFormBorderStyle::bsNone ? 0 : GetSystemMetrics(SM_CXDLGFRAME);
}

int TForm::CaptionHeight() const {
  return borderStyle_ == TFormBorderStyle::bsNone ? 0 : GetSystemMetrics(SM_CYCAPTION);
}

// Inverse of SetClientWidth and SetClientHeight, cut off at 0. With a frame of 4 and a caption of
// 19, a Height of 200 leaves 200 - 19 - 8 = 173, and SetClientHeight(173) gives 200 again.
int TForm::ClientWidth() const {
  return std::max(Width() - 2 * FrameWidth(), 0);
}

int TForm::ClientHeight() const {
  return std::max(Height() - CaptionHeight() - 2 * FrameWidth(), 0);
}

void TForm::SetClientWidth(int width) {
  SetWidth(width + 2 * FrameWidth());
}

void TForm::SetClientHeight(int height) {
  SetHeight(height + CaptionHeight() + 2 * FrameWidth());
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  // An unchanged style must not reach ApplyWindowFlags, which would hide the window and show it
  // again.
  if (style == borderStyle_) return;
  borderStyle_ = style;
  ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  if (icons == borderIcons_) return;
  borderIcons_ = icons;
  ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
  QWidget* widget = Widget();
  if (!widget) return;
  Qt::WindowFlags flags = Qt::Window;
  if (borderStyle_ == TFormBorderStyle::bsNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    // CustomizeWindowHint switches off Qt's default decorations, so the window asks only for the
    // buttons added below.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // Decides only about the minimize and maximize buttons. A bsSingle form has them although
    // ApplyBounds fixes its size; a bsSizeToolWin form can be resized but lacks them.
    const bool resizable =
        borderStyle_ == TFormBorderStyle::bsSizeable || borderStyle_ == TFormBorderStyle::bsSingle;
    if (borderIcons_ & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (resizable && (borderIcons_ & biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
    if (resizable && (borderIcons_ & biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
    if (borderIcons_ & biHelp) flags |= Qt::WindowContextHelpButtonHint;
    if (borderStyle_ == TFormBorderStyle::bsToolWindow ||
        borderStyle_ == TFormBorderStyle::bsSizeToolWin)
      flags |= Qt::Tool;
  }
  if (formStyle_ == TFormStyle::fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  // Changing the flags hides a window; it comes back as it was.
  widget->setWindowFlags(flags);
  // The border style changes the frame and caption sizes, so the same outer bounds may now mean
  // another client size.
  ApplyBounds();
  ApplyVisibility();
}

void TForm::ApplyBounds() {
  QWidget* widget = Widget();
  if (!widget) return;
  // Resizing or moving a visible widget sends events back at once; the flag keeps
  // WidgetMovedOrResized from taking them for a change by the user.
  applyingBounds_ = true;
  const bool sizeable = borderStyle_ == TFormBorderStyle::bsSizeable ||
                        borderStyle_ == TFormBorderStyle::bsSizeToolWin;
  if (sizeable) {
    // An earlier setFixedSize leaves minimum and maximum equal, which would block resize, so the
    // limits are lifted first.
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->resize(ClientWidth(), ClientHeight());
  } else {
    widget->setFixedSize(ClientWidth(), ClientHeight());
  }
  widget->move(Left(), Top());
  applyingBounds_ = false;
  AlignControls();
}

// Takes over a move or resize made from outside the form, turning the client size back into the
// outer size: a 292 by 173 widget with a frame of 4 and a caption of 19 is 300 by 200. A hidden
// widget is ignored, so its geometry cannot overwrite the stored bounds.
void TForm::WidgetMovedOrResized() {
  QWidget* widget = Widget();
  if (applyingBounds_ || !widget || !widget->isVisible()) return;
  const int width = widget->width() + 2 * FrameWidth();
  const int height = widget->height() + CaptionHeight() + 2 * FrameWidth();
  BoundsFromWidget(widget->x(), widget->y(), width, height);
}

void TForm::SetVisible(bool visible) {
  // Only the step from hidden to visible places the form, so a repeated call does not pull back a
  // window the user has moved. It comes before the base call so that the window appears in its
  // final place.
  if (visible && !Visible()) PlaceByPosition();
  TWinControl::SetVisible(visible);
}

// Where Position asks for it, the form is centred when it is shown.
void TForm::PlaceByPosition() {
  const TForm* over = nullptr;
  switch (position_) {
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
      break;
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter:
      // Both values centre over the main form. The main form itself, or a form shown when there is
      // none, is centred on the screen.
      over = Application ? Application->MainForm() : nullptr;
      if (over == this) over = nullptr;
      break;
    default:
      return;
  }
  if (over) {
    // A 300 wide form over a main form at Left 100 with Width 800 goes to 100 + (800 - 300) / 2 =
    // 350.
    SetBounds(over->Left() + (over->Width() - Width()) / 2,
              over->Top() + (over->Height() - Height()) / 2, Width(), Height());
  } else {
    SetBounds((Screen.Width() - Width()) / 2, (Screen.Height() - Height()) / 2, Width(), Height());
  }
}

void TForm::WidgetShown() {
  if (OnShow) OnShow(*this);
}

void TForm::WidgetHidden() {
  if (OnHide) OnHide(*this);
}

void TForm::WidgetActivated() {
  // Set before the handler runs, so OnActivate already sees Active() as true.
  Screen.activeForm_ = this;
  if (OnActivate) OnActivate(*this);
}

// Stays true when the focus goes to another program: only the activation of another form or the
// destruction of this one changes activeForm_.
bool TForm::Active() const {
  return Screen.activeForm_ == this;
}

void TForm::FontChanged() {
  TWinControl::FontChanged();
  canvas_.Font().Assign(Font());
}

void TForm::CaptionChanged() {
  if (QWidget* widget = Widget())
    widget->setWindowTitle(ToQString(Caption()) + FileNameToQString(titleFileName_));
}

void TForm::SetTitleFileName(const std::string& fileName) {
  titleFileName_ = fileName;
  CaptionChanged();
}

// The answer is read from Visible() after Close, so a form that refused or was minimized reports
// false.
bool TForm::CloseRequested() {
  Close();
  return !Visible();
}

void TForm::Close() {
  // The default when OnClose is unset or leaves the action alone. caNone and caMinimize return
  // early, so they do not end the application even for the main form.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(*this, action);
  if (action == TCloseAction::caNone) return;
  if (action == TCloseAction::caMinimize) {
    if (QWidget* widget = Widget()) widget->showMinimized();
    return;
  }
  Hide();
  if (Application && Application->MainForm() == this) Application->Terminate();
}

// False only when the component does not fit the field's type. A name without a published field is
// no error, since a form need not have a field for each component.
bool TForm::AssignPublishedField(std::string_view name, TComponent* component) {
  for (PublishedField& field : publishedFields_)
    if (SameText(field.name, name)) return field.assign(component);
  return true;
}

void TForm::PublishMethod(std::string name, TNotifyEvent method) {
  PublishEventMethod(std::move(name), std::move(method));
}

const TNotifyEvent* TForm::FindPublishedMethod(std::string_view name) const {
  return FindPublishedMethodOf<TNotifyEvent>(name);
}

// The pointer leads into publishedMethods_, so publishing another method may invalidate it.
const std::any* TForm::FindPublishedAny(std::string_view name) const {
  for (const PublishedMethod& method : publishedMethods_)
    if (SameText(method.name, name)) return &method.method;
  return nullptr;
}

// OnCreate comes last so that it finds the components in place; if reading throws, it does not run
// and the exception reaches the caller.
void TForm::LoadDescription(std::string_view description) {
  ReadFormDescription(*this, description);
  if (OnCreate) OnCreate(*this);
}

int TScreen::Width() const {
  const QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->geometry().width() : 0;
}

int TScreen::Height() const {
  const QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
  return screen ? screen->geometry().height() : 0;
}

int GetSystemMetrics(int index) {
  // Without an application object there is no style to ask, so fixed pixel values serve instead.
  // An unknown index gives 0.
  const QStyle* style = qApp ? QApplication::style() : nullptr;
  switch (index) {
    case SM_CXSCREEN:
      return Screen.Width();
    case SM_CYSCREEN:
      return Screen.Height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    case SM_CYCAPTION:
      return style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME:
      return style ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
    default:
      return 0;
  }
}

}  // namespace vcl
