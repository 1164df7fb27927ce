#pragma once
// Text helpers of the class library's run-time part: message formatting, number text conversions
// that follow the process-wide format settings, and case-insensitive comparison in the ANSI page.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/locale.h"

namespace vcl {

// The process-wide date and number formats: one object, shared with the platform layer and
// rewritten by the engine when it changes its date type.
inline thread_local auto& FormatSettings = vorel::platform::Formats;

// Replaces each "%s" or "%d" of format by the next argument, in order; "%%" gives "%".
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

std::string IntToStr(int64_t value);
// Optional blanks, an optional sign and decimal digits; false for anything else or on overflow.
bool TryStrToInt(std::string_view text, int32_t& value);
// Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view text);

// Shortest general form with 15 significant digits and the decimal separator of the format
// settings ("1.5", "1E20", "1.5E-7").
std::string FloatToStr(double value);
// Fixed form with the given number of decimals and the settings' decimal separator.
std::string FloatToStrFixed(double value, int decimals);
// Blanks around, an optional sign, digits with the settings' decimal separator, an optional
// exponent. False for anything else.
bool TextToFloat(std::string_view text, double& value);
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text);

// Case-insensitive comparison and upper-casing in the ANSI code page.
std::string AnsiUpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// Removes leading and trailing characters with codes 0 to 32.
std::string Trim(std::string_view text);

}  // namespace vcl
