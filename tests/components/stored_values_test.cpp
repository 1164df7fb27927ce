// Values another program stored, through the dataset: shown and edited in full (wide integers,
// many decimals, any year), kept byte for byte when another field is edited, and refused when
// they do not fit their field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"
#include "tests/support/user_locale.h"
#include "vcl/core/datetime.h"
#include "vcl/db/fieldtypes.h"

namespace vorel::test {
namespace {

// Field order of the fixture, from 0.
enum Column { Name, Wide, NegWide, Decimals, Old, Far, NoDate, Unknown, Yes, Box };

// Tests on foreign.dbf share one path: write the table, keep its raw fields in original_, open it
// through the dataset, then read the file again and compare stored text. Expected rows start as
// copies of original_, so a field the test did not touch is checked as well.
class StoredValuesTest : public ComponentTest {
 protected:
  StoredValuesTest() {
    CenturyOn = 0;  // two-digit years: dates outside the century window would move
  }

  // foreign.dbf as python3-dbf writes it (text in code page 437): one record.
  void WriteForeignTable() {
    const std::string script = R"(
import dbf, datetime
t = dbf.Table('foreign.dbf', 'name C(10); wide N(15,0); negwide N(12,0); decimals N(19,6); '
              'old D; far D; nodate D; unknown L; yes L; box C(6)', codepage='cp437',
              dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Original', 123456789012345, -9876543210, 123456789.123456,
          datetime.date(1899, 12, 31), datetime.date(2100, 1, 1), None, None, True,
          '\u2500\u2500\u2510\u2500\u2500\u2510'))
t.close()
)";
    WriteFileBytes(dir_.File("write.py"), script);
    ASSERT_EQ(std::system("/usr/bin/python3 write.py"), 0);
    // Read before any dataset opens the file, so this is the state every later comparison starts
    // from.
    original_ = ReadStoredTable(dir_.File("foreign.dbf"));
    ASSERT_EQ(original_.records.size(), 1u);
    // What the cases are about, as python3-dbf stored it.
    const auto& stored = original_.records[0].fields;
    ASSERT_EQ(stored[Wide], "123456789012345");
    // Numbers are right-aligned: 123456789.123456 takes 16 characters, so three blanks fill the 19
    // of N(19,6).
    ASSERT_EQ(stored[Decimals], "   123456789.123456");
    ASSERT_EQ(stored[Unknown], "?");
    ASSERT_EQ(stored[Box], "\xC4\xC4\xBF\xC4\xC4\xBF");
  }

  // The caller owns the dataset. Tests that expect changed data close it before they call
  // Stored().
  std::unique_ptr<TVrDbf> OpenForeign() {
    auto dbf = std::make_unique<TVrDbf>();
    dbf->SetName("Foreign");
    dbf->SetDbfFileName("foreign.dbf");
    dbf->Open();
    return dbf;
  }

  // Reads the file anew on each call, past the dataset. A table without records gives an empty
  // vector, so the comparison fails instead of indexing a missing record.
  std::vector<std::string> Stored() {
    const StoredTable table = ReadStoredTable(dir_.File("foreign.dbf"));
    return table.records.empty() ? std::vector<std::string>() : table.records[0].fields;
  }

  StoredTable original_;
};

TEST_F(StoredValuesTest, AnEditOfAnotherFieldKeepsEveryStoredByte) {
  WriteForeignTable();
  auto dbf = OpenForeign();
  dbf->Edit();
  dbf->FieldByName("NAME").SetAsString("Changed");
  dbf->Post();
  dbf->Close();
  std::vector<std::string> expected = original_.records[0].fields;
  // NAME is C(10), so the seven letters are followed by three blanks in the file.
  expected[Name] = "Changed   ";
  EXPECT_EQ(Stored(), expected);
}

TEST_F(StoredValuesTest, WideIntegersDecimalsAndDatesShowAndEditTheirFullValue) {
  WriteForeignTable();
  auto dbf = OpenForeign();
  vcl::TField* wide = &dbf->FieldByName("WIDE");
  vcl::TField* negWide = &dbf->FieldByName("NEGWIDE");
  vcl::TField* decimals = &dbf->FieldByName("DECIMALS");
  ASSERT_EQ(wide->DataType(), vcl::ftLargeint);
  EXPECT_EQ(wide->AsString(), "123456789012345");
  // This value lies below the 32-bit minimum of -2147483648, so it has to be read through the
  // 64-bit accessor.
  EXPECT_EQ(static_cast<vcl::TLargeintField*>(negWide)->AsLargeInt(), -9876543210);
  // Exact equality holds because the stored text and the literal spell the same decimal number,
  // and both convert to the nearest double.
  EXPECT_EQ(decimals->AsFloat(), 123456789.123456);
  EXPECT_EQ(dbf->FieldByName("OLD").AsDateTime(), vcl::EncodeDate(1899, 12, 31));
  EXPECT_EQ(dbf->FieldByName("FAR").AsDateTime(), vcl::EncodeDate(2100, 1, 1));
  EXPECT_TRUE(dbf->FieldByName("NODATE").IsNull());

  dbf->Edit();
  // Fourteen digits and the minus sign use all 15 characters of the field, the longest negative
  // number it can hold.
  wide->SetAsString("-98765432101234");
  decimals->SetAsFloat(987654321.654321);
  dbf->FieldByName("OLD").SetAsDateTime(vcl::EncodeDate(1850, 6, 1));
  dbf->FieldByName("NODATE").SetAsDateTime(vcl::EncodeDate(2150, 2, 28));
  dbf->FieldByName("FAR").SetText("07/04/1776");  // typed with its century
  dbf->Post();
  dbf->Close();
  // NAME, NEGWIDE, UNKNOWN, YES and BOX keep their original text here, so the post must leave them
  // as they were.
  std::vector<std::string> expected = original_.records[0].fields;
  expected[Wide] = "-98765432101234";
  expected[Decimals] = "   987654321.654321";
  expected[Old] = "18500601";
  expected[NoDate] = "21500228";
  expected[Far] = "17760704";
  EXPECT_EQ(Stored(), expected);
}

