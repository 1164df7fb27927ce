// Numeric index keys: number text to packed decimal, and their order.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "expressions/expr_numbers.h"
#include "expressions/vrndxlow.h"

namespace vorel {
namespace {

// Turns number text into a packed decimal key and orders two such keys. Byte 0 holds the exponent,
// byte 1 the sign bit, the digit count shifted left by two and a low bit that is set, and the
// digits follow from byte 2, two to a byte. NumberToBcdKey formats a double and hands the text to
// TextToBcdKey, so both kinds of input share one set of rules. CompareBcdKeys relies on what that
// routine leaves behind: unused digit halves are zero, and zero carries neither sign nor digits.
constexpr uint8_t SignBit = 0x80;
constexpr uint8_t CountMask = 0x7C;
constexpr size_t DigitBytes = 10;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

struct KeyScan {
  std::string_view text;
  size_t i = 0;
  char Peek() const { return i < text.size() ? text[i] : '\0'; }
  void SkipWhile(char a, char b = '\0') {
    while (i < text.size() && (text[i] == a || (b != '\0' && text[i] == b))) ++i;
  }
};

// Even positions fill the high half of a byte and odd ones the low half, so digits 1, 2, 5 become
// 0x12 0x50. The digit is ORed in, which needs a zeroed key.
void PutDigit(BcdKey& key, int position, char digit) {
  uint8_t& byte = key[2 + position / 2];
  const uint8_t value = static_cast<uint8_t>(digit - '0');
  byte = static_cast<uint8_t>(position % 2 == 0 ? byte | value << 4 : byte | value);
}

int DigitCount(const uint8_t* key) {
  return (key[1] & CountMask) >> 2;
}

}  // namespace

void TextToBcdKey(BcdKey& key, std::string_view text, size_t length, uint8_t decimals) {
  key.fill(0);
  KeyScan scan{text.substr(0, std::min(length, text.size()))};
  scan.SkipWhile(' ');
  if (scan.Peek() == '+') {
    ++scan.i;
  } else if (scan.Peek() == '-') {
    key[1] |= SignBit;
    ++scan.i;
  }
  scan.SkipWhile(' ', '0');
  int exponent = BcdExponentBase;
  bool pointSeen = false;
  if (scan.Peek() == '.') {
    pointSeen = true;
    ++scan.i;
    const size_t zerosFrom = scan.i;
    scan.SkipWhile('0');
    // Only zeros after the point: the number is zero and nothing is subtracted.
    if (scan.i < scan.text.size()) exponent -= static_cast<int>(scan.i - zerosFrom);
  }
  int packed = 0, trailingZeros = 0;
  for (; scan.i < scan.text.size(); ++scan.i) {
    const char c = scan.text[scan.i];
    if (IsDigit(c)) {
      if (packed == BcdMaxDigits) break;
      trailingZeros = c == '0' ? trailingZeros + 1 : 0;
      PutDigit(key, packed++, c);
      if (!pointSeen) ++exponent;
    } else if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else {
      // Text after the number is ignored: "12abc" gives the key of 12.
      break;
    }
  }
  // Hundreds of fractional zeros would wrap the exponent byte round to a huge number.
  key[0] = static_cast<uint8_t>(std::clamp(exponent, 0, 255));
  key[1] |= 1;
  int minimum = 10;
  if (pointSeen && decimals > trailingZeros) {
    minimum = 0;
    trailingZeros = 0;
  }
  // With no decimals, "100" packs three digits, drops two trailing zeros and raises the count of 1
  // to the minimum of 10. "12.5" with one decimal keeps its count of 3.
  int count = packed - trailingZeros;
  if (count != 0 && count < minimum) count = minimum;
  count = std::min(count, BcdMaxDigits);
  if (count == 0)
    key[1] &= static_cast<uint8_t>(~SignBit);
  else
    key[1] |= static_cast<uint8_t>(count << 2);
}

void NumberToBcdKey(BcdKey& key, uint8_t decimals, double value) {
  std::array<char, FixedTextCapacity> buffer;
  const std::string_view text = FixedText(value, decimals, buffer);
  TextToBcdKey(key, text, text.size(), decimals);
}

int CompareBcdKeys(const uint8_t* a, const uint8_t* b) {
  const int signA = (a[1] & SignBit) ? -1 : 1;
  const int signB = (b[1] & SignBit) ? -1 : 1;
  if (signA != signB) return signA;
  const int countA = DigitCount(a), countB = DigitCount(b);
  const int exponentA = countA == 0 ? 0 : a[0];
  const int exponentB = countB == 0 ? 0 : b[0];
  if (exponentA != exponentB) return exponentA > exponentB ? signA : -signA;
  // A damaged key may claim up to 31 digits; never compare past the ten digit bytes.
  const size_t bytes = std::min<size_t>((std::max(countA, countB) + 1) / 2, DigitBytes);
  // Swapping the operands reverses the order for two negative keys.
  return signA > 0 ? CompareBytes(a + 2, b + 2, bytes) : CompareBytes(b + 2, a + 2, bytes);
}

}  // namespace vorel
