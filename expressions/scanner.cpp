// The scanner: numbers, strings, operators, and names resolved against the open work areas.
#include <charconv>

#include "expressions/expr_internal.h"
#include "expressions/keywords.h"
#include "runtime/timedate.h"
#include "tables/plugin.h"

namespace vorel {
namespace {

// Characters beyond these are never scanned: a longer text is refused, not cut.
constexpr size_t ScanLimit = 256;
// Applies to numbers and names; a string literal is bounded only by ScanLimit.
constexpr size_t TokenLimit = 80;
// A typed alias is cut to this length before the comparison, so one of 12 characters is looked up
// by its first 10.
constexpr size_t AliasCompareLength = 10;
constexpr uint8_t LiteralDecimals = 2;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsLetter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// The point starts a name so that words such as .AND. reach the keyword lookup whole.
bool IsNameStart(char c) {
  return IsLetter(c) || c == '_' || c == '.';
}
bool IsNameChar(char c) {
  return IsNameStart(c) || IsDigit(c);
}
// Unlike a plain name, a field name after "->" ends at a point: in A->X.AND. the field is X and
// .AND. is left for the next token.
bool IsFieldChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_';
}

class Scanner {
 public:
  Scanner(CompileState& state, ExprSymbol& symbol) : s_(state), symbol_(symbol) {}

  int32_t Next() {
    while (Peek() == ' ' || Peek() == '\t') Take();
    const char c = Upper(Peek());
    if (c == '\0')
      return s_.position >= ScanLimit && s_.position < s_.text.size() ? Tok::Unknown : 0;
    if (IsDigit(c)) return NumberToken();
    if (c == '\'' || c == '"') return StringToken();
    if (c == '{') return DateToken();
    if (IsNameStart(c)) return NameToken();
    return OperatorToken();
  }

 private:
  // The character at the scan position; NUL at the end, at a NUL and past the scan limit.
  char Peek(size_t ahead = 0) const {
    const size_t at = s_.position + ahead;
    return at < s_.text.size() && at < ScanLimit ? s_.text[at] : '\0';
  }
  // Does no bounds check of its own: callers must first have seen a character other than NUL with
  // Peek.
  char Take() {
    s_.lastRead = s_.position;
    return s_.text[s_.position++];
  }
  void LiteralSeen() {
    s_.lastFieldWidth = 0;
    s_.decimals = LiteralDecimals;
  }

  // Digits after the point, up to an exponent.
  static uint8_t WrittenPlaces(std::string_view number) {
    const size_t point = number.find('.');
    if (point == std::string_view::npos) return 0;
    size_t places = 0;
    while (point + 1 + places < number.size() && IsDigit(number[point + 1 + places])) ++places;
    return static_cast<uint8_t>(places);
  }

  int32_t NumberToken() {
    const size_t start = s_.position;
    bool point = false;
    for (char c = Upper(Peek()); IsDigit(c) || c == 'E' || (c == '.' && !point);
         c = Upper(Peek())) {
      point = point || c == '.';
      Take();
    }
    std::string_view number = s_.text.substr(start, s_.position - start);
    LiteralSeen();
    if (number.size() > TokenLimit) return Tok::Unknown;
    if (number.back() == '.') number.remove_suffix(1);
    symbol_.places = WrittenPlaces(number);
    // A text the decimal conversion refuses (1E, 1E5E3) does not compile.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(),
                                              symbol_.number, std::chars_format::general);
    if (error != std::errc() || end != number.data() + number.size()) return Tok::Unknown;
    return Tok::Number;
  }

  // The literal ends at the same kind of quote that opened it, so the other kind may stand inside.
  // There is no escape character.
  int32_t StringToken() {
    const char quote = Take();
    const size_t start = s_.position;
    while (Peek() != '\0' && Peek() != quote) Take();
    if (Peek() != quote) return Tok::Unknown;  // not closed before the end of the text
    std::string_view text = s_.text.substr(start, s_.position - start);
    Take();
    // One byte more than the text, for the NUL.
    s_.poolEstimate += static_cast<uint32_t>(text.size() + 1);
    LiteralSeen();
    // The index is taken before the literal is appended, so it names the new entry.
    symbol_.index = static_cast<uint32_t>(s_.expr->literals.size());
    s_.expr->literals.emplace_back(text);
    return Tok::String;
  }

