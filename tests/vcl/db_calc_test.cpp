// Calculated and lookup fields: their buffer area, when they are computed, and what may be
// written while they are.
#include "tests/vcl/db_fixture.h"

namespace vorel::test {
namespace {

using Rows = std::vector<std::string>;
using namespace vcl;

// Builds persistent fields by hand, where the calculated one gets its value from a handler that
// the dataset runs for the rows it fetches. The handler reads data fields and writes the
// calculated field, whose value lives in a buffer area of its own. Fields have to be attached
// before OpenWithLink, since opening lays out that area and fills the first window. Lookup fields
// take the same route, with a second dataset as the source instead of a handler.
class CalcFieldsTest : public DataSetTest {
 protected:
  // Persistent fields: the two columns and a calculated "twice" = 2 * age.
  void CreatePersistentFields() {
    // The dataset owns the fields it is passed to, so nothing here deletes them; name, size and
    // kind are set before the field is attached.
    auto* name = new TStringField(data.get());
    name->SetSize(10);
    name->SetFieldName("name");
    name->SetDataSet(data.get());
    auto* age = new TIntegerField(data.get());
    age->SetFieldName("age");
    age->SetDataSet(data.get());
    twice = new TIntegerField(data.get());
    twice->SetFieldName("twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(data.get());
    data->OnCalcFields = [this](TDataSet& d) {
      ++calcRuns;
      // A null age leaves the calculated field without a value instead of storing 2 * 0.
      if (!d.FieldByName("age").IsNull())
        d.FieldByName("twice").SetAsInteger(2 * d.FieldByName("age").AsInteger());
    };
  }
  TIntegerField* twice = nullptr;
  int calcRuns = 0;
};

TEST_F(CalcFieldsTest, EveryFetchedRowGetsItsCalculatedValues) {
  FillPeople(5);
  CreatePersistentFields();
  OpenWithLink(3);
  EXPECT_EQ(data->CalcFieldsSize(), 5) << "has-value byte and 4 value bytes";
  EXPECT_FALSE(data->DefaultFields());
  EXPECT_LE(twice->FieldNo(), 0);
  // Counted from the start of the calculated area, not of the record.
  EXPECT_EQ(twice->Offset(), 0);
  EXPECT_FALSE(twice->CanModify());
  EXPECT_EQ(link.RowTexts("twice"), (Rows{"42", "44", "46"}));
  data->Last();
  EXPECT_EQ(link.RowTexts("twice"), (Rows{"46", "48", "50"}));

  data->Close();
  EXPECT_EQ(data->FieldCount(), 3) << "persistent fields stay when the dataset closes";
}

TEST_F(CalcFieldsTest, ChangesRecalculateOnlyWithAutoCalcFields) {
  FillPeople(2);
  CreatePersistentFields();
  OpenWithLink(2);
  data->Edit();
  data->FieldByName("age").SetAsInteger(50);
  // Setting age runs the handler at once, before Post, so the field already shows 2 * 50.
  EXPECT_EQ(twice->AsInteger(), 100);

  // From here a changed age leaves the old 100 in place until Post fetches the row again and gives
  // 2 * 60.
  data->SetAutoCalcFields(false);
  data->FieldByName("age").SetAsInteger(60);
  EXPECT_EQ(twice->AsInteger(), 100);
  data->Post();  // refetched rows are calculated again
  EXPECT_EQ(twice->AsInteger(), 120);
}

TEST_F(CalcFieldsTest, DataFieldsCannotBeWrittenWhileCalculating) {
  FillPeople(1);
  CreatePersistentFields();
  std::string message;
  // Replaces the handler from CreatePersistentFields. The error is caught inside, so that opening
  // can go on and the test can look at the message afterwards.
  data->OnCalcFields = [&](TDataSet& d) {
    EXPECT_EQ(d.State(), dsCalcFields);
    try {
      d.FieldByName("age").SetAsInteger(1);
    } catch (const EDatabaseError& e) {
      message = e.Message();
    }
    d.FieldByName("twice").Clear();  // calculated fields may be written, also to null
  };
  OpenWithLink(1);
  EXPECT_EQ(message, "People: Dataset not in edit or insert mode");
  EXPECT_TRUE(twice->IsNull());
  // The calculating state ends with the handler, and the refused write has not reached the table.
  EXPECT_EQ(data->State(), dsBrowse);
  EXPECT_EQ(table.Integer(0, "age"), 21);
}

TEST_F(DataSetTest, LookupFieldsTakeTheirValueFromAnotherDataset) {
  MemTable cities{{{"id", ftInteger}, {"city", ftString, 12}}};
  cities.AddRow({1, "Oslo"});
  cities.AddRow({2, "Lima"});
  TMemDataSet cityData(nullptr, &cities);
  cityData.Open();

  MemTable people{{{"name", ftString, 10}, {"city_id", ftInteger}}};
  people.AddRow({"Ann", 2});
  // No city has id 7, so Bob's lookup has to end in null.
  people.AddRow({"Bob", 7});
  people.AddRow({"Cy", 1});
  TMemDataSet peopleData(nullptr, &people);
  auto* name = new TStringField(&peopleData);
  name->SetSize(10);
  name->SetFieldName("name");
  name->SetDataSet(&peopleData);
  auto* cityId = new TIntegerField(&peopleData);
  cityId->SetFieldName("city_id");
  cityId->SetDataSet(&peopleData);
  auto* city = new TStringField(&peopleData);
  city->SetSize(12);
  city->SetFieldName("city");
  city->SetFieldKind(fkLookup);
  city->SetDataSet(&peopleData);

  // The message is checked inside and the exception thrown on, so that EXPECT_THROW still sees its
  // type. The same dataset opens normally once the four lookup settings are in place.
  EXPECT_THROW(
      {
        try {
          peopleData.Open();
        } catch (const EDatabaseError& e) {
          EXPECT_EQ(e.Message(), "Lookup information for field 'city' is incomplete");
          throw;
        }
      },
      EDatabaseError);
  city->SetLookupDataSet(&cityData);
  city->SetKeyFields("city_id");
  city->SetLookupKeyFields("id");
  city->SetLookupResultField("city");

  TDataSource peopleSource;
  peopleSource.SetDataSet(&peopleData);
  RecordingLink grid;
  grid.SetBufferCount(3);
  grid.SetDataSource(&peopleSource);
  peopleData.Open();
  EXPECT_EQ(grid.RowTexts("city"), (Rows{"Lima", "", "Oslo"}));
  EXPECT_FALSE(city->IsNull());
  peopleData.Next();
  EXPECT_TRUE(city->IsNull());
  // Finding Lima meant reading the second row of cities, yet its current record is still the
  // first.
  EXPECT_EQ(cityData.FieldByName("city").AsString(), "Oslo") << "the lookup table did not move";
}

}  // namespace
}  // namespace vorel::test
