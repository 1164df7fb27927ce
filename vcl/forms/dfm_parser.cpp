/*
 * Turns the text form of a form description into a tree of DfmObject, each with its properties and
 * children. A Scanner holds exactly one current token, and a recursive-descent Parser looks at
 * that token to choose a rule, then advances. Each rule starts on its own first token and leaves
 * the scanner on the token after its last. Errors are raised as EParserError with the line of the
 * current token, and no partial tree is returned.
 */
#include "vcl/forms/dfm_parser.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "platform/codepage.h"
#include "vcl/core/sysutils.h"

namespace vcl {

bool DfmValue::IsIdentifier(std::string_view name) const {
  return kind == Kind::Identifier && SameText(text, name);
}

// Compares names without regard to case and returns the first match, or null. The pointer refers
// into properties, so it is valid only until that vector changes or the object goes away.
const DfmProperty* DfmObject::Find(std::string_view propertyName) const {
  for (const DfmProperty& property : properties)
    if (SameText(property.name, propertyName)) return &property;
  return nullptr;
}

namespace {

// Tokens of the format. Strings are already joined from their quoted and #nn pieces.
struct Token {
  enum class Kind { End, Identifier, Integer, Float, String, Symbol };
  Kind kind = Kind::End;
  std::string text;
  int64_t integer = 0;
  double number = 0;
  char symbol = 0;
  int line = 1;
};

bool IsIdentStart(char c) {
  // The cast matters: the ctype functions are undefined for negative values, which a char above
  // 127 can have.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A character code of a #nn piece as ANSI bytes: codes up to 255 are the byte itself, larger
// ones are Unicode code points.
std::string CharCodeToAnsi(uint32_t code) {
  if (code <= 0xFF) return std::string(1, static_cast<char>(code));
  std::string utf8;
  if (code < 0x800) {
    utf8 += static_cast<char>(0xC0 | (code >> 6));
  } else {
    if (code < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (code >> 12));
    } else {
      utf8 += static_cast<char>(0xF0 | (code >> 18));
      utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  utf8 += static_cast<char>(0x80 | (code & 0x3F));
  return vorel::platform::Utf8ToAnsi(utf8);
}

class Scanner {
 public:
  // Reads the first token at once, so Current() is valid from the start. The other members have
  // their default values by then, because they are initialised before the body runs.
  explicit Scanner(std::string_view text) : text_(text) { Next(); }

  const Token& Current() const { return token_; }

  [[noreturn]] void Fail(const std::string& what) const {
    // Reports the line where the current token began, which for a string spread over several lines
    // is its first.
    throw EParserError(what + " on line " + std::to_string(token_.line));
  }

  void Next() {
    // Blanks go first so that the token gets the line it starts on. At the end of the text the
    // fresh token keeps its kind End, and further calls give End again.
    SkipBlanks();
    token_ = Token{};
    token_.line = line_;
    if (pos_ >= text_.size()) return;
    char c = text_[pos_];
    if (IsIdentStart(c)) return ScanIdentifier();
    if (IsDigit(c) ||
        ((c == '-' || c == '+') && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])))
      return ScanNumber();
    if (c == '$') return ScanHex();
    if (c == '\'' || c == '#') return ScanString();
    token_.kind = Token::Kind::Symbol;
    token_.symbol = c;
    ++pos_;
  }

  bool IsSymbol(char symbol) const {
    return token_.kind == Token::Kind::Symbol && token_.symbol == symbol;
  }
  bool IsKeyword(std::string_view word) const {
    // Keywords are ordinary identifiers compared without regard to case, so the scanner itself
    // reserves no words.
    return token_.kind == Token::Kind::Identifier && SameText(token_.text, word);
  }

  void ExpectSymbol(char symbol) {
    if (!IsSymbol(symbol)) Fail(std::string("'") + symbol + "' expected");
    Next();
  }
  std::string ExpectIdentifier() {
    if (token_.kind != Token::Kind::Identifier) Fail("Identifier expected");
    // Copied before Next(), which overwrites the token.
    std::string name = token_.text;
    Next();
    return name;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // Counted here because line breaks between tokens are consumed nowhere else; a quoted piece
      // may not contain one.
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
      ++pos_;
    }
  }

  // Identifiers may be dotted ("Font.Height", "TitleFont.Name").
  void ScanIdentifier() {
    size_t start = pos_;
    while (pos_ < text_.size() &&
           (IsIdentChar(text_[pos_]) ||
            (text_[pos_] == '.' && pos_ + 1 < text_.size() && IsIdentStart(text_[pos_ + 1]))))
      ++pos_;
    token_.kind = Token::Kind::Identifier;
    token_.text = std::string(text_.substr(start, pos_ - start));
  }

