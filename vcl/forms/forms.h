#pragma once
// Top-level windows (TForm), the screen (TScreen) and the system's window metrics.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/forms/controls.h"
#include "vcl/forms/graphics.h"

namespace vcl {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;  // a set of TBorderIcon bits
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject& sender, TCloseAction& action)>;

class TForm : public TWinControl {
 public:
  // A new empty form, without a description (the class library's CreateNew).
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // Width and Height are the outer size; the client is that less the frame and caption.
  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons);
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  // Applied when the form is shown: centred on the screen or over the main form.
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  void SetVisible(bool visible) override;
  // A file name the window's title shows after the caption. It keeps the file system's bytes
  // (UTF-8), which the ANSI page of the caption may not hold; empty: none.
  const std::string& TitleFileName() const { return titleFileName_; }
  void SetTitleFileName(const std::string& fileName);

  // Stored with the description; fonts are already in 96-pixels-per-inch units, so they only
  // document what the form was designed with.
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int value) { textHeight_ = value; }

  // Measures text; its font follows the form's font.
  TCanvas& Canvas() { return canvas_; }

  bool Active() const;
  // Hides the form after OnClose agrees; closing the main form ends the application.
  void Close();

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate;
  TCloseEvent OnClose;

  // Used by the description reader: the form's published fields and methods by name.
  bool AssignPublishedField(std::string_view name, TComponent* component);
  const TNotifyEvent* FindPublishedMethod(std::string_view name) const;
  // The published method of that name when it has the event's signature; nullptr otherwise.
  template <class Event>
  const Event* FindPublishedMethodOf(std::string_view name) const {
    const std::any* method = FindPublishedAny(name);
    return method ? std::any_cast<Event>(method) : nullptr;
  }

 protected:
  // Creates the components of a description (text form format) with this form as owner and
  // root, sets their properties, then runs every Loaded step and OnCreate.
  void LoadDescription(std::string_view description);

  // A field set to the component of that name when the description creates it.
  template <class T>
  void PublishField(std::string name, T*& field) {
    publishedFields_.push_back({std::move(name), [&field](TComponent* component) {
                                  field = dynamic_cast<T*>(component);
                                  return field != nullptr || component == nullptr;
                                }});
  }
  // A method that event properties of the description may name.
  void PublishMethod(std::string name, TNotifyEvent method);
  // A method for events of another signature (an event type such as TDataSetErrorEvent).
  template <class Event>
  void PublishEventMethod(std::string name, Event method) {
    publishedMethods_.push_back({std::move(name), std::any(std::move(method))});
  }

  void FontChanged() override;
  void CaptionChanged() override;
  void ApplyBounds() override;

 private:
  friend class FormWidget;
  void ApplyWindowFlags();
  void PlaceByPosition();
  int FrameWidth() const;
  int CaptionHeight() const;
  void WidgetShown();
  void WidgetHidden();
  void WidgetActivated();
  void WidgetMovedOrResized();
  // A close request of the window system (the close box); true when the window may close.
  bool CloseRequested();
  const std::any* FindPublishedAny(std::string_view name) const;

  struct PublishedField {
    std::string name;
    std::function<bool(TComponent*)> assign;
  };
  struct PublishedMethod {
    std::string name;
    std::any method;  // a std::function of the event's signature
  };

  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  TPosition position_ = TPosition::poDesigned;
  int pixelsPerInch_ = ScreenPixelsPerInch;
  int textHeight_ = 13;
  TCanvas canvas_;
  bool applyingBounds_ = false;
  std::string titleFileName_;
  std::vector<PublishedField> publishedFields_;
  std::vector<PublishedMethod> publishedMethods_;
};

class TScreen {
 public:
  int Width() const;
  int Height() const;
  int PixelsPerInch() const { return ScreenPixelsPerInch; }
  // The form that was activated last (none once it is destroyed).
  TForm* ActiveForm() const { return activeForm_; }
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TForm* Forms(int index) const { return forms_.at(static_cast<size_t>(index)); }

 private:
  friend class TForm;
  std::vector<TForm*> forms_;
  TForm* activeForm_ = nullptr;
};

inline TScreen Screen;

// Window metrics, numbered as Windows numbers them.
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
              SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
              SM_CYDLGFRAME = 8, SM_CXFRAME = 32, SM_CYFRAME = 33;
int GetSystemMetrics(int index);

}  // namespace vcl
