// The typed record: its layout, the 6-byte real, raw <-> typed under every date setting.
#include <cmath>
#include <cstring>
#include <random>

#include "runtime/error_codes.h"
#include "runtime/timedate.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

// Offers one table with a field of each common type, and a way to put raw texts in and read raw
// texts out. OpenSample has to run before the other helpers, which use the current work area
// unchecked.
class TypedRecordTest : public TableTest {
 protected:
  // The order fixes the field numbers used throughout: 1 title, 2 year, 3 premiere, 4 price, 5
  // seen, 6 notes.
  void OpenSample() {
    CreateTable("sample.dbf", {{"title", 'C', 20},
                               {"year", 'N', 4},
                               {"premiere", 'D', 8},
                               {"price", 'N', 8, 2},
                               {"seen", 'L', 1},
                               {"notes", 'M', 10}});
    Use("sample EXCLUSIVE");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
  }
  // Writes raw field texts as the current record buffer and converts them.
  void SetRaw(const std::vector<std::string>& values, bool deleted = false) {
    WorkArea& wa = *CurrentWorkArea();
    std::memset(wa.file.recordBuffer, ' ', wa.file.recordLength);
    wa.file.recordBuffer[0] = deleted ? '*' : ' ';
    // Unlike AppendRaw this does not cut, so each value must fit its field. Fields without a value
    // stay blank.
    for (size_t i = 0; i < values.size(); ++i)
      std::memcpy(wa.file.recordBuffer + wa.file.fields[i].offset, values[i].data(),
                  values[i].size());
    // The buffer was changed directly, so the typed record has to be refreshed by hand.
    RawToTyped();
  }
  // Takes the field number counting from 1. It shows the raw buffer, so a change to the typed
  // record appears only after TypedToRaw.
  std::string RawField(int n) {
    const WorkArea& wa = *CurrentWorkArea();
    const FieldInfo& f = wa.file.fields[n - 1];
    return std::string(wa.file.recordBuffer + f.offset, f.length);
  }
};

// Builds the string byte by byte because a literal would end at the first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// The first byte is the exponent plus 129, the next five hold the fraction from low to high, and
// the top bit of the last is the sign; the leading 1 is not stored. Thus 2.5 = 1.25 * 2 gives
// 0x82, and 0.25 of 128 gives 0x20; the sign makes that 0xA0.
TEST(Real48, EncodesAndDecodesTheSixByteReal) {
  struct Case {
    long double value;
    std::string bytes;
  };
  const Case cases[] = {
      {0.0L, Bytes({0, 0, 0, 0, 0, 0})},
      {1.0L, Bytes({0x81, 0, 0, 0, 0, 0})},
      {-1.0L, Bytes({0x81, 0, 0, 0, 0, 0x80})},
      {0.5L, Bytes({0x80, 0, 0, 0, 0, 0})},
      {2.5L, Bytes({0x82, 0, 0, 0, 0, 0x20})},
      {-2.5L, Bytes({0x82, 0, 0, 0, 0, 0xA0})},
      {1.5L, Bytes({0x81, 0, 0, 0, 0, 0x40})},
      {std::ldexp(1.0L, -128), Bytes({0x01, 0, 0, 0, 0, 0})},  // smallest
      {std::ldexp(2.0L - std::ldexp(1.0L, -39), 126),
       Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},  // largest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    uint8_t out[6];
    DoubleToReal48(c.value, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), c.bytes);
    // Compared exactly, which is right only because each case fits the 39 stored fraction bits.
    EXPECT_EQ(Real48ToDouble(reinterpret_cast<const uint8_t*>(c.bytes.data())), c.value);
  }
  uint8_t out[6];
  // These values have to be rounded. A step of 2^-39 is about 1.8e-12, within the tolerance, and
  // dividing by v makes the same limit fit both tiny and huge values.
  for (long double v : {123.45L, -0.001L, 1942.0L, 99999.99L, 3.0e30L}) {
    DoubleToReal48(v, out);
    EXPECT_NEAR(static_cast<double>(Real48ToDouble(out) / v), 1.0, 1e-11);
  }
  DoubleToReal48(1e39L, out);  // beyond the range: the largest magnitude
  EXPECT_EQ(out[0], 0xFF);
  DoubleToReal48(-1e39L, out);
  // The sign bit plus a fraction of all ones.
  EXPECT_EQ(out[5], 0xFF);
  DoubleToReal48(1e-40L, out);  // below the range: zero
  // An exponent byte of zero stands for the value zero. The smallest nonzero magnitude is 2^-128,
  // about 2.9e-39, so 1e-40 falls below it.
  EXPECT_EQ(out[0], 0);
}

