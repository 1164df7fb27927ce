#pragma once
// Number text of the expression subsystem, independent of the C library's locale: fixed-point
// formatting into a caller's buffer and the leading number of a text.
#include <array>
#include <cstddef>
#include <string_view>

namespace vorel {

// Large enough for every double in fixed notation with up to 255 decimals.
constexpr size_t FixedTextCapacity = 640;

// value in fixed notation with decimals digits after "." (none when 0), minimal width; the
// text lives in buffer. Non-finite values give "inf", "-inf" or "nan".
std::string_view FixedText(double value, int decimals, std::array<char, FixedTextCapacity>& buffer);
// The number at the start of text after leading blanks: sign, digits, one ".", an exponent with
// E; 0 when there is none.
double LeadingNumber(std::string_view text);

}  // namespace vorel
