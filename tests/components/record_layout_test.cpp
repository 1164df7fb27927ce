// The data area of the DBF dataset and the conversions between the engine's typed record, the
// data area and the framework's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/locale.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"
#include "vcl/core/datetime.h"

namespace vorel::test {
namespace {

// Opens the protected buffer of the dataset to the tests.
class ProbeDbf : public TVrDbf {
 public:
  using TVrDbf::TVrDbf;
  // Hands out the raw data area of the current record, so a test can plant bytes that the field
  // setters would refuse. It hides the inherited Active(), so on a ProbeDbf this name does not
  // tell whether the dataset is open.
  char* Active() { return ActiveBuffer(); }
};

class RecordLayoutTest : public ComponentTest {
 protected:
  // The properties are set before Open, which creates the table from the field list if the file is
  // missing and otherwise opens the existing one.
  std::unique_ptr<ProbeDbf> Open(const std::vector<std::string>& fields,
                                 const std::string& file = "probe.dbf",
                                 const std::string& name = "Probe") {
    auto dbf = std::make_unique<ProbeDbf>();
    dbf->SetName(name);
    dbf->SetDbfFields(fields);
    dbf->SetDbfFileName(file);
    dbf->Open();
    return dbf;
  }
  // The typed record of the dataset's work area.
  uint8_t* Typed(TVrDataSet& dbf) {
    // Selects the dataset's area because CurrentWorkArea() follows the global selection, and
    // leaves it selected. The dataset must be open.
    Select(dbf.WorkAreaNumber());
    // Points into the engine's own memory and is no copy, so later writes show through the same
    // pointer.
    return CurrentWorkArea()->typedRecord;
  }
};

TEST_F(RecordLayoutTest, TheDemoTableHasA34ByteDataArea) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  auto dbf = MovieDbf();
  dbf->Open();
  EXPECT_EQ(dbf->ComputeRecordSize(), 34);
  EXPECT_EQ(dbf->DataAreaSize(), 34);
  // The flag takes byte 0, title a length byte and 20 characters (1 to 21), year a 4-byte integer
  // (22 to 25) and premiere an 8-byte double (26 to 33), which makes 34.
  EXPECT_EQ(dbf->FieldOffsets(), (std::vector<uint16_t>{1, 22, 26}));
  EXPECT_EQ(dbf->BufferSize(), 34 + 6 + 4);
  const TDbfFieldProps& catalogue = *dbf->Catalogue();
  ASSERT_EQ(catalogue.Count(), 3);
  EXPECT_EQ(catalogue.Offset(1), 1);
  EXPECT_EQ(catalogue.Offset(2), 22);
  // The offsets match those of the data area only because the date comes last: it takes 8 bytes
  // there but 11 here, a length byte and ten characters.
  EXPECT_EQ(catalogue.Offset(3), 26);  // the typed record: 1 + 21 + 4 + 11 = 37 bytes
  EXPECT_TRUE(catalogue.Live());
}

TEST_F(RecordLayoutTest, FieldsReadTheDataAreaAsTheFrameworkExpectsIt) {
  auto dbf =
      Open({"name, C, 10, 0", "price, N, 8, 2", "qty, N, 5, 0", "paid, L, 1, 0", "due, D, 8, 0"});
  dbf->Append();
  dbf->FieldByName("name").SetAsString("Bolt   ");
  dbf->FieldByName("price").SetAsFloat(2.345678);
  dbf->FieldByName("qty").SetAsInteger(-12);
  dbf->FieldByName("paid").SetAsBoolean(true);
  dbf->Post();
  // Trailing blanks are not delivered; the decimals are rounded as the engine shows them.
  EXPECT_EQ(dbf->FieldByName("name").AsString(), "Bolt");
  char raw[11];
  // The filler shows that GetData writes the zeros itself; bytes it left alone would still read
  // 'x'.
  std::memset(raw, 'x', sizeof raw);
  ASSERT_TRUE(dbf->FieldByName("name").GetData(raw));
  // The explicit length 11 keeps the zeros in the comparison; without it the string would end
  // after "Bolt".
  EXPECT_EQ(std::string(raw, 11), std::string("Bolt\0\0\0\0\0\0\0", 11));
  EXPECT_DOUBLE_EQ(dbf->FieldByName("price").AsFloat(), 2.35);
  EXPECT_EQ(dbf->FieldByName("qty").AsInteger(), -12);
  EXPECT_TRUE(dbf->FieldByName("paid").AsBoolean());
  EXPECT_TRUE(dbf->FieldByName("due").IsNull());  // the blank date
  EXPECT_EQ(dbf->FieldByName("due").DisplayText(), "");

  // 1.005 is held as slightly less: whatever the engine's two-decimal text says is the value.
  dbf->Edit();
  dbf->FieldByName("price").SetAsFloat(1.005);
  dbf->Post();
  const double price = dbf->FieldByName("price").AsFloat();
  // Either 1.00 or 1.01 is accepted, so the test asks for a whole number of hundredths, and the
  // tolerance below lets both pass, each being 0.005 away.
  EXPECT_NEAR(price * 100, std::round(price * 100), 1e-9);
  EXPECT_NEAR(price, 1.005, 0.0051);
}

TEST_F(RecordLayoutTest, WritingOneFieldLeavesTheOthersInTheTypedRecord) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  auto dbf = Open(MovieFields, "movie.DBF", "VrDbf1");
  uint8_t* typed = Typed(*dbf);
  // A copy of all 37 bytes, needed because the write below changes the typed record in place.
  const std::vector<uint8_t> before(typed, typed + 37);
  std::vector<char> buffer(dbf->BufferSize(), 0);
  buffer[0] = 1;  // deleted
  // Length byte and text of another title. It is planted so that a write touching more than the
  // requested field would be noticed.
  buffer[1] = 3;
  std::memcpy(&buffer[2], "Zed", 3);
  const int32_t year = 2001;
  std::memcpy(&buffer[22], &year, 4);
  // Fields are numbered from 1, so 2 is year, at offset 22 on both sides.
  dbf->WriteEngineRecord(buffer.data(), 2);
  // The deleted flag is carried over even though only one field was asked for.
  EXPECT_EQ(typed[0], 1);
  EXPECT_EQ(std::memcmp(typed + 1, before.data() + 1, 21), 0);  // title untouched
  int32_t stored = 0;
  std::memcpy(&stored, typed + 22, 4);
  EXPECT_EQ(stored, 2001);
  EXPECT_EQ(std::memcmp(typed + 26, before.data() + 26, 11), 0);  // premiere untouched
}