TEST_F(TypedRecordTest, LayoutOfTheDemoTable) {
  CreateMovieTable();
  Use("movie");
  ASSERT_EQ(LastError, 0);
  // One byte for the deletion flag, 21 for the title with its length byte, 4 for the year and 11
  // for the date. The date has room for ten characters, so switching the century on does not move
  // any member.
  EXPECT_EQ(TypedRecordSize(CurrentWorkArea()->file.fields), 37u);
  // Field 0 is the deletion flag at the start of the record, which makes it the base for the
  // offsets.
  uint8_t* base = static_cast<uint8_t*>(FieldAddress(0));
  EXPECT_EQ(static_cast<uint8_t*>(FieldAddress(1)) - base, 1);
  EXPECT_EQ(static_cast<uint8_t*>(FieldAddress(2)) - base, 22);
  EXPECT_EQ(static_cast<uint8_t*>(FieldAddress(3)) - base, 26);
  EXPECT_EQ(FieldAddress(4), nullptr);
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "Invalid field number. [FieldAddress(4)]");
}

TEST_F(TypedRecordTest, DatesUnderEveryDateTypeAndCentury) {
  OpenSample();
  // Rows follow DateType and columns CenturyOn; types 4 to 8 give the same text. Day 31, month 12
  // and year 24 are all different, so a swapped order cannot go unnoticed.
  const char* expected[9][2] = {
      {"12/31/24", "12/31/2024"}, {"24.12.31", "2024.12.31"}, {"31/12/24", "31/12/2024"},
      {"31-12-24", "31-12-2024"}, {"31.12.24", "31.12.2024"}, {"31.12.24", "31.12.2024"},
      {"31.12.24", "31.12.2024"}, {"31.12.24", "31.12.2024"}, {"31.12.24", "31.12.2024"}};
  for (uint8_t type = 0; type <= 8; ++type) {
    for (uint8_t century = 0; century <= 1; ++century) {
      SCOPED_TRACE(testing::Message() << "DateType " << int{type} << " CenturyOn " << int{century});
      // Both settings must be in place before SetRaw, because the conversion reads them at that
      // moment.
      DateType = type;
      CenturyOn = century;
      SetRaw({"", "", "20241231"});
      EXPECT_EQ(TypedText(3), expected[type][century]);
      EXPECT_EQ(FieldLen(3), century ? 10 : 8);
      SetRaw({});  // blank date: the picture with blanks, back as eight blanks
      const std::string blank = TypedText(3);
      EXPECT_EQ(blank.size(), century ? 10u : 8u);
      TypedToRaw();
      EXPECT_EQ(RawField(3), "        ");
      // The same text must lead back to the stored date, also without a century, where 24 has to
      // become 2024.
      SetTypedText(3, expected[type][century]);
      TypedToRaw();
      EXPECT_EQ(RawField(3), "20241231");
    }
  }
  // Other lengths go through the date check: normalised when valid, blank when not.
  DateType = 0;
  CenturyOn = 0;
  SetTypedText(3, "1/2/24");
  TypedToRaw();
  EXPECT_EQ(RawField(3), "20240102");
  SetTypedText(3, "1/45/24");
  TypedToRaw();
  EXPECT_EQ(RawField(3), "        ");
  SetTypedText(3, "");
  TypedToRaw();
  EXPECT_EQ(RawField(3), "        ");
}

