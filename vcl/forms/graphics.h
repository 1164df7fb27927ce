#pragma once
// Colours, fonts and a canvas that measures text, in the class library's terms. Colours are
// 0x00BBGGRR values or system colours (0x80000000 | index); fonts are given by face name and
// height in pixels (negative: character height without internal leading, at 96 pixels per inch).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vcl {

using TColor = int32_t;

constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | index);
}

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1),
                 clActiveCaption = SystemColor(2), clInactiveCaption = SystemColor(3),
                 clMenu = SystemColor(4), clWindow = SystemColor(5), clWindowFrame = SystemColor(6),
                 clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                 clCaptionText = SystemColor(9), clActiveBorder = SystemColor(10),
                 clInactiveBorder = SystemColor(11), clAppWorkSpace = SystemColor(12),
                 clHighlight = SystemColor(13), clHighlightText = SystemColor(14),
                 clBtnFace = SystemColor(15), clBtnShadow = SystemColor(16),
                 clGrayText = SystemColor(17), clBtnText = SystemColor(18),
                 clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                 cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22),
                 clInfoText = SystemColor(23), clInfoBk = SystemColor(24);

// "clYellow" -> clYellow; nullopt for an unknown name.
std::optional<TColor> IdentToColor(std::string_view name);

// Character sets, numbered as Windows numbers them.
constexpr uint8_t ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255,
                  RUSSIAN_CHARSET = 204, EASTEUROPE_CHARSET = 238;
std::optional<uint8_t> IdentToCharset(std::string_view name);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // a set of TFontStyle bits
std::optional<TFontStyle> IdentToFontStyle(std::string_view name);

enum class TFontPitch { fpDefault, fpVariable, fpFixed };

// The logical resolution the class library's pixel heights refer to.
constexpr int ScreenPixelsPerInch = 96;

class TFont {
 public:
  TFont() = default;
  TFont(const TFont& other) { CopyValues(other); }
  TFont& operator=(const TFont& other) {
    Assign(other);
    return *this;
  }

  // Copies the values (not the change handler) and reports one change.
  void Assign(const TFont& other);

  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  // Pixels; negative values are the character height without internal leading.
  int Height() const { return height_; }
  void SetHeight(int height);
  // Points at ScreenPixelsPerInch: -MulDiv(Height, 72, 96), rounded.
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  uint8_t Charset() const { return charset_; }
  void SetCharset(uint8_t charset);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);

  bool operator==(const TFont& other) const;

  // Called after every change; the control owning the font refreshes its widget.
  std::function<void()> OnChange;

 private:
  void CopyValues(const TFont& other);
  void Changed() {
    if (OnChange) OnChange();
  }

  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
  uint8_t charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = TFontPitch::fpDefault;
};

// The face a font name stands for on this system: "MS Sans Serif" (which does not exist here)
// is the system's default sans-serif face, "System" the face of window captions; any other name
// is itself.
std::string ResolveFontFamily(std::string_view name);
// The point size Qt is given for a font (Height -11 is 8 points); 0 when the height is positive
// (a cell height, given to Qt as a pixel size).
int FontPointSize(const TFont& font);

// Measures text in a font. Needs a running application (a QApplication).
class TCanvas {
 public:
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }

  int TextWidth(std::string_view text) const;
  int TextHeight(std::string_view text) const;

 private:
  TFont font_;
};

}  // namespace vcl
