// Day of the week and the names of days and months. The names are byte strings in the DOS code
// pages of DBF data (code page 437 for the Western languages, 866 for Russian), one fixed-width
// field per name, padded with blanks.
#include <string>

#include "runtime/timedate.h"
#include "runtime/timedate_internal.h"

namespace vorel {
namespace {

// English days, width 9
constexpr std::string_view EnglishDays =
    "Sunday   "
    "Monday   "
    "Tuesday  "
    "Wednesday"
    "Thursday "
    "Friday   "
    "Saturday ";
// Italian days, width 9
constexpr std::string_view ItalianDays =
    "Domenica "
    "Lunedi   "
    "Martedi  "
    "Mercoledi"
    "Giovedi  "
    "Venerdi  "
    "Sabato   ";
// French days, width 8
constexpr std::string_view FrenchDays =
    "Dimanche"
    "Lundi   "
    "Mardi   "
    "Mercredi"
    "Jeudi   "
    "Vendredi"
    "Samedi  ";
// German days, width 10
constexpr std::string_view GermanDays =
    "Sonntag   "
    "Montag    "
    "Dienstag  "
    "Mittwoch  "
    "Donnerstag"
    "Freitag   "
    "Samstag   ";
// Spanish days, width 9
constexpr std::string_view SpanishDays =
    "Domingo  "
    "Lunes    "
    "Martes   "
    "Miercoles"
    "Jueves   "
    "Viernes  "
    "Sabado   ";
// Russian days, width 11 (code page 866): Voskresenye, Ponedelnik, Vtornik, Sreda, Chetverg,
// Pyatnitsa, Subbota
constexpr std::string_view RussianDays =
    "\x82\xAE\xE1\xAA\xE0\xA5\xE1\xA5\xAD\xEC\xA5"
    "\x8F\xAE\xAD\xA5\xA4\xA5\xAB\xEC\xAD\xA8\xAA"
    "\x82\xE2\xAE\xE0\xAD\xA8\xAA    "
    "\x91\xE0\xA5\xA4\xA0      "
    "\x97\xA5\xE2\xA2\xA5\xE0\xA3    "
    "\x8F\xEF\xE2\xAD\xA8\xE6\xA0    "
    "\x91\xE3\xA1\xA1\xAE\xE2\xA0    ";
// English months, width 9
constexpr std::string_view EnglishMonths =
    "January  "
    "February "
    "March    "
    "April    "
    "May      "
    "June     "
    "July     "
    "August   "
    "September"
    "October  "
    "November "
    "December ";
// Italian months, width 9
constexpr std::string_view ItalianMonths =
    "Gennaio  "
    "Febbraio "
    "Marzo    "
    "Aprile   "
    "Maggio   "
    "Giugno   "
    "Luglio   "
    "Agosto   "
    "Settembre"
    "Ottobre  "
    "Novembre "
    "Dicembre ";
// French months, width 9 (code page 437: 0x82 e acute, 0x96 u circumflex)
constexpr std::string_view FrenchMonths =
    "Janvier  "
    "F\x82vrier  "
    "Mars     "
    "Avril    "
    "Mai      "
    "Juin     "
    "Juillet  "
    "Ao\x96t     "
    "Septembre"
    "Octobre  "
    "Novembre "
    "D\x82"
    "cembre ";
// German months, width 9 (code page 437: 0x84 a umlaut)
constexpr std::string_view GermanMonths =
    "Januar   "
    "Februar  "
    "M\x84rz     "
    "April    "
    "Mai      "
    "Juni     "
    "Juli     "
    "August   "
    "September"
    "Oktober  "
    "November "
    "Dezember ";
// Spanish months, width 10
constexpr std::string_view SpanishMonths =
    "Enero     "
    "Febrero   "
    "Marzo     "
    "Abril     "
    "Mayo      "
    "Junio     "
    "Julio     "
    "Agosto    "
    "Septiembre"
    "Octubre   "
    "Noviembre "
    "Diciembre ";
// Russian months, width 8 (code page 866): Yanvar .. Dekabr
constexpr std::string_view RussianMonths =
    "\x9F\xAD\xA2\xA0\xE0\xEC  "
    "\x94\xA5\xA2\xE0\xA0\xAB\xEC "
    "\x8C\xA0\xE0\xE2    "
    "\x80\xAF\xE0\xA5\xAB\xEC  "
    "\x8C\xA0\xA9     "
    "\x88\xEE\xAD\xEC    "
    "\x88\xEE\xAB\xEC    "
    "\x80\xA2\xA3\xE3\xE1\xE2  "
    "\x91\xA5\xAD\xE2\xEF\xA1\xE0\xEC"
    "\x8E\xAA\xE2\xEF\xA1\xE0\xEC "
    "\x8D\xAE\xEF\xA1\xE0\xEC  "
    "\x84\xA5\xAA\xA0\xA1\xE0\xEC ";

struct NameTable {
  std::string_view names;
  size_t width;
};

struct Language {
  NameTable days;
  NameTable months;
};

constexpr Language English{{EnglishDays, 9}, {EnglishMonths, 9}};
constexpr Language Italian{{ItalianDays, 9}, {ItalianMonths, 9}};
constexpr Language French{{FrenchDays, 8}, {FrenchMonths, 9}};
constexpr Language German{{GermanDays, 10}, {GermanMonths, 9}};
constexpr Language Spanish{{SpanishDays, 9}, {SpanishMonths, 10}};
constexpr Language Russian{{RussianDays, 11}, {RussianMonths, 8}};

static_assert(EnglishDays.size() == 7 * 9 && EnglishMonths.size() == 12 * 9);
static_assert(ItalianDays.size() == 7 * 9 && ItalianMonths.size() == 12 * 9);
static_assert(FrenchDays.size() == 7 * 8 && FrenchMonths.size() == 12 * 9);
static_assert(GermanDays.size() == 7 * 10 && GermanMonths.size() == 12 * 9);
static_assert(SpanishDays.size() == 7 * 9 && SpanishMonths.size() == 12 * 10);
static_assert(RussianDays.size() == 7 * 11 && RussianMonths.size() == 12 * 8);

const Language& LanguageOfDateType() {
  switch (DateType) {
    case 3:
      return Italian;
    case 4:
    case 7:
      return French;
    case 5:
      return German;
    case 6:
      return Spanish;
    case 8:
      return Russian;
    default:
      return English;
  }
}

// The field of a 1-based index; empty for an index outside the table.
std::string Field(const NameTable& table, int index) {
  if (index < 1 || static_cast<size_t>(index) * table.width > table.names.size()) return {};
  return std::string(table.names.substr((index - 1) * table.width, table.width));
}

// Integer division rounding toward minus infinity.
int FloorDiv(int a, int b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

int DowOf(std::string_view text) {
  const std::string american = DateToAmerican(text);
  int m = dates::NumberOrZero(dates::Slice(american, 1, 2));
  const int d = dates::NumberOrZero(dates::Slice(american, 4, 2));
  int y = 0;
  if (american.size() != 8) {
    y = dates::NumberOrZero(dates::Slice(american, 7, 4));
  } else {
    const std::string_view yy = dates::Slice(american, 7, 2);
    y = dates::NumberOrZero(yy) + CenturyFor(yy);
  }
  // Zeller's congruence; January and February count as months 13 and 14 of the year before.
  int c = y / 100;
  int k = y % 100;
  if (m < 3) {
    m += 12;
    if (k == 0) {
      k = 99;
      --c;
    } else {
      --k;
    }
  }
  const int h = k + d + (26 * (m + 1)) / 10 + k / 4 + c / 4 - 2 * c;
  const int r = h - 7 * FloorDiv(h, 7);
  return r == 0 ? 7 : r;
}

std::string DayNameOf(std::string_view text) {
  if (dates::IsBlankAmerican(DateToAmerican(text))) return std::string(10, ' ');
  return Field(LanguageOfDateType().days, DowOf(text));
}

std::string MonthNameOf(std::string_view text) {
  const std::string american = DateToAmerican(text);
  if (dates::IsBlankAmerican(american)) return std::string(9, ' ');
  return Field(LanguageOfDateType().months, dates::NumberOrZero(dates::Slice(american, 1, 2)));
}

}  // namespace vorel
