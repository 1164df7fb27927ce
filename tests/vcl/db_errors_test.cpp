// The framework's messages, and the error events with their retry and abort answers.
#include <functional>

#include "tests/vcl/db_fixture.h"

namespace vorel::test {
namespace {

using namespace vcl;

// Runs the action and returns the message of the framework exception it raises. The marker text
// for no exception makes a missing error show up as a plain mismatch in the comparison.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "<no exception>";
}

TEST_F(DataSetTest, FrameworkMessages) {
  FillPeople(3);
  struct Case {
    const char* what;
    std::function<void()> action;
    const char* message;
  };
  // The cases share one dataset and run in this order, each starting from the state the previous
  // one left. Moving or removing a case can change the message a later one gets.
  const Case cases[] = {
      {"closed", [&] { data->First(); },
       "People: Cannot perform this operation on a closed dataset"},
      {"field of a closed dataset", [&] { data->FieldByName("age"); },
       "People: Field 'age' not found"},
      {"field while browsing",
       [&] {
         data->Open();
         data->FieldByName("age").SetAsInteger(5);
       },
       "People: Dataset not in edit or insert mode"},
      {"missing field", [&] { data->FieldByName("nope"); }, "People: Field 'nope' not found"},
      {"read-only field",
       [&] {
         data->FieldByName("age").SetReadOnly(true);
         // The refused assignment below does not end the edit, so the next case has to cancel
         // first.
         data->Edit();
         data->FieldByName("age").SetAsInteger(5);
       },
       "People: Field 'age' cannot be modified"},
      {"wrong bookmark size",
       [&] {
         data->Cancel();
         data->GotoBookmark(TBookmark({'x', 'y'}));
       },
       "People: Invalid bookmark"},
      {"integer text",
       [&] {
         data->Edit();
         data->FieldByName("name").SetAsString("P01");
         // Lifts the read-only flag set two cases earlier; otherwise that error would hide the
         // conversion error.
         data->FieldByName("age").SetReadOnly(false);
         data->FieldByName("age").SetAsString("12x");
       },
       "'12x' is not a valid integer value for field 'age'"},
      {"post while browsing",
       [&] {
         data->Cancel();
         data->Post();
       },
       "People: Dataset not in edit or insert mode"},
      {"damaged table",
       [&] {
         // Makes a single fetch fail, enough for Last to raise; the later cases work on the same
         // open dataset.
         data->failFetches = 1;
         data->Last();
       },
       "People: Table damaged"},
      {"read-only dataset",
       [&] {
         data->SetReadOnlyTable(true);
         data->Edit();
       },
       "People: Cannot modify a read-only dataset"},
      {"open dataset", [&] { data->FieldByName("age").SetFieldName("years"); },
       "People: Cannot perform this operation on an open dataset"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf(c.action), c.message) << c.what;

  // The flag from the read-only case must go first, and the rows are cleared while closed, so that
  // Delete meets an empty dataset that may be modified.
  data->SetReadOnlyTable(false);
  data->Close();
  table.rows.clear();
  data->Open();
  EXPECT_EQ(MessageOf([&] { data->Delete(); }),
            "People: Cannot perform this operation on an empty dataset");
}

TEST_F(DataSetTest, PostErrorEventRetriesAbortsOrFails) {
  FillPeople(1);
  OpenWithLink(2);
  // An empty name now makes Post fail, which drives all three parts of this test.
  data->FieldByName("name").SetRequired(true);
  int calls = 0;
  // Captured by reference and handed back by the handler as its answer.
  TDataAction answer = daRetry;
  data->OnPostError = [&](TDataSet& d, EDatabaseError& e, TDataAction& action) {
    ++calls;
    EXPECT_EQ(e.Message(), "People: Field 'name' must have a value");
    // Repairing the record before answering daRetry matters: the retry would otherwise meet the
    // same empty name.
    d.FieldByName("name").SetAsString("Fixed");
    action = answer;
  };

  data->Append();
  data->Post();  // fails once, the handler repairs the record, the retry succeeds
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Names(), "P01,Fixed");

  data->OnPostError = [&](TDataSet&, EDatabaseError&, TDataAction& action) { action = daAbort; };
  data->Append();
  // daAbort turns the error into EAbort and keeps the unposted record in insert state.
  EXPECT_THROW(data->Post(), EAbort);
  EXPECT_EQ(data->State(), dsInsert);

  data->OnPostError = nullptr;
  // Posts that same pending record again. With no handler the original error reaches the caller,
  // and the table still has two records.
  EXPECT_THROW(data->Post(), EDatabaseError);
  EXPECT_EQ(Names(), "P01,Fixed");
}

TEST_F(DataSetTest, FailingFetchWithoutCheckIsAnErrorResultOnly) {
  FillPeople(3);
  OpenWithLink(3);
  data->failFetches = 3;  // current, next and prior all fail in a resync without check
  data->Refresh();
  // Three failed fetches look like a table without records, not like an exception.
  EXPECT_TRUE(data->IsEmpty());
  // The failures are used up by now, so First reads the rows again.
  data->First();
  EXPECT_EQ(data->FieldByName("name").AsString(), "P01");
}

}  // namespace
}  // namespace vorel::test