TEST_F(TypedRecordTest, NumbersLogicalsMemosAndText) {
  OpenSample();
  struct Case {
    std::vector<std::string> raw;
    int32_t year;
    double price;
    bool seen;
    int32_t memo;
  };
  // Malformed numbers such as x1 and 1..2 read as 0 as a whole rather than up to the bad
  // character, while 1e2 is accepted as 100. For logicals y and T count as true and ? as false. A
  // negative memo number passes through unchanged.
  const Case cases[] = {
      {{"", "1942", "", "  123.45", "T", "        17"}, 1942, 123.45, true, 17},
      {{"", "  -5", "", "   -0.50", "y", ""}, -5, -0.5, true, 0},
      {{"", " x1 ", "", "  1..2  ", "?", "   abc"}, 0, 0, false, 0},
      {{"", "", "", "", "F", "0"}, 0, 0, false, 0},
      {{"", "", "", "    1e2 ", "t", "-3"}, 0, 100, true, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw[1] + "|" + c.raw[3]);
    SetRaw(c.raw);
    EXPECT_EQ(TypedInt(2), c.year);
    EXPECT_NEAR(static_cast<double>(Real48ToDouble(static_cast<uint8_t*>(FieldAddress(4)))),
                c.price, 1e-9);
    EXPECT_EQ(*static_cast<uint8_t*>(FieldAddress(5)), c.seen ? 1 : 0);
    EXPECT_EQ(TypedInt(6), c.memo);
  }
  // Writing back.
  SetRaw({"Casablanca", "1942", "19421126", "   19.99", "?", "         5"}, true);
  EXPECT_EQ(TypedText(1), "Casablanca          ");  // trailing blanks kept
  EXPECT_EQ(*static_cast<uint8_t*>(FieldAddress(0)), 1);
  TypedToRaw();
  EXPECT_EQ(CurrentWorkArea()->file.recordBuffer[0], '*');
  EXPECT_EQ(RawField(4), "   19.99");
  EXPECT_EQ(RawField(5), "?");  // false, as it reads: the stored byte stays
  EXPECT_EQ(RawField(6), "         5");
  *static_cast<uint8_t*>(FieldAddress(5)) = 1;
  SetTypedInt(6, 0);
  SetTypedText(1, "Short");
  TypedToRaw();
  EXPECT_EQ(RawField(5), "T");
  EXPECT_EQ(RawField(6), "          ");  // no memo: blanks, which no reader takes for block 0
  EXPECT_EQ(RawField(1), "Short               ");
  // A value that does not fit is refused; the field keeps what it held.
  SetTypedInt(2, 12345);
  TypedToRaw();
  EXPECT_EQ(LastError, ErrorCode::RangeCheck);
  EXPECT_EQ(LastErrorMsg, "Value 12345 does not fit field YEAR [TypedToRaw]");
  EXPECT_EQ(RawField(2), "1942");
  // Restores a year that fits, so that the price is the only value refused next. Rounded to two
  // decimals it needs ten characters, and the field has eight.
  SetTypedInt(2, 1942);
  DoubleToReal48(1234567.891L, static_cast<uint8_t*>(FieldAddress(4)));
  TypedToRaw();
  EXPECT_EQ(LastError, ErrorCode::RangeCheck);
  EXPECT_EQ(RawField(4), "   19.99");
  // Rounded to the field's two decimals and set to the right: three blanks and five characters.
  DoubleToReal48(-3.14159L, static_cast<uint8_t*>(FieldAddress(4)));
  TypedToRaw();
  EXPECT_EQ(RawField(4), "   -3.14");
}