  void ScanNumber() {
    size_t start = pos_;
    if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    bool isFloat = false;
    // The point needs a digit after it: "1.5" is one float, while "1." gives the integer 1 and
    // leaves the dot.
    if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
      isFloat = true;
      ++pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      size_t exponent = pos_ + 1;
      if (exponent < text_.size() && (text_[exponent] == '-' || text_[exponent] == '+')) ++exponent;
      // The position moves only once a digit is found in the exponent, so "12em" gives the integer
      // 12 followed by the identifier "em", while "2e3" is a float.
      if (exponent < text_.size() && IsDigit(text_[exponent])) {
        isFloat = true;
        pos_ = exponent;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      }
    }
    std::string digits(text_.substr(start, pos_ - start));
    if (isFloat) {
      token_.kind = Token::Kind::Float;
      // from_chars: a "." point whatever the C library's locale (Qt sets it from the user's).
      const char* begin = digits.c_str() + (digits[0] == '+' ? 1 : 0);
      token_.number = 0;
      std::from_chars(begin, digits.c_str() + digits.size(), token_.number);
      return;
    }
    // from_chars accepts a leading minus but not a plus, so the plus is skipped.
    const char* first = digits.c_str() + (digits[0] == '+' ? 1 : 0);
    auto result = std::from_chars(first, digits.c_str() + digits.size(), token_.integer);
    // Also reached when the number does not fit in 64 bits, so an oversized value is refused
    // instead of cut off.
    if (result.ec != std::errc()) Fail("Invalid integer " + digits);
    token_.kind = Token::Kind::Integer;
  }

  void ScanHex() {
    size_t start = ++pos_;
    while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    uint64_t value = 0;
    auto result = std::from_chars(text_.data() + start, text_.data() + pos_, value, 16);
    if (start == pos_ || result.ec != std::errc()) Fail("Invalid hexadecimal number");
    token_.kind = Token::Kind::Integer;
    // Values with the top bit set become negative: sixteen F digits give -1.
    token_.integer = static_cast<int64_t>(value);
  }

