// The keyword table: every accepted spelling, its token and the pool bytes its result reserves.
#include "expressions/keywords.h"

#include <iterator>

#include "expressions/expr_internal.h"

namespace vorel {
namespace {

constexpr Keyword Keywords[] = {
    {"ABS", Tok::Abs, 0},
    {"ASC", Tok::Asc, 0},
    {"AT", Tok::At, 0},
    {"CDOW", Tok::Cdow, 15},
    {"CHR", Tok::Chr, 2},
    {"CMON", Tok::Cmonth, 15},
    {"CMONT", Tok::Cmonth, 15},
    {"CMONTH", Tok::Cmonth, 15},
    {"CTOD", Tok::Ctod, 0},
    {"DATE", Tok::Date, 0},
    {"DAY", Tok::Day, 0},
    {"DELE", Tok::Deleted, 0},
    {"DELET", Tok::Deleted, 0},
    {"DELETE", Tok::Deleted, 0},
    {"DELETED", Tok::Deleted, 0},
    {"DOW", Tok::Dow, 0},
    {"DTOC", Tok::Dtoc, 11},
    {"DTOS", Tok::Dtos, 9},
    {"EMPT", Tok::Empty, 0},
    {"EMPTY", Tok::Empty, 0},
    {"FOUN", Tok::Found, 0},
    {"FOUND", Tok::Found, 0},
    {"IIF", Tok::Iif, 256},
    {"INT", Tok::Int, 0},
    {"LEFT", Tok::Left, 0},
    {"LEN", Tok::Len, 0},
    {"LOWE", Tok::Lower, 0},
    {"LOWER", Tok::Lower, 0},
    {"LTRI", Tok::Ltrim, 0},
    {"LTRIM", Tok::Ltrim, 0},
    {"MAX", Tok::Max, 0},
    {"MIN", Tok::Min, 0},
    {"MOD", Tok::Mod, 0},
    {"MONT", Tok::Month, 0},
    {"MONTH", Tok::Month, 0},
    {"RECN", Tok::Recno, 0},
    {"RECNO", Tok::Recno, 0},
    {"REPL", Tok::Replicate, 256},
    {"REPLI", Tok::Replicate, 256},
    {"REPLIC", Tok::Replicate, 256},
    {"REPLICA", Tok::Replicate, 256},
    {"REPLICAT", Tok::Replicate, 256},
    {"REPLICATE", Tok::Replicate, 256},
    {"RIGH", Tok::Right, 0},
    {"RIGHT", Tok::Right, 0},
    {"ROUN", Tok::Round, 0},
    {"ROUND", Tok::Round, 0},
    {"RTRI", Tok::Rtrim, 0},
    {"RTRIM", Tok::Rtrim, 0},
    {"SOUN", Tok::Soundex, 15},
    {"SOUND", Tok::Soundex, 15},
    {"SOUNDE", Tok::Soundex, 15},
    {"SOUNDEX", Tok::Soundex, 15},
    {"SPAC", Tok::Space, 256},
    {"SPACE", Tok::Space, 256},
    {"STR", Tok::Str, 256},
    {"STUF", Tok::Stuff, 0},
    {"STUFF", Tok::Stuff, 0},
    {"SUBS", Tok::Substr, 0},
    {"SUBST", Tok::Substr, 0},
    {"SUBSTR", Tok::Substr, 0},
    {"TRIM", Tok::Trim, 0},
    {"UPPE", Tok::Upper, 0},
    {"UPPER", Tok::Upper, 0},
    {"VAL", Tok::Val, 0},
    {"YEAR", Tok::Year, 0},
    {".F.", Tok::False, 0},
    {".T.", Tok::True, 0},
    {".NOT.", Tok::Not, 0},
    {".OR.", Tok::Or, 0},
    {".AND.", Tok::And, 0},
    {"$EOT$", Tok::Unknown, 0},
};

}  // namespace

const Keyword& FindKeyword(std::string_view spelling) {
  for (const Keyword& keyword : Keywords)
    if (keyword.spelling == spelling || keyword.token == Tok::Unknown) return keyword;
  return std::end(Keywords)[-1];  // not reached: the table ends with $EOT$
}

std::string_view FunctionName(int32_t token) {
  // The full spelling is the last of a keyword's spellings.
  std::string_view name;
  for (const Keyword& keyword : Keywords)
    if (keyword.token == token) name = keyword.spelling;
  return name;
}

}  // namespace vorel
