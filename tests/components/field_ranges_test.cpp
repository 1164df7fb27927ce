// Number fields take the range their table field's width and decimals allow: a value outside it
// is refused when it is set, before anything reaches the engine, and every value inside it is
// one the engine stores.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"
#include "vcl/db/fieldtypes.h"

namespace vorel::test {
namespace {

class FieldRangesTest : public ComponentTest {};

TEST_F(FieldRangesTest, AYearThatDoesNotFitIsRefusedAtTheFieldInTheDefaultErrorMode) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  const std::string before = ReadFileBytes("movie.DBF");
  auto dbf = MovieDbf();
  dbf->Open();
  // The default error mode: an engine error would show "Program halted." and end this process.
  RaiseOnError = false;
  ASSERT_TRUE(HandleErrorsAtOnce);
  vcl::TField& year = dbf->FieldByName("year");
  dbf->Edit();
  try {
    year.SetText("12345");
    ADD_FAILURE() << "the field took 12345";
  } catch (const vcl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              "12345 is not a valid value for field 'YEAR'. The allowed range is -999 to 9999");
  }
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(dbf->State(), vcl::dsEdit) << "the record stays in edit";
  EXPECT_EQ(year.AsInteger(), 1979);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
  dbf->Cancel();
  dbf->Close();
  EXPECT_EQ(ReadFileBytes("movie.DBF"), before);
  EXPECT_TRUE(TakeMessages().empty());
}

// Sets value, posts it and answers the field's stored text.
std::string PostAndRead(TVrDbf& dbf, vcl::TField& field, double value) {
  dbf.Edit();
  field.SetAsFloat(value);
  dbf.Post();
  return FieldStoredText(field.FieldNo());
}

std::string RightAligned(const std::string& text, int width) {
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

TEST_F(FieldRangesTest, TheRangeIsWhatTheWidthAndDecimalsHold) {
  const struct {
    const char* line;
    const char* name;
    double min, max;
    const char* minText;  // as stored
    const char* maxText;
    double step;  // the last place of the field
  } cases[] = {
      {"n1, N, 1, 0", "N1", 0, 9, "0", "9", 1},
      {"year, N, 4, 0", "YEAR", -999, 9999, "-999", "9999", 1},
      {"n9, N, 9, 0", "N9", -99999999, 999999999, "-99999999", "999999999", 1},
      {"wide, N, 12, 0", "WIDE", -99999999999, 999999999999, "-99999999999", "999999999999", 1},
      {"price, N, 7, 2", "PRICE", -999.99, 9999.99, "-999.99", "9999.99", 0.01},
      {"small, N, 4, 2", "SMALL", 0, 9.99, "0.00", "9.99", 0.01},
      {"ratio, F, 10, 3", "RATIO", -99999.999, 999999.999, "-99999.999", "999999.999", 0.001},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  lines.push_back("huge, N, 20, 0");
  auto dbf = std::make_unique<TVrDbf>();
  dbf->SetName("Ranges");
  dbf->SetDbfFields(lines);
  dbf->SetDbfFileName("ranges.dbf");
  dbf->Open();
  dbf->Append();
  dbf->Post();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    vcl::TField& field = dbf->FieldByName(c.name);
    double min = 0, max = 0;
    ASSERT_TRUE(RangeOf(field, min, max));
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
    // Both ends are stored as they are (RaiseOnError: an engine refusal would throw).
    EXPECT_EQ(PostAndRead(*dbf, field, c.min), RightAligned(c.minText, field.Size()));
    EXPECT_EQ(PostAndRead(*dbf, field, c.max), RightAligned(c.maxText, field.Size()));
    // One place beyond either end: the field refuses it, and without the range the engine
    // would refuse it too, so the range is no narrower than the field.
    for (const double beyond : {c.max + c.step, c.min - c.step}) {
      SCOPED_TRACE(beyond);
      dbf->Edit();
      EXPECT_THROW(field.SetAsFloat(beyond), vcl::EDatabaseError);
      ClearRange(field);
      // Numbers kept as stored text meet the engine as they are set, the others at the post.
      EXPECT_THROW(
          {
            field.SetAsFloat(beyond);
            dbf->Post();
          },
          vcl::Exception);
      dbf->Cancel();
      SetRange(field, c.min, c.max);
    }
  }
  // The widest integer field takes every 64-bit integer.
  auto& huge = dynamic_cast<vcl::TLargeintField&>(dbf->FieldByName("huge"));
  EXPECT_EQ(huge.MinValue(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(huge.MaxValue(), std::numeric_limits<int64_t>::max());
  dbf->Close();
  // A field of another program with no place for a digit before the point holds no value the
  // engine could write: no range, the engine refuses every value.
  TDTField narrow;
  narrow.fieldType = 'N';
  narrow.length = 3;
  narrow.decimals = 2;
  double min = 0, max = 0;
  EXPECT_FALSE(narrow.FloatRange(min, max));
}

TEST_F(FieldRangesTest, ARangeTheApplicationGaveAFieldStays) {
  CreateMovies({});
  auto dbf = MovieDbf();
  auto* year = new vcl::TIntegerField(dbf.get());
  year->SetFieldName("YEAR");
  year->SetMinValue(1888);
  year->SetMaxValue(2100);
  year->SetDataSet(dbf.get());
  dbf->Open();
  EXPECT_EQ(year->MinValue(), 1888);
  EXPECT_EQ(year->MaxValue(), 2100);
  dbf->Append();
  EXPECT_THROW(year->SetAsInteger(1850), vcl::EDatabaseError);
  year->SetAsInteger(1895);
  dbf->Post();
  EXPECT_EQ(year->AsInteger(), 1895);
}

TEST_F(FieldRangesTest, APersistentFieldTakesTheRangeOfTheTableOpenNow) {
  CreateMovies({});
  {
    TVrDbf wider;
    wider.SetName("Wider");
    wider.SetDbfFields({"title, C, 20, 0", "year, N, 6, 0", "premiere, D, 10, 0"});
    wider.SetDbfFileName("wider.dbf");
    wider.Open();
  }
  auto dbf = MovieDbf();
  auto* year = new vcl::TIntegerField(dbf.get());
  year->SetFieldName("YEAR");
  year->SetDataSet(dbf.get());
  dbf->Open();
  EXPECT_EQ(year->MaxValue(), 9999);
  dbf->Close();
  dbf->SetDbfFileName("wider.dbf");
  dbf->Open();
  EXPECT_EQ(year->MinValue(), -99999);
  EXPECT_EQ(year->MaxValue(), 999999);
  dbf->Append();
  year->SetAsInteger(12345);
  dbf->Post();
  EXPECT_EQ(FieldStoredText(year->FieldNo()), " 12345");
}

}  // namespace
}  // namespace vorel::test
