// Numeric keys, block lists and byte strings.
#include <gtest/gtest.h>

#include <random>

#include "expressions/vrndxlow.h"

namespace vorel {
namespace {

BcdKey KeyOf(std::string_view text, uint8_t decimals) {
  BcdKey key;
  TextToBcdKey(key, text, text.size(), decimals);
  return key;
}

// Byte 0 is the decimal exponent plus 52: 123.45 has three digits before the point and gives 55,
// 0.05 gives 51. Byte 1 holds the sign in its top bit and a count in bits 2 to 6, which is 5 for
// 123.45 but 10 for the whole number 123. From byte 2 on, two digits share a byte. Zero has a
// single form, whatever its sign or decimals.
TEST(NumericKeyTest, LayoutOfDigitsExponentAndCount) {
  const BcdKey a = KeyOf("123.45", 2);
  EXPECT_EQ(a[0], 55);
  EXPECT_EQ((a[1] >> 2) & 0x1F, 5);
  EXPECT_EQ(a[1] & 0x81, 0x01);
  EXPECT_EQ(a[2], 0x12);
  EXPECT_EQ(a[3], 0x34);
  EXPECT_EQ(a[4], 0x50);
  const BcdKey b = KeyOf("123", 0);
  EXPECT_EQ(b[0], 55);
  EXPECT_EQ((b[1] >> 2) & 0x1F, 10);
  const BcdKey c = KeyOf("-0.05", 2);
  EXPECT_EQ(c[0], 51);
  EXPECT_EQ(c[1] & 0x80, 0x80);
  EXPECT_EQ((c[1] >> 2) & 0x1F, 1);
  EXPECT_EQ(c[2], 0x50);
  const BcdKey zero{0x34, 0x01};
  EXPECT_EQ(KeyOf("0", 0), zero);
  EXPECT_EQ(KeyOf("0.00", 2), zero);
  EXPECT_EQ(KeyOf("-0", 0), zero);
  EXPECT_EQ(KeyOf("  +7", 0)[2], 0x70);
}

TEST(NumericKeyTest, KeysOrderAsTheirNumbers) {
  const double values[] = {-2, -1, 0, 0.5, 1, 10};
  for (size_t i = 0; i + 1 < std::size(values); ++i) {
    BcdKey a, b;
    NumberToBcdKey(a, 2, values[i]);
    NumberToBcdKey(b, 2, values[i + 1]);
    EXPECT_LT(CompareBcdKeys(a, b), 0) << values[i];
    EXPECT_GT(CompareBcdKeys(b, a), 0) << values[i];
    EXPECT_EQ(CompareBcdKeys(a, a), 0);
  }
}

TEST(NumericKeyTest, RandomPairsCompareLikeTheirDifference) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> magnitude(-6, 9);
  std::uniform_int_distribution<int> decimals(0, 6);
  for (int i = 0; i < 20000; ++i) {
    const uint8_t d = static_cast<uint8_t>(decimals(random));
    const double scale = std::pow(10.0, d);
    auto draw = [&] {
      const double x = std::pow(10.0, magnitude(random)) * (random() % 2 ? -1 : 1);
      return std::round(x * scale) / scale;  // a value the key holds exactly
    };
    // Every tenth pair is equal on purpose, since random draws would seldom test that case.
    const double x = draw(), y = i % 10 == 0 ? x : draw();
    BcdKey a, b;
    NumberToBcdKey(a, d, x);
    NumberToBcdKey(b, d, y);
    const int expected = (x > y) - (x < y);
    const int got = CompareBcdKeys(a, b);
    ASSERT_EQ((got > 0) - (got < 0), expected) << x << " vs " << y << " with " << int{d};
  }
}

TEST(NumericKeyTest, DamagedKeysNeverReadPastTheirDigits) {
  // 0x7D claims 31 digits, but the ten bytes after it hold only 20, so the comparison must not
  // trust the count.
  BcdKey a{52, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  BcdKey b = a;
  EXPECT_EQ(CompareBcdKeys(a, b), 0);
  EXPECT_EQ(KeyOf("0." + std::string(300, '0') + "1", 255)[0], 0);
}

TEST(BlockListTest, CircularListVisitsItsOwnBlockLast) {
  BlockList list = nullptr;
  void* first = AllocBlock(list, 4);
  ASSERT_NE(first, nullptr);
  Block* one = list;
  // The list pointer names the newest block, whose next leads to the oldest; a single block
  // therefore points to itself. NextBlock starts at the oldest when given null and returns null
  // after the newest.
  EXPECT_EQ(one->next, one);
  EXPECT_EQ(one->totalSize, 14);
  AllocBlock(list, 8);
  Block* two = list;
  AllocBlock(list, 2);
  Block* three = list;
  EXPECT_EQ(NextBlock(list, nullptr), one);
  EXPECT_EQ(NextBlock(list, one), two);
  EXPECT_EQ(NextBlock(list, two), three);
  EXPECT_EQ(NextBlock(list, three), nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(first)[3], 0);
  EXPECT_EQ(AllocBlock(list, MaxBlockData + 1), nullptr);
  // UnlinkBlock takes the newest block off the list, and the caller then has to release it.
  Block* removed = UnlinkBlock(list);
  EXPECT_EQ(removed, three);
  EXPECT_EQ(list, two);
  ReleaseBlock(removed);
  ReleaseBlockList(list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(UnlinkBlock(list), nullptr);
  EXPECT_EQ(NextBlock(nullptr, nullptr), nullptr);
}

TEST(ByteStringTest, Routines) {
  uint8_t runs[] = {'a', 'b', 'c', 'd', 'e'};
  // Two neighbouring runs of 2 and 3 bytes trade places, ab and cde becoming cdeab; an empty run
  // changes nothing.
  SwapBlocks(runs, 2, 3);
  EXPECT_EQ(std::string(runs, runs + 5), "cdeab");
  SwapBlocks(runs, 0, 5);
  EXPECT_EQ(std::string(runs, runs + 5), "cdeab");
  const uint8_t x[] = {1, 200}, y[] = {1, 100};
  // Bytes compare as unsigned values, and the result is the difference of the unequal pair, 200 -
  // 100.
  EXPECT_EQ(CompareBytes(x, y, 2), 100);
  EXPECT_EQ(CompareBytes(x, y, 1), 0);
  EXPECT_EQ(CompareDoubles(1, 2), -1);
  EXPECT_EQ(ZeroPadded(42, 5), "00042");
  EXPECT_EQ(AsciiUpper("ab\xE9z"), "AB\xE9Z");
  EXPECT_EQ(CStrToText("abcdef", 3), "abc");
  char buffer[8];
  TextToCStr(buffer, "xyz");
  EXPECT_EQ(CStrLen(buffer), 3u);
  EXPECT_TRUE(IsUpperLetter('Q'));
  EXPECT_FALSE(IsUpperLetter('q'));
}

}  // namespace
}  // namespace vorel
