// String lists, streams and variants.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "vcl/core/exception.h"
#include "vcl/core/stream.h"
#include "vcl/core/strings.h"
#include "vcl/core/variant.h"

namespace vorel::test {
namespace {

using namespace vcl;

// Exercises the basic value holders through their public calls, with results small enough to work
// out by hand. String lists convert between lines and one text and report changes in pairs of
// events. Memory streams keep one position that reads, writes and seeks all move. Variants convert
// on request and throw a typed error when the value does not fit.
TEST(StringList, LinesTextAndCaseInsensitiveSearch) {
  TempDir dir;
  TStringList lines{"title, C, 20, 0", "year, N, 4, 0"};
  lines.Insert(1, "premiere, D, 10, 0");
  lines.Add("");
  EXPECT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines.IndexOf("YEAR, n, 4, 0"), 2);
  // The whole line has to match; a leading part is not enough.
  EXPECT_EQ(lines.IndexOf("year"), -1);
  // Each line gets its own newline, so the empty last line shows up as a second one at the end.
  EXPECT_EQ(lines.Text(), "title, C, 20, 0\npremiere, D, 10, 0\nyear, N, 4, 0\n\n");
  lines.Delete(3);
  lines.Put(0, "name, C, 10, 0");
  EXPECT_EQ(lines[0], "name, C, 10, 0");

  TStringList copy;
  copy.SetText("a\r\nb\rc\n\nd\n");
  // CR LF, CR and LF each end one line: a, b, c, an empty line and d. The final newline does not
  // start a sixth.
  EXPECT_EQ(copy.Count(), 5);
  EXPECT_EQ(copy[3], "");
  EXPECT_EQ(copy[4], "d");
  copy.Assign(lines);
  EXPECT_TRUE(copy.Equals(lines));
  // Adding a list to itself must stop at the original three lines, or the loop would chase its own
  // growing end.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.Count(), 6);

  try {
    lines.Get(3);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(lines.Insert(5, "x"), EListError);
  EXPECT_THROW(lines.Delete(-1), EListError);
}

TEST(StringList, ChangeEventsOncePerUpdateGroup) {
  TempDir dir;
  TStringList lines;
  int changing = 0, changed = 0;
  lines.OnChanging = [&](TObject&) { ++changing; };
  lines.OnChange = [&](TObject&) { ++changed; };
  lines.Add("a");
  EXPECT_EQ(changed, 1);
  // Replacing all the lines counts as one change, not one for each line.
  lines.SetText("x\ny\nz");
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  lines.BeginUpdate();
  lines.Add("1");
  lines.Delete(0);
  EXPECT_EQ(changed, 2);
  lines.EndUpdate();
  EXPECT_EQ(changed, 3);
}

TEST(MemoryStream, ReadWriteSeekAndCopy) {
  TempDir dir;
  TMemoryStream s;
  s.WriteBuffer("hello world", 11);
  EXPECT_EQ(s.Position(), 11);
  EXPECT_EQ(s.Seek(-5, soEnd), 6);
  char buf[8] = {};
  // Read returns what is left, 5 of the 8 bytes, and the zeroed buffer ends the text. ReadBuffer
  // below throws instead when it comes up short.
  EXPECT_EQ(s.Read(buf, 8), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(s.Read(buf, 8), 0);
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
  s.Seek(0, soBeginning);
  s.Seek(6, soCurrent);
  // Overwrites the five bytes of "world" and grows the stream by one, from 11 to 12.
  s.WriteBuffer("there!", 6);
  EXPECT_EQ(s.Size(), 12);
  EXPECT_EQ(std::string(s.Memory(), 12), "hello there!");

  TMemoryStream copy;
  // A count of 0 copies the whole source from its start, although s stands at its end.
  EXPECT_EQ(copy.CopyFrom(s, 0), 12);
  copy.SetPosition(0);
  EXPECT_EQ(copy.ReadToEnd(), "hello there!");
  copy.SetSize(5);
  // Shrinking pulls the position back from 12 to the new end.
  EXPECT_EQ(copy.Position(), 5);
  copy.Clear();
  EXPECT_EQ(copy.Size(), 0);
}

TEST(VariantValues, ConversionsArraysAndComparison) {
  TempDir dir;
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_TRUE(Variant::Null().IsNull());
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  EXPECT_EQ(Variant(42).AsString(), "42");
  EXPECT_EQ(Variant("17").AsInteger(), 17);
  // The half is rounded up to 3, not to the even 2.
  EXPECT_EQ(Variant(2.5).AsInteger(), 3);
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_TRUE(Variant("false") == Variant("false"));
  EXPECT_FALSE(Variant("false").AsBoolean());
  // Numbers compare by value across types, but a number does not equal its text, and Null does not
  // equal Empty.
  EXPECT_EQ(Variant(3), Variant(3.0));
  EXPECT_FALSE(Variant(3) == Variant("3"));
  EXPECT_FALSE(Variant::Null() == Variant());
  Variant d = Variant::FromDate(EncodeDate(2000, 1, 2));
  EXPECT_EQ(d.Type(), VarType::Date);
  EXPECT_EQ(d.AsFloat(), 36527.0);

  Variant a = VarArrayOf({"Bert", 34, Variant::Null()});
  ASSERT_TRUE(VarIsArray(a));
  EXPECT_EQ(a.ElementCount(), 3);
  EXPECT_EQ(a[1].AsInteger(), 34);
  EXPECT_TRUE(a[2].IsNull());
  EXPECT_THROW(a[3], EVariantError);
  EXPECT_TRUE(a == VarArrayOf({"Bert", 34.0, Variant::Null()}));

  struct Bad {
    Variant value;
    const char* message;
  };
  // The value 1e12 is a number but exceeds 32 bits, so it fails like a wrong type.
  const Bad bad[] = {
      {Variant("abc"), "Could not convert variant of type (String) into type (Integer)"},
      {Variant::Null(), "Could not convert variant of type (Null) into type (Integer)"},
      {Variant(1e12), "Could not convert variant of type (Double) into type (Integer)"},
      {a, "Could not convert variant of type (Array) into type (Integer)"},
  };
  for (const Bad& b : bad) {
    try {
      b.value.AsInteger();
      ADD_FAILURE() << b.message;
    } catch (const EVariantError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
  EXPECT_THROW(VarToStr(a), EVariantError);
}

}  // namespace
}  // namespace vorel::test