TEST_F(RecordLayoutTest, DatesTravelBetweenTheEngineTextAndTheFramework) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  auto dbf = Open(MovieFields, "movie.DBF", "VrDbf1");
  vcl::TField& premiere = dbf->FieldByName("premiere");
  EXPECT_EQ(premiere.AsDateTime(), vcl::EncodeDate(1979, 5, 25));
  EXPECT_EQ(premiere.DisplayText(), "05/25/1979");
  dbf->Edit();
  premiere.SetText("02/29/2000");
  EXPECT_EQ(premiere.AsDateTime(), vcl::EncodeDate(2000, 2, 29));
  uint8_t* typed = Typed(*dbf);
  // Byte 26 holds the length and the text starts at 27. The new date is already in the typed
  // record before any Post.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(typed + 27), typed[26]), "02/29/2000");
  premiere.SetText("  /  /    ");  // the blank date of this date type clears the field
  EXPECT_TRUE(premiere.IsNull());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(typed + 27), typed[26]), EmptyDate(0));
  // The field's own conversion throws before the engine sees the text, which is why no engine
  // message is waiting afterwards.
  EXPECT_THROW(premiere.SetText("13/45/2000"), vcl::EConvertError);
  EXPECT_TRUE(TakeMessages().empty());

  // A value the engine cannot hold as a date is replaced by the blank date, with a message
  // (a five-digit year must not be cut down to another, valid, date).
  char* active = dbf->Active();
  // One value beyond each end of the range: 800,000 days before day zero, and 1 January 10000.
  for (const double outOfRange : {-800'000.0, vcl::EncodeDate(9999, 12, 31) + 1}) {
    // Written straight into the data area at premiere's offset, with memcpy because a double at
    // byte 26 need not be aligned.
    std::memcpy(active + 26, &outOfRange, 8);
    dbf->WriteEngineRecord(active, 3);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"        Invalid date       "})
        << outOfRange;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(typed + 27), typed[26]), EmptyDate(0));
  }
  // Gives up the edit, so none of the planted values is posted.
  dbf->Cancel();
}

