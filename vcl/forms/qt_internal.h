#pragma once
// Conversions at the Qt boundary, shared inside vcl/forms. Texts of the class library are ANSI
// bytes; Qt's are Unicode.
#include <QColor>
#include <QFont>
#include <QString>
#include <string>
#include <string_view>

#include "vcl/core/exception.h"
#include "vcl/forms/graphics.h"

namespace vcl {

QString ToQString(std::string_view ansi);
std::string FromQString(const QString& text);
// File names keep the file system's bytes (UTF-8 here), whatever the ANSI page.
QString FileNameToQString(std::string_view fileName);
std::string FileNameFromQString(const QString& fileName);
// Text the user typed, for storing: a character the ANSI page has no byte for raises
// EConvertError naming it, instead of becoming "?".
std::string TypedText(const QString& text);

// System colours follow the application's palette.
QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);

// Runs an event handler; an exception escaping it goes to the application's exception handler
// (it must not unwind through Qt's event dispatch).
template <class Handler>
void CallHandler(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    HandleCurrentException();
  }
}

}  // namespace vcl
