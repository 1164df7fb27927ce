// Field classes: typed accessors and texts under the format settings, size checks, validation,
// text events, BLOB streams, and field creation from the definitions.
#include <functional>
#include <limits>

#include "tests/vcl/db_fixture.h"
#include "vcl/core/sysutils.h"

namespace vorel::test {
namespace {

using namespace vcl;

// Copies the global format settings when constructed and puts them back when destroyed, so a test
// may change separators freely without affecting the next one.
struct FormatsGuard {
  vorel::platform::FormatSettingsRecord saved = FormatSettings;
  ~FormatsGuard() { FormatSettings = saved; }
};

// Opens a dataset over two rows, one filled and one entirely null, with the first row current. The
// dataset holds a pointer to the table and is declared after it, so it is destroyed first.
class FieldsTest : public ::testing::Test {
 protected:
  FieldsTest() {
    // Six values for seven columns: stamp gets none and reads as null.
    table.AddRow({"Ann", 41, 2.5, Variant::FromDate(EncodeDate(1983, 12, 24)), true, "notes"});
    table.AddRow({});
    data.SetName("Things");
    data.Open();
  }
  TField& F(const char* name) { return data.FieldByName(name); }

  TempDir dir;
  FormatsGuard formats;
  MemTable table{{{"name", ftString, 5},
                  {"age", ftInteger},
                  {"price", ftFloat},
                  {"born", ftDate},
                  {"member", ftBoolean},
                  {"notes", ftMemo},
                  {"stamp", ftDateTime}}};
  TMemDataSet data{nullptr, &table};
};

// Opening without prepared fields creates one per definition, in the same order, and closing
// removes them again.
TEST_F(FieldsTest, DefaultFieldsFollowTheDefinitions) {
  struct Expect {
    const char* name;
    TFieldType type;
    int dataSize;
    TAlignment alignment;
  };
  // DataSize is the space a value takes, not the declared size: the string of 5 needs 6, and the
  // memo reports 0.
  const Expect expected[] = {
      {"name", ftString, 6, taLeftJustify},    {"age", ftInteger, 4, taRightJustify},
      {"price", ftFloat, 8, taRightJustify},   {"born", ftDate, 4, taLeftJustify},
      {"member", ftBoolean, 2, taLeftJustify}, {"notes", ftMemo, 0, taLeftJustify},
      {"stamp", ftDateTime, 8, taLeftJustify}};
  ASSERT_EQ(data.FieldCount(), 7);
  EXPECT_TRUE(data.DefaultFields());
  for (int i = 0; i < 7; ++i) {
    TField* f = data.Fields()[i];
    EXPECT_EQ(f->FieldName(), expected[i].name);
    EXPECT_EQ(f->DataType(), expected[i].type) << f->FieldName();
    EXPECT_EQ(f->DataSize(), expected[i].dataSize) << f->FieldName();
    EXPECT_EQ(f->Alignment(), expected[i].alignment) << f->FieldName();
    // FieldNo counts from 1 and Index from 0, so FieldByNumber(3) below is the field at index 2,
    // price.
    EXPECT_EQ(f->FieldNo(), i + 1);
    EXPECT_EQ(f->Index(), i);
  }
  EXPECT_EQ(data.FieldByName("name").DisplayWidth(), 5);
  EXPECT_EQ(data.Fields().FieldByNumber(3), &data.FieldByName("price"));
  data.Close();
  EXPECT_EQ(data.FieldCount(), 0) << "fields created by default go with the cursor";
}

// Reads every type under comma and dot formats, writes new values through the text and typed
// setters, posts them and reads them back.
TEST_F(FieldsTest, TypedValuesAndTextsFollowTheFormatSettings) {
  FormatSettings.decimalSeparator = ',';
  FormatSettings.shortDateFormat = "dd.MM.yyyy";
  FormatSettings.dateSeparator = '.';
  EXPECT_EQ(F("name").AsString(), "Ann");
  EXPECT_EQ(F("age").AsFloat(), 41.0);
  EXPECT_EQ(F("price").DisplayText(), "2,5");
  // 2.5 becomes 3: the half is rounded up, not to the even 2.
  EXPECT_EQ(F("price").AsInteger(), 3);
  EXPECT_EQ(F("born").DisplayText(), "24.12.1983");
  EXPECT_EQ(F("born").AsDateTime(), EncodeDate(1983, 12, 24));
  EXPECT_EQ(F("member").AsString(), "True");
  EXPECT_EQ(F("notes").AsString(), "notes");
  // The display text stands in for the contents: "(MEMO)" when there are some and "(Memo)" once
  // the field is cleared, as at the end of this test.
  EXPECT_EQ(F("notes").DisplayText(), "(MEMO)");
  EXPECT_EQ(F("born").AsVariant(), Variant::FromDate(EncodeDate(1983, 12, 24)));
  EXPECT_TRUE(F("stamp").IsNull());
  EXPECT_TRUE(F("stamp").AsVariant().IsNull());

  data.Edit();
  F("name").SetAsString("Bartholomew");  // cut to the field size
  F("price").SetText("1234,25");
  // The short date format puts the day first, so this is 1 February 2003 and not 2 January.
  F("born").SetText("01.02.2003");
  // A shortened text is enough: "f" is taken for False, whereas "maybe" is refused further down.
  F("member").SetText("f");
  // Empty text stores null in a number field, not 0.
  F("age").SetText("");
  F("stamp").SetAsDateTime(EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0));
  F("notes").SetAsString("longer notes");
  data.Post();
  EXPECT_EQ(F("name").AsString(), "Barth");
  EXPECT_EQ(F("price").AsFloat(), 1234.25);
  EXPECT_EQ(F("born").AsDateTime(), EncodeDate(2003, 2, 1));
  EXPECT_FALSE(F("member").AsBoolean());
  EXPECT_TRUE(F("age").IsNull());
  EXPECT_EQ(F("age").AsString(), "");
  EXPECT_EQ(F("stamp").DisplayText(), "03.02.2001 04:05:06");
  EXPECT_EQ(F("notes").AsString(), "longer notes");

