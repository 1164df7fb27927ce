// Browsing through the buffer window: windows smaller and larger than the table, buffer counts
// that change while open, record numbers.
#include "tests/vcl/db_fixture.h"

namespace vorel::test {
namespace {

using Rows = std::vector<std::string>;

// Moves through a table of numbered people while links show a window of the dataset's buffers. The
// dataset tracks the current record, and each link maps it to a row and logs how far its window
// scrolled. Moves inside the window use rows already held; moves past an edge shift it. The names
// P01, P02 and so on, with ages from 21 upwards, make the expected rows easy to derive.
TEST_F(DataSetTest, WindowSmallerThanTableScrollsRowByRow) {
  FillPeople(10);
  OpenWithLink(3);
  EXPECT_EQ(data->BufferCount(), 3);
  EXPECT_TRUE(data->Bof());
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P01", "P02", "P03"}));

  int fetches = data->fetchCount;
  data->Next();
  data->Next();
  EXPECT_EQ(data->fetchCount, fetches) << "rows already in the window need no fetch";
  EXPECT_EQ(link.ActiveRecord(), 2);
  data->Next();
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P02", "P03", "P04"}));
  EXPECT_EQ(link.ActiveRecord(), 2);
  // The first two moves stay within the window; the third pushes it down by one row and leaves the
  // active row at the bottom.
  EXPECT_EQ(link.log, (Rows{"scrolled 0", "scrolled 0", "scrolled 1"}));

  // The result is the distance really covered: from P04 there are 6 records to P10, and the rest
  // of the 100 is dropped.
  EXPECT_EQ(data->MoveBy(100), 6);
  EXPECT_TRUE(data->Eof());
  EXPECT_EQ(data->FieldByName("name").AsString(), "P10");
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P08", "P09", "P10"}));
  EXPECT_EQ(data->MoveBy(1), 0);

  link.log.clear();
  data->Prior();
  data->Prior();
  data->Prior();
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P07", "P08", "P09"}));
  EXPECT_EQ(link.ActiveRecord(), 0);
  // Coming from the bottom row, two steps up fit in the window and the third scrolls it back by
  // one.
  EXPECT_EQ(link.log, (Rows{"scrolled 0", "scrolled 0", "scrolled -1"}));
  EXPECT_EQ(data->MoveBy(-100), -6);
  EXPECT_TRUE(data->Bof());
  EXPECT_EQ(data->FieldByName("name").AsString(), "P01");

  data->Last();
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P08", "P09", "P10"}));
  EXPECT_EQ(link.ActiveRecord(), 2);
  data->First();
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P01", "P02", "P03"}));
}

TEST_F(DataSetTest, WindowLargerThanTableHoldsEveryRecord) {
  FillPeople(4);
  OpenWithLink(10);
  EXPECT_EQ(link.RecordCount(), 4);
  EXPECT_EQ(link.RowTexts("age"), (Rows{"21", "22", "23", "24"}));
  int fetches = data->fetchCount;
  EXPECT_EQ(data->MoveBy(3), 3);
  EXPECT_EQ(data->fetchCount, fetches);
  // Landing on the last record does not set Eof; a move that tries to go beyond it does.
  EXPECT_FALSE(data->Eof());
  EXPECT_EQ(data->MoveBy(1), 0);
  EXPECT_TRUE(data->Eof());
  EXPECT_EQ(data->RecNo(), 4);
  EXPECT_EQ(link.ActiveRecord(), 3);
}

TEST_F(DataSetTest, EmptyTableIsBofAndEof) {
  OpenWithLink(5);
  EXPECT_TRUE(data->IsEmpty());
  EXPECT_TRUE(data->Bof());
  EXPECT_TRUE(data->Eof());
  EXPECT_EQ(link.RecordCount(), 0);
  EXPECT_EQ(data->MoveBy(1), 0);
  EXPECT_TRUE(data->FieldByName("name").IsNull());
  EXPECT_TRUE(data->GetBookmark().Empty());
}

TEST_F(DataSetTest, BufferCountFollowsTheLargestLinkAndKeepsTheActiveRecord) {
  FillPeople(20);
  OpenWithLink(3);
  data->MoveBy(9);  // P10, the last row of the window
  ASSERT_EQ(link.RowTexts("name"), (Rows{"P08", "P09", "P10"}));

  RecordingLink wide;
  wide.SetBufferCount(7);
  // Attaching a link that needs 7 rows widens the shared buffers. The first link keeps its own
  // three rows, and the current record must not change.
  wide.SetDataSource(source.get());
  EXPECT_EQ(data->BufferCount(), 7);
  EXPECT_EQ(data->FieldByName("name").AsString(), "P10");
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P08", "P09", "P10"}));
  EXPECT_EQ(wide.RecordCount(), 7);
  EXPECT_EQ(wide.RowTexts("name")[static_cast<size_t>(wide.ActiveRecord())], "P10");

  wide.SetBufferCount(2);
  // The count falls to the largest need still left: 3 rows for link against 2 for wide.
  EXPECT_EQ(data->BufferCount(), 3);
  EXPECT_EQ(data->FieldByName("name").AsString(), "P10");
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P08", "P09", "P10"}));

  link.SetBufferCount(1);
  EXPECT_EQ(data->BufferCount(), 2);
  EXPECT_EQ(data->FieldByName("name").AsString(), "P10");
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P10"}));
  data->Next();
  // A one-row link follows the current record, while wide already has P11 in its second row and
  // need not scroll.
  EXPECT_EQ(link.RowTexts("name"), (Rows{"P11"}));
  EXPECT_EQ(wide.RowTexts("name"), (Rows{"P10", "P11"}));
}

TEST_F(DataSetTest, SetRecNoCentresAndIgnoresTheCurrentNumber) {
  FillPeople(20);
  OpenWithLink(5);
  std::vector<std::string> events;
  LogDataSetEvents(*data, events);
  data->SetRecNo(12);
  EXPECT_EQ(data->RecNo(), 12);
  // Row 2 is the middle of five, so the window covers records 10 to 14, whose ages are 30 to 34.
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(link.RowTexts("age"), (Rows{"30", "31", "32", "33", "34"}));
  EXPECT_EQ(events, (Rows{"BeforeScroll", "AfterScroll"}));
  events.clear();
  data->SetRecNo(12);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(data->RecordCount(), 20);
}

TEST_F(DataSetTest, LinkRowsOutsideTheWindowAreRefused) {
  FillPeople(2);
  OpenWithLink(4);
  // The limit is the two rows held, not the four the window could take.
  EXPECT_THROW(link.SetActiveRecord(2), vcl::ERangeError);
  EXPECT_THROW(link.SetActiveRecord(-1), vcl::ERangeError);
  link.SetActiveRecord(1);
  // Field reads follow the link's chosen row, although the dataset itself was not moved from P01.
  EXPECT_EQ(data->FieldByName("name").AsString(), "P02");
}

}  // namespace
}  // namespace vorel::test