TEST_F(StoredValuesTest, AValueThatDoesNotFitItsFieldIsRefused) {
  WriteForeignTable();
  auto dbf = OpenForeign();
  // The limits follow from the field width. N(15,0) holds 15 digits, or 14 after a minus sign.
  // N(19,6) leaves 19 - 6 - 1 = 12 places before the point, so its top value 999999999999.999999
  // reads as 1000000000000 at fifteen digits, and the negative limit, one place shorter, as
  // -100000000000.
  const struct {
    const char* field;
    const char* value;
    const char* refusal;
  } cases[] = {{"WIDE", "1234567890123456",
                "1234567890123456 is not a valid value for field 'WIDE'. The allowed range is "
                "-99999999999999 to 999999999999999"},
               {"NEGWIDE", "-987654321012",
                "-987654321012 is not a valid value for field 'NEGWIDE'. The allowed range is "
                "-99999999999 to 999999999999"},
               {"DECIMALS", "1e13",
                "10000000000000 is not a valid value for field 'DECIMALS'. The allowed range is "
                "-100000000000 to 1000000000000"}};  // fifteen digits, as FloatToStr gives them
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    vcl::TField& field = dbf->FieldByName(c.field);
    dbf->Edit();
    try {
      field.SetAsString(c.value);
      // Reached only when the assignment did not throw; without it a value that was accepted would
      // pass unnoticed.
      ADD_FAILURE() << "the field took it";
    } catch (const vcl::EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.refusal);
    }
    // Leaves the edit state, so that the next Edit() starts from the stored record again.
    dbf->Cancel();
    // Without the field's range the engine still refuses the value when the record is written.
    ClearRange(field);
    dbf->Edit();
    // Either the assignment or the post may throw, and the base exception class is accepted, since
    // the refusal no longer has to come from the field.
    EXPECT_THROW(
        {
          field.SetAsString(c.value);
          dbf->Post();
        },
        vcl::Exception);
    dbf->Cancel();
    // Read while the dataset is still open: neither refused attempt may have reached the file.
    EXPECT_EQ(Stored(), original_.records[0].fields);
  }
  dbf->Close();
}

TEST_F(StoredValuesTest, LocateFindsTheTextTheDatasetShows) {
  CreateMovies({{"Casablanca", 1942, "11/26/1942"}, {"Caf\xE9 Noir", 1959, "05/04/1959"}});
  auto dbf = MovieDbf();
  dbf->Open();
  EXPECT_TRUE(dbf->Locate("title", "Caf\xE9 Noir", {}));
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Caf\xE9 Noir");
  // Matches only if case folding covers the accented letter too (C9 against E9) and the key may be
  // a mere prefix of the title. Casablanca differs at the third letter.
  EXPECT_TRUE(dbf->Locate("title", "CAF\xC9", {vcl::loCaseInsensitive, vcl::loPartialKey}));
  EXPECT_EQ(dbf->FieldByName("year").AsInteger(), 1959);
}

// German writes a decimal comma, so a number formatted through the C library's locale would be
// stored as 12,50 instead of 12.50.
TEST_F(StoredValuesTest, StoredNumbersAndDatesDoNotFollowTheCLibraryLocale) {
  int tables = 0;
  for (const char* name : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    UserLocale locale(dir_.Path() / "locales", name);
    ASSERT_TRUE(locale.Active());
    // A new file name on each pass (values1.dbf, values2.dbf and so on) makes Open() create a
    // table, so no pass finds records of the one before.
    const std::string file = "values" + std::to_string(++tables) + ".dbf";
    {
      // The inner block destroys the dataset before the file is read back.
      TVrDbf dbf;
      dbf.SetName("Values");
      dbf.SetDbfFields({"amount, N, 10, 2", "count, N, 12, 0", "day, D, 8, 0"});
      dbf.SetDbfFileName(file);
      dbf.Open();
      dbf.Append();
      dbf.FieldByName("amount").SetAsFloat(12.5);
      dbf.FieldByName("count").SetAsString("-12345678901");
      dbf.FieldByName("day").SetAsDateTime(vcl::EncodeDate(1899, 12, 31));
      dbf.Post();
      dbf.Close();
    }
    const StoredTable table = ReadStoredTable(dir_.File(file));
    ASSERT_EQ(table.records.size(), 1u);
    // 12.5 gains its second decimal and five leading blanks to fill N 10,2, while the count fills
    // its 12 characters exactly, sign included.
    EXPECT_EQ(table.records[0].fields,
              (std::vector<std::string>{"     12.50", "-12345678901", "18991231"}));
  }
}

}  // namespace
}  // namespace vorel::test