  // {^2002-05-27} (year first, "-" or "/" between the parts), {05/27/02} in the display form
  // of the date settings, {} the blank date. An impossible date does not compile.
  int32_t DateToken() {
    Take();
    const size_t start = s_.position;
    while (Peek() != '\0' && Peek() != '}') Take();
    if (Peek() != '}') return Tok::Unknown;
    std::string_view text = s_.text.substr(start, s_.position - start);
    Take();
    LiteralSeen();
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) {
      symbol_.number = BlankDayNumber;
      return Tok::DateLiteral;
    }
    symbol_.number = text.front() == '^' ? IsoDayNumber(text.substr(1)) : DisplayToDayNumber(text);
    return symbol_.number == BlankDayNumber ? Tok::Unknown : Tok::DateLiteral;
  }

  // yyyy-mm-dd or yyyy/mm/dd, every part all digits; the blank day number when it is no date.
  static double IsoDayNumber(std::string_view text) {
    int parts[3] = {0, 0, 0};
    constexpr size_t widths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        if (text.empty() || (text.front() != '-' && text.front() != '/')) return BlankDayNumber;
        text.remove_prefix(1);
      }
      size_t digits = 0;
      while (digits < text.size() && IsDigit(text[digits])) ++digits;
      if (digits == 0 || digits > widths[i]) return BlankDayNumber;
      std::from_chars(text.data(), text.data() + digits, parts[i]);
      text.remove_prefix(digits);
    }
    if (!text.empty()) return BlankDayNumber;
    return DayNumberOf(parts[0], parts[1], parts[2]);
  }

  int32_t NameToken() {
    std::string name;
    while (IsNameChar(Upper(Peek()))) name += Upper(Take());
    WorkArea* area = CurrentWorkArea();
    uint8_t areaNumber = 0;
    std::string_view fieldPart = name;
    if (Peek() == '-' && Peek(1) == '>') {
      const std::string alias = name.substr(0, AliasCompareLength);
      Take();
      Take();
      name += "->";
      const size_t fieldStart = name.size();
      while (IsFieldChar(Upper(Peek()))) name += Upper(Take());
      fieldPart = std::string_view(name).substr(fieldStart);
      areaNumber = AreaOfAlias(alias);
      area = areaNumber ? WorkAreaAt(areaNumber) : nullptr;
    }
    if (name.size() > TokenLimit) return Tok::Unknown;
    const bool call = CallFollows();
    if (area && !fieldPart.empty() && !call) {
      if (const int32_t token = FieldToken(*area, areaNumber, fieldPart)) return token;
    }
    if (fieldPart.size() != name.size()) {
      Unresolved(area ? "field " + name : "alias " + name.substr(0, name.find("->")));
      return Tok::Unknown;
    }
    const Keyword& keyword = FindKeyword(name);
    if (keyword.token == Tok::Unknown) {
      Unresolved((call ? "function " : "field ") + name);
      return Tok::Unknown;
    }
    s_.poolEstimate += keyword.poolBytes;
    LiteralSeen();
    return keyword.token;
  }

  // The parse stops at the first unknown name: that is the one to name.
  void Unresolved(std::string what) {
    if (s_.unresolved.empty()) s_.unresolved = "Unknown " + std::move(what);
  }

  // Areas are tried in ascending order, so the lowest number wins if two share an alias. 0 means
  // none was found.
  static uint8_t AreaOfAlias(const std::string& alias) {
    for (uint8_t n = 1; n < SelectableAreas; ++n)
      if (const WorkArea* wa = WorkAreaAt(n); wa && wa->alias == alias) return n;
    return 0;
  }

  // Looks ahead without moving the scan position, so blanks may stand between the name and its
  // parenthesis.
  bool CallFollows() const {
    size_t ahead = 0;
    while (Peek(ahead) == ' ' || Peek(ahead) == '\t') ++ahead;
    return Peek(ahead) == '(';
  }

  // The field token for a field of the area named so, or 0.
  int32_t FieldToken(const WorkArea& area, uint8_t areaNumber, std::string_view name) {
    const std::vector<FieldInfo>& fields = area.file.fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldInfo& field = fields[i];
      if (!SameFieldName(field.name, name)) continue;
      const int32_t token = TokenOfType(field.type);
      if (token == 0) continue;
      NoteField(field);
      symbol_.index = static_cast<uint32_t>(s_.expr->fields.size());
      s_.expr->fields.push_back(FieldBinding{areaNumber, static_cast<uint8_t>(i), field});
      return areaNumber ? token + Tok::AliasOffset : token;
    }
    return 0;
  }

  static int32_t TokenOfType(char type) {
    switch (type) {
      case 'C':
        return Tok::CField;
      case 'N':
      case 'F':
        return Tok::NField;
      case 'L':
        return Tok::LField;
      case 'D':
        return Tok::DField;
      case 'M':
        return Tok::MField;
      default:
        return 0;
    }
  }

  void NoteField(const FieldInfo& field) {
    s_.lastFieldWidth = field.length;
    if (field.type == 'C') s_.poolEstimate += field.length + 1u;
    if (field.type == 'N' || field.type == 'F')
      s_.decimals = s_.decimals == 19 ? field.decimals : LiteralDecimals;
  }

  int32_t OperatorToken() {
    // Two-character operators are matched before their one-character beginnings, so <= is not read
    // as < and =. Both ** and ^ give '^', and both <> and # give NotEqual.
    const char c = Take();
    const char next = Peek();
    switch (c) {
      case '*':
        if (next != '*') return '*';
        Take();
        return '^';
      case '=':
        if (next != '=') return '=';
        Take();
        return Tok::ExactEqual;
      case '<':
        if (next != '>' && next != '=') return '<';
        Take();
        return next == '>' ? Tok::NotEqual : Tok::LessEqual;
      case '>':
        if (next != '=') return '>';
        Take();
        return Tok::GreaterEqual;
      case '#':
        return Tok::NotEqual;
      case '$':
        return Tok::Contains;
      default:
        // Other characters are their own token. The cast keeps bytes above 127 from becoming
        // negative.
        return static_cast<unsigned char>(c);
    }
  }

  CompileState& s_;
  ExprSymbol& symbol_;
};

}  // namespace

int32_t ScanToken(CompileState& state, ExprSymbol& symbol) {
  // Cleared so that no index or number of the previous token remains.
  symbol = ExprSymbol{};
  return Scanner(state, symbol).Next();
}

}  // namespace vorel
