// The text form format read into a description tree.
#include "vcl/forms/dfm_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/codepage.h"

extern const std::string_view SampleFormText;

namespace {

using vcl::DfmValue;

TEST(FormDescription, EmbeddedTextEqualsTheFile) {
  // Binary mode keeps the line ends as they are stored, so the comparison is byte for byte.
  std::ifstream in(VOREL_FORMS_TEST_DATA "/sample.dfm", std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  EXPECT_EQ(SampleFormText, contents.str());
}

TEST(FormDescription, ReadsObjectsAndEveryKindOfValue) {
  const vcl::DfmObject root = vcl::ParseFormDescription(SampleFormText);
  EXPECT_EQ(root.name, "Form1");
  EXPECT_EQ(root.className, "TForm1");
  // A dotted name such as Font.Style counts as one property of the form itself, not as a nested
  // object. The eleven are the ones looked up below.
  ASSERT_EQ(root.properties.size(), 11u);

  EXPECT_EQ(root.Find("left")->value.integer, 200);
  EXPECT_EQ(root.Find("Top")->value.integer, -8);
  EXPECT_EQ(root.Find("Caption")->value.kind, DfmValue::Kind::String);
  EXPECT_EQ(root.Find("Caption")->value.text, "It's a 'test' form");
  EXPECT_EQ(root.Find("Font.Name")->value.text, "MS Sans Serif");
  EXPECT_EQ(root.Find("Font.Style")->value.set, (std::vector<std::string>{"fsBold", "fsItalic"}));
  const DfmValue& lines = root.Find("Lines.Strings")->value;
  ASSERT_EQ(lines.kind, DfmValue::Kind::List);
  ASSERT_EQ(lines.items.size(), 2u);
  EXPECT_EQ(lines.items[0].text, "first");
  EXPECT_EQ(lines.items[1].text, "second line\ttab");
  EXPECT_EQ(root.Find("Hint")->value.text, "joined across lines");
  EXPECT_DOUBLE_EQ(root.Find("Scale")->value.number, 1.5);
  EXPECT_EQ(root.Find("Mask")->value.integer, 0xFF);
  // An empty set still has the kind Set and just has no members, which keeps it distinct from a
  // property that is absent.
  EXPECT_EQ(root.Find("Empty")->value.kind, DfmValue::Kind::Set);
  EXPECT_TRUE(root.Find("Empty")->value.set.empty());
  // Visible is kept as an identifier: the parser leaves it to the user of the tree to turn true
  // into a boolean.
  EXPECT_TRUE(root.Find("Visible")->value.IsIdentifier("true"));
  EXPECT_EQ(root.Find("Visible")->line, 15);

  // Only direct children are counted. The button belongs to Panel1, so the form has two children
  // although the text describes three inner objects.
  ASSERT_EQ(root.children.size(), 2u);
  const vcl::DfmObject& panel = root.children[0];
  EXPECT_EQ(panel.name, "Panel1");
  ASSERT_EQ(panel.children.size(), 1u);
  EXPECT_EQ(panel.children[0].className, "TButton");
  EXPECT_EQ(panel.children[0].Find("Caption")->value.text, "Press Me!");
  // An object may be written without a name; its name is then empty and its class is still read.
  EXPECT_EQ(root.children[1].name, "");
  EXPECT_EQ(root.children[1].className, "TDataSource");
}

TEST(FormDescription, CharacterCodesAboveByteRangeAreUnicode) {
  // The page is chosen before parsing because character codes are turned into bytes of the ANSI
  // page: decimal 233 becomes E9, hexadecimal 20AC becomes 80, and the quoted x joins them to make
  // three bytes.
  vorel::platform::SelectCodePages(1252, 437);
  // U+00E9 is a byte of the ANSI page; U+20AC (the euro sign) is 0x80 in page 1252.
  const vcl::DfmObject root = vcl::ParseFormDescription("object A: TA\n S = #233#$20AC'x'\nend");
  EXPECT_EQ(root.Find("S")->value.text, "\xE9\x80x");
}

TEST(FormDescription, MalformedTextIsAnErrorNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "'object' expected on line 1"},
      {"object A: TA\n  Left = )\nend", "Invalid property value on line 2"},
      {"object A: TA\n  Left =", "Property value expected on line 2"},
      {"object A: TA\n  Left 3\nend", "'=' expected on line 2"},
      {"object A: TA\n  Caption = 'open\nend", "Unterminated string on line 2"},
      {"object A: TA\n  Style = [a b]\nend", "',' expected on line 2"},
      {"object A: TA\n  Items = ( 'a'\n", "')' expected on line 3"},
      {"object A: TA\n  Left = 1\n", "'end' expected on line 3"},
      {"object A: TA\nend\nend", "End of description expected on line 3"},
      {"object A: TA\n  X = 99999999999999999999\nend", "Invalid integer"},
      {"object A: TA\n  X = #\nend", "Invalid character code on line 2"},
      {"object : TA\nend", "Identifier expected on line 1"},
  };
  for (const Case& c : cases) {
    try {
      vcl::ParseFormDescription(c.text);
      // Reached only when parsing succeeded; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const vcl::EParserError& error) {
      // The message is searched rather than compared whole, so a case can give just the part that
      // matters, as "Invalid integer" does without a line.
      EXPECT_NE(error.Message().find(c.message), std::string::npos)
          << c.text << " gave: " << error.Message();
    }
  }
}

TEST(FormDescription, DeepNestingIsAnErrorNotACrash) {
  std::string text;
  // None of these objects is closed, so the text is wrong at any depth. The depth is the point:
  // the parser has to give up with its own error before nested calls could exhaust the stack. The
  // lists below check the same for values.
  for (int i = 0; i < 100000; ++i) text += "object A: TA\n";
  EXPECT_THROW(vcl::ParseFormDescription(text), vcl::EParserError);
  std::string lists = "object A: TA\n X = " + std::string(100000, '(');
  EXPECT_THROW(vcl::ParseFormDescription(lists), vcl::EParserError);
}

// Damaged descriptions (bytes overwritten, dropped or doubled) are read or refused with a parser
// error; nothing else may come out of the reader.
TEST(FormDescription, DamagedTextIsReadOrRefusedNeverAnythingElse) {
  vorel::platform::SelectCodePages(1252, 437);
  const std::string sample(SampleFormText);
  const char bytes[] = "=:'#$()[]<>,+.-0123456789eE\n\t\x80\xff\0aZ_";
  // The fixed seed makes every run produce the same damaged texts, so a reported round can be
  // repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string text = sample;
    const int edits = 1 + static_cast<int>(random() % 4);
    // Erasing can use up the text, and the check for empty keeps the modulo below from dividing by
    // zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          // The array holds a zero byte in its middle, so its length comes from sizeof, less one
          // for the terminator; a string length would stop early.
          text[at] = bytes[random() % (sizeof bytes - 1)];
          break;
        case 1:
          // Between 1 and 8 bytes go; near the end of the text erase simply removes what is left.
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, text.substr(at, 1 + random() % 8));
          break;
      }
    }
    try {
      vcl::ParseFormDescription(text);
    } catch (const vcl::EParserError&) {
    } catch (const std::exception& error) {
      // The damaged text is printed with the round, so the failing input can be parsed on its own.
      ADD_FAILURE() << "round " << round << ": " << error.what() << "\n" << text;
    }
  }
}

}  // namespace
