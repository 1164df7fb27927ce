// Edit, insert, append, post, cancel and delete: state changes, their events in order, the
// table afterwards, and a record that vanished behind the dataset's back.
#include "tests/vcl/db_fixture.h"

namespace vorel::test {
namespace {

using Rows = std::vector<std::string>;
using namespace vcl;

// Walks one edit from browse to post on P02, the second of three records, and compares the
// dataset's events with what the link hears.
TEST_F(DataSetTest, EditAndPostInOrder) {
  FillPeople(3);
  OpenWithLink(3);
  std::vector<std::string> events;
  LogDataSetEvents(*data, events);
  data->Next();

  data->Edit();
  EXPECT_EQ(data->State(), dsEdit);
  EXPECT_FALSE(data->Modified());
  // Modified turns true on this assignment, not on Edit, so an edit that has been opened but not
  // touched still counts as unchanged.
  data->FieldByName("age").SetAsInteger(99);
  EXPECT_TRUE(data->Modified());
  data->Post();
  EXPECT_EQ(data->State(), dsBrowse);
  EXPECT_EQ(table.Integer(1, "age"), 99);
  EXPECT_EQ(data->FieldByName("name").AsString(), "P02");
  EXPECT_EQ(events, (Rows{"BeforeScroll", "AfterScroll", "BeforeEdit", "AfterEdit", "BeforePost",
                          "AfterPost"}));
  // All three records fit in the window, so Next moves just the active row and the distance is 0.
  // The controls are asked to write their data before the edit state ends, which lets a pending
  // value still reach the record.
  EXPECT_EQ(link.log, (Rows{"scrolled 0", "editing", "record", "record age", "update data",
                            "not editing", "changed"}));
}

// The blank row goes in front of P02 and pushes P03 out of the three-row window; Cancel has to
// bring back both the rows and the current record.
TEST_F(DataSetTest, InsertThenCancelRestoresTheWindow) {
  FillPeople(5);
  OpenWithLink(3);
  data->MoveBy(1);
  std::vector<std::string> events;
  LogDataSetEvents(*data, events);

  data->Insert();
  EXPECT_EQ(data->State(), dsInsert);
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P01", "", "P02"}));
  EXPECT_TRUE(data->FieldByName("name").IsNull());
  data->FieldByName("name").SetAsString("New");
  data->Cancel();
  EXPECT_EQ(data->State(), dsBrowse);
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P01", "P02", "P03"}));
  EXPECT_EQ(data->FieldByName("name").AsString(), "P02");
  EXPECT_EQ(Names(), "P01,P02,P03,P04,P05");
  // Inserting and cancelling an insert both change the current record, so each sequence contains a
  // scroll pair. Cancelling a plain edit has none.
  EXPECT_EQ(events,
            (Rows{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                  "BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}));
}

TEST_F(DataSetTest, AppendPostShowsTheNewRecordLast) {
  FillPeople(5);
  OpenWithLink(3);
  data->OnNewRecord = [](TDataSet& d) { d.FieldByName("age").SetAsInteger(18); };
  data->Append();
  // Append moves the window to the end of the table: the last two records stay visible above the
  // blank row.
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P04", "P05", ""}));
  EXPECT_FALSE(data->Modified()) << "values set by OnNewRecord do not count as a change";
  data->FieldByName("name").SetAsString("Zoe");
  data->Post();
  EXPECT_EQ(Names(), "P01,P02,P03,P04,P05,Zoe");
  // Row 5 is the sixth record. The 18 from OnNewRecord is stored with it although it did not set
  // Modified.
  EXPECT_EQ(table.Integer(5, "age"), 18);
  EXPECT_EQ(data->FieldByName("name").AsString(), "Zoe");
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P04", "P05", "Zoe"}));
}

// Next settles the open edit before it scrolls, which is why the cancel or post events come ahead
// of BeforeScroll.
TEST_F(DataSetTest, LeavingAnEditPostsOnlyWhenSomethingChanged) {
  FillPeople(3);
  OpenWithLink(3);
  std::vector<std::string> events;
  LogDataSetEvents(*data, events);
  data->Edit();
  data->Next();  // unchanged: cancelled
  data->Edit();
  data->FieldByName("age").SetAsInteger(7);
  data->Next();  // changed: posted
  EXPECT_EQ(table.Integer(1, "age"), 7);
  EXPECT_EQ(events, (Rows{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll",
                          "AfterScroll", "BeforeEdit", "AfterEdit", "BeforePost", "AfterPost",
                          "BeforeScroll", "AfterScroll"}));
}

// With no record to edit, Edit falls back to an insert, and the state is dsInsert instead of
// dsEdit.
TEST_F(DataSetTest, EditOnAnEmptyTableInserts) {
  OpenWithLink(3);
  data->Edit();
  EXPECT_EQ(data->State(), dsInsert);
  data->FieldByName("name").SetAsString("First");
  data->Post();
  EXPECT_EQ(Names(), "First");
  EXPECT_FALSE(data->IsEmpty());
}

TEST_F(DataSetTest, DeleteMovesToTheNextOrThePreviousRecord) {
  FillPeople(3);
  OpenWithLink(3);
  std::vector<std::string> events;
  LogDataSetEvents(*data, events);
  data->Delete();
  EXPECT_EQ(Names(), "P02,P03");
  EXPECT_EQ(data->FieldByName("name").AsString(), "P02");
  EXPECT_EQ(events, (Rows{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  data->Last();
  // P03 is the last record and has no successor, so the position falls back to P02.
  data->Delete();
  EXPECT_EQ(data->FieldByName("name").AsString(), "P02");
  // This removes the only record left; an empty dataset reports Bof and Eof together.
  data->Delete();
  EXPECT_TRUE(data->IsEmpty());
  EXPECT_TRUE(data->Bof() && data->Eof());
  EXPECT_EQ(link.RecordCount(), 0);
}

TEST_F(DataSetTest, InsertRecordAndAppendRecordPostAtOnce) {
  FillPeople(2);
  OpenWithLink(3);
  data->AppendRecord({"Ann", 40});
  // Bob is inserted while Ann is current, yet ends up behind her: this table adds a posted record
  // at its end.
  data->InsertRecord({"Bob", Variant()});  // an empty value leaves the field as it was
  EXPECT_EQ(data->State(), dsBrowse);
  EXPECT_EQ(Names(), "P01,P02,Ann,Bob");
  EXPECT_EQ(table.Integer(2, "age"), 40);
  EXPECT_EQ(table.Text(3, "age"), "<null>");
}

TEST_F(DataSetTest, ResyncReplacesAVanishedRecordByItsNeighbour) {
  FillPeople(6);
  OpenWithLink(3);
  data->MoveBy(3);                  // P04
  table.EraseId(table.rows[3].id);  // another program deletes it
  EXPECT_THROW(
      {
        try {
          TBookmark mark = data->GetBookmark();
          data->GotoBookmark(mark);
        } catch (const EDatabaseError& e) {
          // The text is checked here and the exception rethrown, so that EXPECT_THROW can still
          // check its type.
          EXPECT_STREQ(e.what(), "People: Record not found");
          throw;
        }
      },
      EDatabaseError);
  // Refresh cannot find P04 again and settles on the following record, P05.
  data->Refresh();
  EXPECT_EQ(data->FieldByName("name").AsString(), "P05");
  EXPECT_EQ(data->RecordCount(), 5);

  table.rows.clear();  // and then every record
  // No neighbour is left to move to, so the dataset becomes empty without raising, and the link
  // still hears of the change.
  data->Refresh();
  EXPECT_TRUE(data->IsEmpty());
  EXPECT_EQ(link.log.back(), "changed");
}

}  // namespace
}  // namespace vorel::test