TEST_F(TypedRecordTest, FieldInformation) {
  OpenSample();
  EXPECT_EQ(FieldCount(), 6);
  EXPECT_EQ(FieldNo("title"), 1);
  // Trailing blanks and letter case do not matter in a field name.
  EXPECT_EQ(FieldNo("premiere   "), 3);
  // An unknown name is answered with 0 and no error, so a caller has to test the result itself.
  EXPECT_EQ(FieldNo("unknown"), 0);
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(FieldDec(4), 2);
  EXPECT_EQ(FieldType(6), 'M');
  struct Bad {
    int n;
    std::function<bool()> call;
    const char* message;
  };
  // Each function answers a neutral value, a blank, 0 or an empty string, and reports the error
  // under its own name with the number it was given.
  const Bad bad[] = {
      {7, [] { return FieldType(7) == ' '; }, "Invalid field number. [FieldType(7)]"},
      {0, [] { return FieldLen(0) == 0; }, "Invalid field number. [FieldLen(0)]"},
      {9, [] { return FieldDec(9) == 0; }, "Invalid field number. [FieldDec(9)]"},
      {-1, [] { return Field(-1).empty(); }, "Invalid field number. [Field(-1)]"},
  };
  for (const Bad& b : bad) {
    EXPECT_TRUE(b.call());
    EXPECT_EQ(LastError, 220);
    EXPECT_EQ(LastErrorMsg, b.message);
  }
  // With no table open the error is 215, not the 220 for a bad field number.
  CloseArea();
  EXPECT_EQ(FieldCount(), 0);
  EXPECT_EQ(LastError, 215);
  EXPECT_EQ(LastErrorMsg, "No database in use [FieldCount()]  WorkArea = 1");
}

// Whatever bytes an application leaves in its typed record, the stored fields keep their form:
// digits or asterisks, T or F (date texts of the display length are moved as they stand). Every
// date setting, random members.
TEST_F(TypedRecordTest, RandomTypedRecordsWriteWellFormedFields) {
  OpenSample();
  // The fixed seed repeats the same sequence on each run, so a round number reported by a failure
  // can be reproduced.
  std::mt19937 random(7);
  WorkArea& wa = *CurrentWorkArea();
  auto isIn = [](const std::string& text, std::string_view allowed) {
    return text.find_first_not_of(allowed) == std::string::npos;
  };
  for (int round = 0; round < 400; ++round) {
    DateType = static_cast<uint8_t>(random() % 9);
    CenturyOn = random() % 2 != 0;
    // Fills length bytes too: the title may claim 200 characters although it has room for 20, so
    // TypedToRaw must limit the copy itself.
    for (uint16_t i = 0; i < wa.typedRecordSize; ++i)
      wa.typedRecord[i] = static_cast<uint8_t>(random() % 256);
    if (random() % 2) {  // a date text of another length goes through CheckDate
      uint8_t* date = static_cast<uint8_t*>(FieldAddress(3));
      // Lengths 0 to 10 stay inside the date member. The 14 characters drawn from are the digits,
      // three separators and a blank, which makes near-valid dates likely.
      date[0] = static_cast<uint8_t>(random() % 11);
      for (int i = 1; i <= date[0]; ++i)
        date[i] = static_cast<uint8_t>("0123456789/-. "[random() % 14]);
    }
    TypedToRaw();
    SCOPED_TRACE(testing::Message() << "round " << round);
    // Four characters hold only -999 to 9999, so most random 32-bit integers do not fit and the
    // refusal path is well exercised.
    EXPECT_TRUE(isIn(RawField(2), " -0123456789") || RawField(2) == "****") << RawField(2);
    EXPECT_TRUE(isIn(RawField(4), " -.0123456789") || RawField(4) == "********") << RawField(4);
    EXPECT_TRUE(RawField(5) == "T" || RawField(5) == "F");
    EXPECT_TRUE(isIn(RawField(6), " -0123456789") || RawField(6) == std::string(10, '*'));
    // Reads the stored fields back under the same date setting; the next round overwrites the
    // typed record again.
    RawToTyped();
  }
}

}  // namespace
}  // namespace vorel::test
