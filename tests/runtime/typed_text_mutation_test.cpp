// Randomly damaged date and number texts, as users type them: every routine that reads such text
// must stay within its documented results, and a date CheckDate accepts must mean one day in
// every form.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tests/runtime/timedate_fixture.h"

namespace vorel::test {
namespace {

constexpr const char* Seeds[] = {"12/31/1999", "31.12.99",   "99.12.31", "1.2.99",
                                 "  /  /    ", "02/29/2000", "1-1-1",    "$-1,234.5",
                                 " -.5",       "20000101",   "0001.1.1", "12/31/9999"};
constexpr char Alphabet[] = "0123456789/-. +$,x\t";

std::string Mutated(std::mt19937& random, std::string text) {
  const int edits = static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    const size_t at = random() % (text.size() + 1);
    const char c = Alphabet[random() % (sizeof Alphabet - 1)];
    switch (random() % 3) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        if (at < text.size()) text[at] = c;
        break;
    }
  }
  return text;
}

// An accepted date is stable and names the same day as text, stored form and day number.
void ExpectOneDay(const std::string& accepted, const std::string& typed) {
  const std::string context = "type " + std::to_string(DateType) + " century " +
                              std::to_string(CenturyOn) + " epoch " + std::to_string(Epoch) +
                              " typed [" + typed + "] accepted [" + accepted + "]";
  std::string again = accepted;
  EXPECT_TRUE(CheckDate(again)) << context;
  EXPECT_EQ(again, accepted) << context;
  const std::string stored = DateToDbf(accepted);
  EXPECT_EQ(DisplayToDbf(accepted), stored) << context;
  const double day = DisplayToDayNumber(accepted);
  if (accepted == EmptyDate(DateType)) {
    EXPECT_EQ(day, BlankDayNumber) << context;
    EXPECT_EQ(stored, "        ") << context;
    return;
  }
  EXPECT_NE(day, BlankDayNumber) << context;
  EXPECT_EQ(DbfToDayNumber(stored), day) << context;
  // Type 8 lays out day numbers with "/" instead of its display separator.
  if (DateType != 8) {
    EXPECT_EQ(DayNumberToDisplay(day), accepted) << context;
  }
}

TEST_F(DatesTest, DamagedTextsGiveDocumentedResults) {
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000 && !HasFailure(); ++i) {
    DateType = static_cast<uint8_t>(random() % 9);
    CenturyOn = static_cast<uint8_t>(random() % 2);
    // Windows that hold the year 2000, so that a four-digit leap year stays one in two digits.
    Epoch = static_cast<uint16_t>(1901 + random() % 99);
    const std::string typed = Mutated(random, Seeds[random() % std::size(Seeds)]);

    std::string text = typed;
    if (CheckDate(text)) ExpectOneDay(text, typed);
    EXPECT_EQ(DateToDbf(typed).size(), 8u) << typed;
    const double day = DbfToDayNumber(typed);
    EXPECT_TRUE(day == BlankDayNumber || (day >= FirstDayNumber && day <= LastDayNumber)) << typed;
    const size_t nameWidth = DayNameOf(typed).size();
    EXPECT_TRUE(nameWidth >= 8 && nameWidth <= 11) << typed;
    MonthNameOf(typed);

    DecimalPoint = random() % 2 ? ',' : '.';
    std::string number = typed;
    CleanNumText(number);
    EXPECT_EQ(number.find_first_not_of("0123456789.", number.rfind('-') == 0 ? 1 : 0),
              std::string::npos)
        << "[" << typed << "] -> [" << number << "]";
    ValInt16(typed);
    ValIntPart(typed);
  }
}

}  // namespace
}  // namespace vorel::test