  data.Edit();
  EXPECT_THROW(F("price").SetText("1.5"), EDatabaseError) << "only the configured separator";
  // A date that does not fit the format raises EConvertError, unlike the number and boolean texts
  // around it, which raise EDatabaseError.
  EXPECT_THROW(F("born").SetText("2003-02-01"), EConvertError);
  EXPECT_THROW(F("member").SetText("maybe"), EDatabaseError);
  EXPECT_THROW(F("member").AsDateTime(), EDatabaseError) << "Cannot access field as type";
  F("notes").Clear();
  EXPECT_TRUE(F("notes").IsNull());
  EXPECT_EQ(F("notes").DisplayText(), "(Memo)");
}

// Moves to the row added without values. Null stays visible through IsNull and AsVariant, while
// the typed accessors have to return something.
TEST_F(FieldsTest, NullRowReadsAsNullEverywhere) {
  data.Next();
  for (TField* f : data.Fields()) {
    EXPECT_TRUE(f->IsNull()) << f->FieldName();
    EXPECT_TRUE(f->AsVariant().IsNull()) << f->FieldName();
    EXPECT_EQ(f->Text(), "") << f->FieldName();
  }
  // A null number or date reads as 0, so a caller who must tell the two apart has to ask IsNull.
  EXPECT_EQ(F("age").AsInteger(), 0);
  EXPECT_EQ(F("born").AsDateTime(), 0.0);
}

// Tries SetSize on bare fields that belong to no dataset.
TEST(FieldSizes, EachClassChecksItsSize) {
  struct Case {
    TFieldClass fieldClass;
    int size;
    bool accepted;
  };
  // Strings take 0 up to and including MaxSize. The integer class takes 0 but not its own byte
  // width, because its size is fixed by the type; the float, date and boolean rows refuse a
  // non-zero size in the same way. A memo takes 100, and a BLOB refuses a negative size.
  const Case cases[] = {
      {&CreateFieldOfClass<TStringField>, 0, true},
      {&CreateFieldOfClass<TStringField>, TStringField::MaxSize, true},
      {&CreateFieldOfClass<TStringField>, TStringField::MaxSize + 1, false},
      {&CreateFieldOfClass<TStringField>, -1, false},
      {&CreateFieldOfClass<TIntegerField>, 0, true},
      {&CreateFieldOfClass<TIntegerField>, 4, false},
      {&CreateFieldOfClass<TFloatField>, 8, false},
      {&CreateFieldOfClass<TDateField>, 1, false},
      {&CreateFieldOfClass<TBooleanField>, 2, false},
      {&CreateFieldOfClass<TMemoField>, 100, true},
      {&CreateFieldOfClass<TBlobField>, -1, false},
  };
  for (const Case& c : cases) {
    // Created without an owner, so the unique_ptr is what deletes the field.
    std::unique_ptr<TField> field(c.fieldClass(nullptr));
    if (c.accepted) {
      EXPECT_NO_THROW(field->SetSize(c.size)) << FieldTypeName(field->DataType()) << c.size;
      EXPECT_EQ(field->Size(), c.size);
    } else {
      EXPECT_THROW(field->SetSize(c.size), EDatabaseError) << FieldTypeName(field->DataType());
    }
  }
}

TEST_F(FieldsTest, ValidationSeesThePendingValueAndMayRefuseIt) {
  std::vector<int> seen;
  // While OnValidate runs, the field reads as the value about to be stored. For the second
  // assignment the handler sees -1 although the record still holds 50.
  F("age").OnValidate = [&](TField& f) {
    seen.push_back(f.AsInteger());
    // Throwing from the handler is how a value is refused: it reaches the caller of SetAsInteger,
    // and neither the store nor OnChange follows.
    if (f.AsInteger() < 0) throw EDatabaseError("Age cannot be negative");
  };
  int changes = 0;
  F("age").OnChange = [&](TField&) { ++changes; };
  data.Edit();
  F("age").SetAsInteger(50);
  EXPECT_THROW(F("age").SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(F("age").AsInteger(), 50) << "a refused value is not stored";
  EXPECT_EQ(seen, (std::vector<int>{50, -1}));
  // Only the accepted 50 was reported as a change.
  EXPECT_EQ(changes, 1);
}

TEST_F(FieldsTest, TextEventsReplaceTheTextSteps) {
  // The display flag tells the two uses apart: DisplayText gets the unit, and Text gets the bare
  // number a user would edit.
  F("age").OnGetText = [](TField& f, std::string& text, bool display) {
    text = display ? f.AsString() + " years" : f.AsString();
  };
  // The handler takes over the conversion and must store the value itself. SetAsInteger does not
  // come back through this event, so "5" is multiplied once and gives 50.
  F("age").OnSetText = [](TField& f, const std::string& text) {
    f.SetAsInteger(StrToInt(text) * 10);
  };
  EXPECT_EQ(F("age").DisplayText(), "41 years");
  EXPECT_EQ(F("age").Text(), "41");
  data.Edit();
  F("age").SetText("5");
  EXPECT_EQ(F("age").AsInteger(), 50);
}

// The dataset is already open when the link is attached, so the log starts with "active"; after
// that each of the three property changes adds one "layout".
TEST_F(FieldsTest, DisplayChangesWhileOpenAreLayoutChanges) {
  TDataSource source;
  source.SetDataSet(&data);
  RecordingLink link;
  link.SetDataSource(&source);
  F("name").SetDisplayLabel("Name");
  F("name").SetVisible(false);
  F("name").SetDisplayWidth(30);
  EXPECT_EQ(link.log, (std::vector<std::string>{"active", "layout", "layout", "layout"}));
  EXPECT_EQ(F("name").DisplayName(), "Name");
  EXPECT_EQ(F("name").DisplayWidth(), 30);
}

// Number fields with a range: every way of setting a value is checked against it, a refused
// value leaves the field as it was, and 0 to 0 is no range.
TEST(FieldRange, ValuesOutsideTheRangeAreRefusedWhenSet) {
  TempDir dir;
  MemTable table{{{"age", ftInteger}, {"price", ftFloat}, {"big", ftLargeint}}};
  // One row of nulls, so there is a record to edit while the fields start without a value.
  table.AddRow({});
  TMemDataSet data(nullptr, &table);
  data.Open();
  // The range setters belong to the number classes, not to TField. Casting to a reference throws
  // if the dataset created a different class.
  auto& age = dynamic_cast<TIntegerField&>(data.FieldByName("age"));
  auto& price = dynamic_cast<TFloatField&>(data.FieldByName("price"));
  auto& big = dynamic_cast<TLargeintField&>(data.FieldByName("big"));
  age.SetMinValue(-999);
  age.SetMaxValue(9999);
  price.SetMinValue(-99.99);
  price.SetMaxValue(999.99);
  // Both ends lie beyond 32 bits, so a range kept in a 32-bit integer would fail the wide cases.
  big.SetMinValue(-99999999999);
  big.SetMaxValue(999999999999);
  // The refusal texts name a field by its label when it has one: 'Price' here, but 'age' and 'big'
  // for the others.
  price.SetDisplayLabel("Price");
  const std::string ageRange = " is not a valid value for field 'age'. The allowed range is ";
  // The cases run in order on the same record, so the stored text of a refused case is what the
  // last accepted one left. After "lower end" age stays at -999 through four refusals. The check
  // applies to the converted value: 9999.5 is rounded to 10000 first and refused as that.
  const struct {
    const char* what;
    TField* field;
    std::function<void(TField&)> set;
    const char* refusal;  // nullptr: accepted
    const char* stored;   // the field's text afterwards
  } cases[] = {
      {"upper end", &age, [](TField& f) { f.SetAsString("9999"); }, nullptr, "9999"},
      {"lower end", &age, [](TField& f) { f.SetAsInteger(-999); }, nullptr, "-999"},
      {"text above", &age, [](TField& f) { f.SetText("12345"); },
       "12345 is not a valid value for field 'age'. The allowed range is -999 to 9999", "-999"},
      {"integer below", &age, [](TField& f) { f.SetAsInteger(-1000); },
       "-1000 is not a valid value for field 'age'. The allowed range is -999 to 9999", "-999"},
      {"float rounded above", &age, [](TField& f) { f.SetAsFloat(9999.5); },
       "10000 is not a valid value for field 'age'. The allowed range is -999 to 9999", "-999"},
      {"variant above", &age, [](TField& f) { f.SetAsVariant(Variant(10000)); },
       "10000 is not a valid value for field 'age'. The allowed range is -999 to 9999", "-999"},
      {"float inside", &price, [](TField& f) { f.SetAsFloat(999.99); }, nullptr, "999.99"},
      {"float just above", &price, [](TField& f) { f.SetAsString("999.991"); },
       "999.991 is not a valid value for field 'Price'. The allowed range is -99.99 to 999.99",
       "999.99"},
      {"integer into float", &price, [](TField& f) { f.SetAsInteger(-100); },
       "-100 is not a valid value for field 'Price'. The allowed range is -99.99 to 999.99",
       "999.99"},
      {"not a number", &price,
       [](TField& f) { f.SetAsFloat(std::numeric_limits<double>::quiet_NaN()); },
       "NAN is not a valid value for field 'Price'. The allowed range is -99.99 to 999.99",
       "999.99"},
      {"wide inside", &big, [](TField& f) { f.SetAsString("-99999999999"); }, nullptr,
       "-99999999999"},
      {"wide above", &big,
       [](TField& f) { dynamic_cast<TLargeintField&>(f).SetAsLargeInt(1000000000000); },
       "1000000000000 is not a valid value for field 'big'. The allowed range is -99999999999 "
       "to 999999999999",
       "-99999999999"},
      {"wide from float", &big, [](TField& f) { f.SetAsFloat(-1e11); },
       "-100000000000 is not a valid value for field 'big'. The allowed range is -99999999999 "
       "to 999999999999",
       "-99999999999"},
  };
  // Assignments need edit mode; one edit serves the whole table, since a refusal does not end it.
  data.Edit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refusal) {
      try {
        c.set(*c.field);
        // Records the failure without throwing, so the stored value below is still compared.
        ADD_FAILURE() << "accepted";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), c.refusal);
      }
    } else {
      EXPECT_NO_THROW(c.set(*c.field));
    }
    // Checked after both outcomes, to show that a refusal left the old value alone.
    EXPECT_EQ(c.field->AsString(), c.stored);
  }
  // Without a range every value of the type is taken.
  age.SetMinValue(0);
  // Both ends are now 0, which switches the check off; the largest 32-bit integer passes.
  age.SetMaxValue(0);
  age.SetAsInteger(std::numeric_limits<int32_t>::max());
  price.SetMinValue(0);
  price.SetMaxValue(0);
  price.SetAsFloat(-1e300);
  EXPECT_EQ(age.AsInteger(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(price.AsFloat(), -1e300);
  // A range with one end 0 is a range.
  age.SetMaxValue(100);
  // The lower end is still 0 from above, so the range is 0 to 100: -1 is refused and 0 itself is
  // accepted.
  EXPECT_THROW(age.SetAsInteger(-1), EDatabaseError);
  age.SetAsInteger(0);
}

// An open that fails on a field must report which one and why, and leave the dataset inactive.
TEST(FieldCreation, UnknownTypesAndMismatchedFieldsAreRefused) {
  TempDir dir;
  MemTable table{{{"odd", ftUnknown}}};
  TMemDataSet data(nullptr, &table);
  try {
    data.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'odd' is of an unknown type");
  }
  EXPECT_FALSE(data.Active());

  MemTable numbers{{{"n", ftInteger}}};
  TMemDataSet typed(nullptr, &numbers);
  typed.SetName("Typed");
  // A field prepared before opening is kept and compared with the definition, in place of a
  // default one. A string field over an integer column makes the open fail.
  auto* wrong = new TStringField(&typed);
  wrong->SetFieldName("n");
  wrong->SetDataSet(&typed);
  try {
    typed.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    // "expecting" names the type of the prepared field and "actual" the type in the definition.
    EXPECT_EQ(e.Message(), "Typed: Type mismatch for field 'n', expecting: String actual: Integer");
  }
  auto* second = new TIntegerField(&typed);
  // Differs from the first field only in case, and that counts as the same name when it joins the
  // dataset.
  second->SetFieldName("N");
  EXPECT_THROW(second->SetDataSet(&typed), EDatabaseError) << "duplicate name";
}

TEST(FieldCreation, FieldDefsUpdateReadsTheDefinitionsWithoutOpening) {
  TempDir dir;
  MemTable table{{{"a", ftString, 3}, {"b", ftFloat}}};
  TMemDataSet data(nullptr, &table);
  // Fills the definitions from the table while the dataset stays closed.
  data.FieldDefs().Update();
  EXPECT_FALSE(data.Active());
  ASSERT_EQ(data.FieldDefs().Count(), 2);
  EXPECT_EQ(data.FieldDefs()[1].Name(), "b");
  // Definitions are found without regard to case, so "A" finds a; for the same reason adding "B"
  // below collides with b.
  EXPECT_EQ(data.FieldDefs().Find("A").Size(), 3);
  EXPECT_THROW(data.FieldDefs().Find("c"), EDatabaseError);
  EXPECT_THROW(data.FieldDefs().Add("B", ftInteger), EDatabaseError);
}

}  // namespace
}  // namespace vorel::test