  // 'quoted' pieces ('' is one quote) and #nn pieces, joined; a "+" between pieces continues
  // the string across lines.
  void ScanString() {
    // The token's text starts empty and each piece appends to it: 'a'#66'c' gives "aBc".
    token_.kind = Token::Kind::String;
    for (;;) {
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        ScanQuotedPiece();
      } else if (pos_ < text_.size() && text_[pos_] == '#') {
        ScanCharCode();
      } else if (!ContinuesWithPlus()) {
        return;
      }
    }
  }

  void ScanQuotedPiece() {
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r')
        Fail("Unterminated string");
      // Steps past the character before testing it, so after a quote pos_ already points at what
      // follows. A second quote there adds one to the text, as in 'it''s'; anything else ends the
      // piece.
      char c = text_[pos_++];
      if (c != '\'') {
        token_.text += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        token_.text += '\'';
        ++pos_;
      } else {
        return;
      }
    }
  }

  void ScanCharCode() {
    size_t start = ++pos_;
    uint32_t code = 0;
    std::from_chars_result result{};
    if (pos_ < text_.size() && text_[pos_] == '$') {
      start = ++pos_;
      while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      result = std::from_chars(text_.data() + start, text_.data() + pos_, code, 16);
    } else {
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      result = std::from_chars(text_.data() + start, text_.data() + pos_, code);
    }
    // Catches a # without digits, a value too big for 32 bits and a code beyond the Unicode range.
    if (start == pos_ || result.ec != std::errc() || code > 0x10FFFF)
      Fail("Invalid character code");
    token_.text += CharCodeToAnsi(code);
  }

  // After a piece: blanks, "+", blanks and another piece continue the string.
  bool ContinuesWithPlus() {
    size_t savedPos = pos_;
    int savedLine = line_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '+') {
      ++pos_;
      SkipBlanks();
      if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) return true;
    }
    // The line count goes back together with the position; otherwise the line breaks just skipped
    // would be counted twice.
    pos_ = savedPos;
    line_ = savedLine;
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  Token token_;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : scanner_(text) {}

  DfmObject Root() {
    DfmObject root = Object();
    // Only blanks may follow the root object's "end".
    if (scanner_.Current().kind != Token::Kind::End) scanner_.Fail("End of description expected");
    return root;
  }

 private:
  // Nesting deeper than this is no form anyone wrote; it would only exhaust the stack.
  static constexpr int MaxDepth = 200;

  struct DepthGuard {
    DepthGuard(Parser& parser) : parser_(parser) {
      // The depth is shared by nested objects and nested lists: level 200 is accepted and level
      // 201 raises.
      if (++parser_.depth_ > MaxDepth) parser_.scanner_.Fail("Nesting too deep");
    }
    ~DepthGuard() { --parser_.depth_; }
    Parser& parser_;
  };

  DfmObject Object() {
    // Held for the whole call, so the depth drops again on return.
    DepthGuard guard(*this);
    DfmObject object;
    object.line = scanner_.Current().line;
    if (scanner_.IsKeyword("inherited")) {
      object.inherited = true;
    } else if (!scanner_.IsKeyword("object") && !scanner_.IsKeyword("inline")) {
      scanner_.Fail("'object' expected");
    }
    scanner_.Next();
    // The first name is ambiguous until the next token is seen. In "object Button1: TButton" it is
    // the object's name; in "object TButton" it is the class, and name stays empty.
    std::string first = scanner_.ExpectIdentifier();
    if (scanner_.IsSymbol(':')) {
      scanner_.Next();
      object.name = first;
      object.className = scanner_.ExpectIdentifier();
    } else {
      object.className = first;
    }
    while (!scanner_.IsKeyword("end")) {
      // Checked on each turn so that text which stops early raises this message instead of being
      // read as a property.
      if (scanner_.Current().kind == Token::Kind::End) scanner_.Fail("'end' expected");
      if (scanner_.IsKeyword("object") || scanner_.IsKeyword("inherited") ||
          scanner_.IsKeyword("inline")) {
        // Children and properties may come in any order; each kind keeps its own order from the
        // text.
        object.children.push_back(Object());
      } else {
        object.properties.push_back(Property());
      }
    }
    scanner_.Next();
    return object;
  }

  DfmProperty Property() {
    DfmProperty property;
    property.line = scanner_.Current().line;
    property.name = scanner_.ExpectIdentifier();
    scanner_.ExpectSymbol('=');
    property.value = Value();
    return property;
  }

  DfmValue Value() {
    // This refers to the scanner's own token, so its contents must be copied before Next()
    // replaces them.
    const Token& token = scanner_.Current();
    DfmValue value;
    switch (token.kind) {
      case Token::Kind::Integer:
        value.kind = DfmValue::Kind::Integer;
        value.integer = token.integer;
        break;
      case Token::Kind::Float:
        value.kind = DfmValue::Kind::Float;
        value.number = token.number;
        break;
      case Token::Kind::String:
        value.kind = DfmValue::Kind::String;
        value.text = token.text;
        break;
      case Token::Kind::Identifier:
        value.kind = DfmValue::Kind::Identifier;
        value.text = token.text;
        break;
      case Token::Kind::Symbol:
        // Sets and lists consume their own closing bracket, so they return directly and skip the
        // Next() at the end.
        if (token.symbol == '[') return SetValue();
        if (token.symbol == '(') return ListValue();
        // Fail() does not return, so this case cannot run on into the next.
        scanner_.Fail("Invalid property value");
      case Token::Kind::End:
        scanner_.Fail("Property value expected");
    }
    scanner_.Next();
    return value;
  }

  DfmValue SetValue() {
    DfmValue value;
    value.kind = DfmValue::Kind::Set;
    scanner_.Next();
    // The empty set is handled apart because the loop below demands a name first; for the same
    // reason a comma before the closing bracket raises.
    if (scanner_.IsSymbol(']')) {
      scanner_.Next();
      return value;
    }
    for (;;) {
      value.set.push_back(scanner_.ExpectIdentifier());
      if (scanner_.IsSymbol(']')) break;
      scanner_.ExpectSymbol(',');
    }
    scanner_.Next();
    return value;
  }

  DfmValue ListValue() {
    DepthGuard guard(*this);
    DfmValue value;
    value.kind = DfmValue::Kind::List;
    scanner_.Next();
    // Items are separated by blanks alone and may be lists themselves. A comma would reach Value()
    // as a symbol and raise.
    while (!scanner_.IsSymbol(')')) {
      if (scanner_.Current().kind == Token::Kind::End) scanner_.Fail("')' expected");
      value.items.push_back(Value());
    }
    scanner_.Next();
    return value;
  }

  Scanner scanner_;
  int depth_ = 0;
};

}  // namespace

DfmObject ParseFormDescription(std::string_view text) {
  // The tree is returned by value and its strings are copies, so the text need not outlive the
  // call.
  return Parser(text).Root();
}

}  // namespace vcl
