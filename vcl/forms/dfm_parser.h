#pragma once
// The class library's text form format read into a description tree:
//
//   object Form1: TForm1
//     Left = 200
//     Caption = 'Form1'#13'second line'
//     Font.Style = [fsBold]
//     Lines.Strings = ( 'a' 'b' )
//     object Button1: TButton ... end
//   end
//
// Strings are ANSI bytes; #nn codes above 255 are Unicode code points converted to ANSI.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/core/exception.h"

namespace vcl {

// A malformed description; the message names the line.
class EParserError : public Exception {
 public:
  using Exception::Exception;
};

struct DfmValue {
  enum class Kind { Integer, Float, String, Identifier, Set, List };
  Kind kind = Kind::Integer;
  int64_t integer = 0;
  double number = 0;
  std::string text;              // String and Identifier
  std::vector<std::string> set;  // Set: the element identifiers
  std::vector<DfmValue> items;   // List: the values in parentheses

  bool IsIdentifier(std::string_view name) const;
};

struct DfmProperty {
  std::string name;  // dotted for sub-properties: "Font.Height"
  DfmValue value;
  int line = 0;
};

struct DfmObject {
  std::string name;  // empty for an unnamed object
  std::string className;
  bool inherited = false;  // "inherited" instead of "object"
  std::vector<DfmProperty> properties;
  std::vector<DfmObject> children;
  int line = 0;

  const DfmProperty* Find(std::string_view propertyName) const;
};

// Reads one root object; anything after its "end" except white space is an error.
DfmObject ParseFormDescription(std::string_view text);

}  // namespace vcl
