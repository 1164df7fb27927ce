// Bookmarks across edits, inserts and deletions, and their comparison.
#include "tests/vcl/db_fixture.h"

namespace vorel::test {
namespace {

using namespace vcl;

// Takes bookmarks to two records, then edits, inserts and moves away before going back, so that a
// bookmark has to find its record and not a row position. The window of four rows shows where the
// record lands. Later steps compare bookmarks and delete a marked record behind the dataset's
// back.
TEST_F(DataSetTest, BookmarksSurviveEditsAndInserts) {
  FillPeople(12);
  OpenWithLink(4);
  data->MoveBy(6);
  TBookmark p07 = data->GetBookmark();
  ASSERT_EQ(p07.Size(), data->BookmarkSize());
  data->First();
  TBookmark p01 = data->GetBookmark();

  data->Edit();
  data->FieldByName("age").SetAsInteger(1);
  data->Post();
  data->Insert();
  EXPECT_TRUE(data->GetBookmark().Empty()) << "an inserted record has no bookmark yet";
  data->FieldByName("name").SetAsString("New");
  data->Post();
  data->Last();

  std::vector<std::string> events;
  LogDataSetEvents(*data, events);
  data->GotoBookmark(p07);
  EXPECT_EQ(data->FieldByName("name").AsString(), "P07");
  // Row 1 is the second of the four rows.
  EXPECT_EQ(link.ActiveRecord(), 1) << "the record is centred in the window";
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeScroll", "AfterScroll"}));
  data->GotoBookmark(p01);
  EXPECT_EQ(data->FieldByName("age").AsInteger(), 1);

  EXPECT_EQ(data->CompareBookmarks(p01, p07), -1);
  EXPECT_EQ(data->CompareBookmarks(p07, p01), 1);
  EXPECT_EQ(data->CompareBookmarks(p07, data->GetBookmark()), 1);
  // A missing bookmark sorts after a real one, and two empty ones are equal.
  EXPECT_EQ(data->CompareBookmarks(nullptr, p07), 1);
  EXPECT_EQ(data->CompareBookmarks(p07, nullptr), -1);
  EXPECT_EQ(data->CompareBookmarks(TBookmark(), TBookmark()), 0);

  EXPECT_TRUE(data->BookmarkValid(p07));
  table.EraseId(table.rows[6].id);
  EXPECT_FALSE(data->BookmarkValid(p07));
  EXPECT_THROW(data->GotoBookmark(p07), EDatabaseError);
  // The failed jump above did not move the dataset either, so P01 is still current.
  data->GotoBookmark(TBookmark());  // an empty bookmark goes nowhere
  EXPECT_EQ(data->FieldByName("name").AsString(), "P01");
}

}  // namespace
}  // namespace vorel::test
