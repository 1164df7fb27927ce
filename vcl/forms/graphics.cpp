#include "vcl/forms/graphics.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/codepage.h"
#include "vcl/core/sysutils.h"
#include "vcl/forms/qt_internal.h"

namespace vcl {

namespace {

// Searches from the front and returns the first name that SameText accepts; the tables are small
// enough for that.
template <class T, size_t N>
std::optional<T> LookUp(const std::array<std::pair<const char*, T>, N>& table,
                        std::string_view name) {
  for (const auto& [ident, value] : table)
    if (SameText(ident, name)) return value;
  return std::nullopt;
}

// The size must match the number of entries. Too large a number would still compile, but leave
// null names at the end for LookUp to compare.
constexpr std::array<std::pair<const char*, TColor>, 43> ColorNames{{
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
}};

constexpr std::array<std::pair<const char*, uint8_t>, 6> CharsetNames{{
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"SYMBOL_CHARSET", SYMBOL_CHARSET},
    {"OEM_CHARSET", OEM_CHARSET},
    {"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
    {"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
}};

// Each name stands for a single bit; a caller reading a set of styles has to combine the results.
constexpr std::array<std::pair<const char*, TFontStyle>, 4> FontStyleNames{{
    {"fsBold", fsBold},
    {"fsItalic", fsItalic},
    {"fsUnderline", fsUnderline},
    {"fsStrikeOut", fsStrikeOut},
}};

// MulDiv as the class library rounds it: half away from zero.
int MulDiv(int number, int numerator, int denominator) {
  // The product is formed in double, so it cannot overflow an int. Height -10 gives -10 * 72 / 96
  // = -7.5, which rounds to -8.
  return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

// A system colour's role in the application's palette.
QColor SystemQColor(int index) {
  // Read on each call, so a changed palette shows in the next conversion.
  const QPalette palette = QApplication::palette();
  switch (index) {
    case 5:
      return palette.color(QPalette::Base);  // clWindow
    case 7:                                  // clMenuText
    case 8:
      return palette.color(QPalette::Text);  // clWindowText
    case 9:                                  // clCaptionText
    case 14:
      return palette.color(QPalette::HighlightedText);  // clHighlightText
    case 2:                                             // clActiveCaption
    case 13:
      return palette.color(QPalette::Highlight);  // clHighlight
    case 0:                                       // clScrollBar
    case 4:                                       // clMenu
    case 15:
      return palette.color(QPalette::Button);  // clBtnFace
    case 16:
      return palette.color(QPalette::Dark);  // clBtnShadow
    case 17:                                 // clGrayText
    case 19:
      // Taken from the disabled group, because the normal text role would not look greyed.
      return palette.color(QPalette::Disabled, QPalette::Text);  // clInactiveCaptionText
    case 18:
      return palette.color(QPalette::ButtonText);  // clBtnText
    case 20:
      return palette.color(QPalette::Light);  // clBtnHighlight
    case 21:                                  // cl3DDkShadow
    case 6:
      return palette.color(QPalette::Shadow);  // clWindowFrame
    case 22:
      return palette.color(QPalette::Midlight);  // cl3DLight
    case 23:
      return palette.color(QPalette::ToolTipText);  // clInfoText
    case 24:
      return palette.color(QPalette::ToolTipBase);  // clInfoBk
    default:
      // Serves clBackground, clInactiveCaption, both border colours and clAppWorkSpace, as well as
      // any index above 24.
      return palette.color(QPalette::Window);
  }
}

}  // namespace

std::optional<TColor> IdentToColor(std::string_view name) {
  return LookUp(ColorNames, name);
}
std::optional<uint8_t> IdentToCharset(std::string_view name) {
  return LookUp(CharsetNames, name);
}
std::optional<TFontStyle> IdentToFontStyle(std::string_view name) {
  return LookUp(FontStyleNames, name);
}

// Leaves OnChange alone, so a copy never calls the handler of its source's owner. A new font
// property has to be added here and in operator==.
void TFont::CopyValues(const TFont& other) {
  name_ = other.name_;
  height_ = other.height_;
  color_ = other.color_;
  style_ = other.style_;
  charset_ = other.charset_;
  pitch_ = other.pitch_;
}

// Reports a change even if all values were equal, unlike the setters; only assignment to itself is
// silent.
void TFont::Assign(const TFont& other) {
  if (this == &other) return;
  CopyValues(other);
  Changed();
}

void TFont::SetName(std::string name) {
  // Compares exactly, while operator== uses SameText, so a new spelling is reported even where the
  // two fonts count as equal.
  if (name == name_) return;
  name_ = std::move(name);
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

// The sign is turned because character heights are negative: -11 gives 8 points. A positive cell
// height yields a negative size (16 gives -12), so callers check the sign of Height first.
int TFont::Size() const {
  return -MulDiv(height_, 72, ScreenPixelsPerInch);
}

// Points become a negative height: 8 * 96 / 72 = 10.67 is stored as -11. Rounding loses detail, so
// Height -10 also reads as 8 points, but setting that size makes it -11.
void TFont::SetSize(int points) {
  SetHeight(-MulDiv(points, ScreenPixelsPerInch, 72));
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetCharset(uint8_t charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

bool TFont::operator==(const TFont& other) const {
  return SameText(name_, other.name_) && height_ == other.height_ && color_ == other.color_ &&
         style_ == other.style_ && charset_ == other.charset_ && pitch_ == other.pitch_;
}

// Asks Qt for the system fonts on each call and caches nothing. The family comes back as ANSI,
// like other class library texts, and ToQFont converts it again.
std::string ResolveFontFamily(std::string_view name) {
  if (SameText(name, "MS Sans Serif") || SameText(name, "MS Shell Dlg") ||
      SameText(name, "MS Shell Dlg 2"))
    return FromQString(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  if (SameText(name, "System"))
    return FromQString(QFontDatabase::systemFont(QFontDatabase::TitleFont).family());
  return std::string(name);
}

// Height 0 also gives 0; ToQFont then sets no size and Qt's default remains.
int FontPointSize(const TFont& font) {
  return font.Height() < 0 ? font.Size() : 0;
}

// The advance width, meaning where following text would start, not the extent of the drawn pixels.
int TCanvas::TextWidth(std::string_view text) const {
  return QFontMetrics(ToQFont(font_)).horizontalAdvance(ToQString(text));
}

// Depends on the font alone, so an empty text has a full line's height and line breaks add
// nothing.
int TCanvas::TextHeight(std::string_view) const {
  return QFontMetrics(ToQFont(font_)).height();
}

// Goes through UTF-8, the form the code page helper returns. The length is passed along, so a zero
// byte in the result does not end the text early.
QString ToQString(std::string_view ansi) {
  const std::string utf8 = vorel::platform::AnsiToUtf8(ansi);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text) {
  return vorel::platform::Utf8ToAnsi(text.toUtf8().toStdString());
}

QString FileNameToQString(std::string_view fileName) {
  return QFile::decodeName(QByteArray(fileName.data(), static_cast<qsizetype>(fileName.size())));
}

std::string FileNameFromQString(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

namespace {

// "U+20AC": the way a character is named where the page cannot show it.
std::string CodePointName(char32_t c) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(c), 16).ptr;
  std::string hex(digits, end);
  for (char& d : hex) d = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
  return "U+" + std::string(hex.size() < 4 ? 4 - hex.size() : 0, '0') + hex;
}

}  // namespace

std::string TypedText(const QString& text) {
  std::string ansi = FromQString(text);
  // Utf8ToAnsi writes "?" for a character the page has no byte for: find the first one.
  if (std::count(ansi.begin(), ansi.end(), '?') == text.count(QLatin1Char('?'))) return ansi;
  int position = 0;
  for (const char32_t c : text.toUcs4()) {
    ++position;
    if (c == U'?') continue;
    const QString one = QString::fromUcs4(&c, 1);
    if (FromQString(one) != "?") continue;
    throw EConvertError("The character " + CodePointName(c) + " (character " +
                        std::to_string(position) + " of the text) is not in code page " +
                        std::to_string(vorel::platform::AnsiCodePage()) + ": it cannot be stored");
  }
  return ansi;
}

QColor ToQColor(TColor color) {
  const uint32_t value = static_cast<uint32_t>(color);
  // The top bit marks a system colour and the low byte is its index: clWindow, 0x80000005, becomes
  // index 5. Otherwise red is the lowest byte, so clMaroon, 0x000080, becomes QColor(128, 0, 0).
  // clNone and clDefault get no special treatment: their lower 24 bits read as white and black.
  if (value & 0x80000000u) return SystemQColor(static_cast<int>(value & 0xFF));
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// Colour and charset are not carried over; code that draws has to take the colour from the TFont.
QFont ToQFont(const TFont& font) {
  QFont result(ToQString(ResolveFontFamily(font.Name())));
  if (SameText(font.Name(), "System")) result.setBold(true);
  if (font.Height() < 0) {
    // Never 0 here: even Height -1 is 0.75 points, rounded to 1.
    result.setPointSize(font.Size());
  } else if (font.Height() > 0) {
    result.setPixelSize(font.Height());
  }
  // Only ever switched on, as assigning the bit would undo the bold set above for "System". The
  // other styles have no such preset and are assigned directly.
  if (font.Style() & fsBold) result.setBold(true);
  result.setItalic(font.Style() & fsItalic);
  result.setUnderline(font.Style() & fsUnderline);
  result.setStrikeOut(font.Style() & fsStrikeOut);
  if (font.Pitch() == TFontPitch::fpFixed) result.setFixedPitch(true);
  return result;
}

}  // namespace vcl
