// Locate and Lookup with their options, and the find-record family.
#include "tests/vcl/db_fixture.h"

namespace vorel::test {
namespace {

using namespace vcl;

// Uses names that differ in case and in length, with "Bert" twice, so that each option can lead to
// a different record. The ages are unique and identify the record found.
class LocateTest : public DataSetTest {
 protected:
  void SetUp() override {
    for (auto [name, age] :
         {std::pair{"Anna", 30}, {"anton", 31}, {"Bert", 32}, {"bertha", 33}, {"Bert", 34}})
      table.AddRow({name, age});
    // Opened before the event log is attached, so the events of the open are not recorded.
    OpenWithLink(3);
    LogDataSetEvents(*data, events);
  }
  std::vector<std::string> events;
};

TEST_F(LocateTest, OptionsDecideWhatMatches) {
  struct Case {
    const char* fields;
    Variant values;
    TLocateOptions options;
    int age;  // of the record found, 0 for none
  };
  // "ber" with a partial key skips "Bert" because of its case and finds bertha, 33; ignoring case
  // as well stops at the first Bert, 32. Several fields take an array with one value each, and all
  // must match: Bert with 34 finds the second Bert, Bert with 35 finds nothing.
  const Case cases[] = {
      {"name", "anton", {}, 31},
      {"name", "ANTON", {}, 0},
      {"name", "ANTON", {loCaseInsensitive}, 31},
      {"name", "ber", {loPartialKey}, 33},
      {"name", "BER", {loCaseInsensitive, loPartialKey}, 32},
      {"name", "Ber", {}, 0},
      {"name;age", VarArrayOf({"Bert", 34}), {}, 34},
      {"name;age", VarArrayOf({"Bert", 35}), {}, 0},
      {"age", 33, {}, 33},
  };
  for (const Case& c : cases) {
    // Every search starts from Anna, age 30, which is also where a failed one must stay. The
    // events are cleared afterwards, because First scrolls too.
    data->First();
    events.clear();
    bool found = data->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.age != 0) << c.fields << " " << c.values.AsString();
    EXPECT_EQ(data->FieldByName("age").AsInteger(), c.age ? c.age : 30) << "not found stays";
    // BeforeScroll fires before the outcome is known; AfterScroll follows only when a record was
    // found.
    std::vector<std::string> expected{"BeforeScroll"};
    if (found) expected.push_back("AfterScroll");
    EXPECT_EQ(events, expected);
  }
  // 32 is the third of five records, so there is one on each side to fill the window of three.
  data->Locate("age", 32, {});
  EXPECT_EQ(link.ActiveRecord(), 1) << "a located record is centred";
  data->Locate("age", 34, {});
  EXPECT_EQ(link.ActiveRecord(), 2) << "the last record cannot be centred";
}

TEST_F(LocateTest, LookupAnswersWithoutMoving) {
  data->MoveBy(1);
  events.clear();
  EXPECT_EQ(data->Lookup("name", "bertha", "age"), Variant(33));
  // One result field gives a plain value; several give an array in the order they were named.
  Variant both = data->Lookup("age", 32, "name;age");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0].AsString(), "Bert");
  EXPECT_EQ(both[1], Variant(32));
  EXPECT_TRUE(data->Lookup("name", "nobody", "age").IsNull());
  EXPECT_TRUE(data->Lookup("name", "BERTHA", "age").IsNull()) << "lookups are exact";
  EXPECT_EQ(data->FieldByName("name").AsString(), "anton");
  EXPECT_EQ(data->State(), dsBrowse);
  EXPECT_TRUE(events.empty());
  // An unknown field raises, and the dataset must be back in browse state afterwards.
  EXPECT_THROW(data->Lookup("nope", 1, "age"), EDatabaseError);
  EXPECT_EQ(data->State(), dsBrowse);
}

TEST_F(LocateTest, FindRecordSetsTheFoundFlag) {
  // Compares with a capital B, so the two Berts match and bertha, between them, is passed over.
  data->findCondition = [](const MemTable& t, size_t row) { return t.Text(row, "name")[0] == 'B'; };
  EXPECT_TRUE(data->FindFirst());
  EXPECT_EQ(data->FieldByName("age").AsInteger(), 32);
  EXPECT_TRUE(data->FindNext());
  EXPECT_EQ(data->FieldByName("age").AsInteger(), 34);
  // No Bert follows the second one: the search clears Found and keeps the position, so FindPrior
  // can go on from there.
  EXPECT_FALSE(data->FindNext());
  EXPECT_FALSE(data->Found());
  EXPECT_EQ(data->FieldByName("age").AsInteger(), 34) << "a failed search leaves the record";
  EXPECT_TRUE(data->FindPrior());
  EXPECT_EQ(data->FieldByName("age").AsInteger(), 32);
  EXPECT_TRUE(data->FindLast());
  EXPECT_EQ(data->FieldByName("age").AsInteger(), 34);
  EXPECT_TRUE(data->Found());
  // FindLast stopped on the table's last record, so one more step reaches Eof.
  data->Next();
  EXPECT_TRUE(data->Eof());
}

}  // namespace
}  // namespace vorel::test