TEST_F(RecordLayoutTest, DateTextWithoutCenturyTakesItFromTheEpochWindow) {
  CenturyOn = 0;
  // Two-digit years fall into the hundred years from 1950: 79 becomes 1979, while 21 would be
  // 1921, before the window, and so becomes 2021.
  Epoch = 1950;
  struct Case {
    uint8_t type;
    const char* text;
    int year, month, day;
  };
  const Case cases[] = {{0, "05/25/79", 1979, 5, 25},
                        {0, "05/25/21", 2021, 5, 25},
                        {1, "79.05.25", 1979, 5, 25},
                        {5, "25.05.79", 1979, 5, 25}};
  for (const Case& c : cases) {
    // The date type sets both the order of the parts and the separator, so it must be set before
    // each text is converted.
    SetDateType(c.type);
    EXPECT_EQ(DateTextToValue(c.text, false), vcl::EncodeDate(c.year, c.month, c.day)) << c.text;
  }
  SetDateType(0);
  EXPECT_EQ(DateTextToValue("  /  /  ", false), 0);
  // Without throwing, unreadable text gives 0 just like the blank date; only passing true tells
  // the two apart.
  EXPECT_EQ(DateTextToValue("garbage", false), 0);
  EXPECT_THROW(DateTextToValue("garbage", true), vcl::EConvertError);
}

TEST_F(RecordLayoutTest, TheBlankDateWithoutCenturyClearsADateField) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  // Set before Open so that the field shows and accepts two-digit years.
  CenturyOn = 0;
  SetDateType(0);
  auto dbf = MovieDbf();
  dbf->Open();
  EXPECT_EQ(dbf->FieldByName("premiere").DisplayText(), "05/25/79");
  dbf->Edit();
  // The blank date has the width of the current format: eight characters here, ten when the
  // century is on.
  dbf->FieldByName("premiere").SetText("  /  /  ");
  EXPECT_TRUE(dbf->FieldByName("premiere").IsNull());
  dbf->Cancel();
}

TEST_F(RecordLayoutTest, NumericFieldClassesTakeSizesUpToTwenty) {
  TVrFloatField real;
  TVrIntegerField integer;
  EXPECT_NO_THROW(real.SetSize(20));
  EXPECT_NO_THROW(integer.SetSize(20));
  // Size 0 is accepted for an integer field, so the limits tested are 0 and 20, with -1 and 21
  // refused.
  EXPECT_NO_THROW(integer.SetSize(0));
  EXPECT_THROW(real.SetSize(21), vcl::EDatabaseError);
  EXPECT_THROW(integer.SetSize(21), vcl::EDatabaseError);
  EXPECT_THROW(integer.SetSize(-1), vcl::EDatabaseError);
}

}  // namespace
}  // namespace vorel::test

namespace vorel::test {
namespace {

// Restarts the units under another locale and puts the environment back afterwards.
class LocaleStartUpTest : public ::testing::Test {
 protected:
  LocaleStartUpTest() {
    if (const char* all = std::getenv("LC_ALL")) saved_ = all;
  }
  ~LocaleStartUpTest() override {
    // An LC_ALL that was set but empty is saved like a missing one, so it ends up unset.
    if (saved_.empty())
      unsetenv("LC_ALL");
    else
      setenv("LC_ALL", saved_.c_str(), 1);
    // Must follow the restoring of LC_ALL, since the formats are taken from the locale then in
    // force; otherwise the German ones would carry over into later tests.
    platform::ResetFormatsFromLocale();
  }
  std::string saved_;
};

TEST_F(LocaleStartUpTest, TheDatasetUnitAdoptsThePlatformsFormats) {
  // Must precede the EngineScope, whose start-up adopts the formats of the locale.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EngineScope engine;
  EXPECT_EQ(DateType, 5);  // day first, "." as separator
  EXPECT_EQ(CenturyOn, 1);
  EXPECT_EQ(DecimalPoint, ',');
  EXPECT_EQ(ThousandsSeparator, '.');
  // The words stay English under the German locale; only date and number formats follow it.
  EXPECT_EQ(YesWord, "yes");
  EXPECT_EQ(TrueWord, "True");
  EXPECT_EQ(DbfWarningMode(), 2);
  EXPECT_EQ(DateTextToValue("24.12.1999", false), vcl::EncodeDate(1999, 12, 24));
}

}  // namespace
}  // namespace vorel::test
