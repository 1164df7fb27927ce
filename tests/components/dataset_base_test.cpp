// The record-buffer base: buffer layout, result codes, bookmarks, calculated fields, the field
// hooks' state checks, positioning and searching through the framework.
#include <gtest/gtest.h>

#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"
#include "vcl/db/fieldtypes.h"

namespace vorel::test {
namespace {

class DatasetBaseTest : public ComponentTest {
 protected:
  // The tests rely on this order: record numbers 1 to 4, with titles ascending but years not.
  void CreateFour() {
    CreateMovies({{"Alien", 1979, "05/25/1979"},
                  {"Brazil", 1985, "02/20/1985"},
                  {"Casablanca", 1942, "11/26/1942"},
                  {"Dune", 1984, "12/14/1984"}});
  }
};

TEST_F(DatasetBaseTest, BufferLayoutFollowsTheSizes) {
  TVrDbf dbf;
  struct Case {
    int r, c, b, k;
    uint16_t blobs, info, bookmark, size;
  };
  // The areas follow one another: record bytes, calculated fields, 4 bytes per BLOB slot, 6 bytes
  // of record info, then the bookmark. In the last row 34 + 9 = 43, 43 + 2 * 4 = 51, 51 + 6 = 57
  // and 57 + 4 = 61.
  const Case cases[] = {
      {0, 0, 0, 4, 0, 0, 6, 10},      // the bare record-info block and a bookmark
      {34, 0, 0, 4, 34, 34, 40, 44},  // the demo's table
      {34, 9, 2, 4, 43, 51, 57, 61},  // calculated fields and two BLOB slots
  };
  for (const Case& c : cases) {
    dbf.ComputeBufferLayout(c.r, c.c, c.b, c.k);
    EXPECT_EQ(dbf.BlobSlotOffset(), c.blobs);
    EXPECT_EQ(dbf.RecordInfoOffset(), c.info);
    EXPECT_EQ(dbf.BookmarkOffset(), c.bookmark);
    EXPECT_EQ(dbf.BufferSize(), c.size);
  }
  // Offsets and size must fit in 16 bits. Here the bookmark offset, 65534, still fits, but the
  // size of 65538 does not.
  EXPECT_THROW(dbf.ComputeBufferLayout(65000, 520, 2, 4), vcl::ERangeError);
  // Here the bookmark offset itself, 65530 + 6 = 65536, is already one too large.
  EXPECT_THROW(dbf.ComputeBufferLayout(65530, 0, 0, 4), vcl::ERangeError);
}

TEST_F(DatasetBaseTest, CheckErrorTurnsCodesIntoMessages) {
  TVrDbf dbf;
  const std::pair<int32_t, std::string> cases[] = {
      {1401, "Dataset error: 1401"},
      {1402, "Dataset error: 1402"},
      {1403, "Dataset error: 1403"},
      {1404, "Missing DbfFilename property"},
      {215, "Dataset error: " + ErrorText(215)},  // the engine's text when nothing is pending
  };
  // Code 0 means success and must not throw.
  EXPECT_NO_THROW(dbf.CheckError(0));
  for (const auto& [code, message] : cases) {
    try {
      dbf.CheckError(code);
      ADD_FAILURE() << "no exception for " << code;
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST_F(DatasetBaseTest, ComparesBookmarksByRecordNumber) {
  CreateFour();
  auto dbf = MovieDbf();
  // Record numbers as little-endian bytes. The table has four records, so the comparison goes by
  // number and does not ask whether the records exist.
  const char seven[4] = {7, 0, 0, 0}, twelve[4] = {12, 0, 0, 0};
  // Closed cursor: two present bookmarks compare equal; absent ones by presence.
  EXPECT_EQ(dbf->CompareBookmarks(seven, twelve), 0);
  EXPECT_EQ(dbf->CompareBookmarks(nullptr, nullptr), 0);
  EXPECT_EQ(dbf->CompareBookmarks(seven, nullptr), -1);
  EXPECT_EQ(dbf->CompareBookmarks(nullptr, seven), 1);
  dbf->Open();
  EXPECT_EQ(dbf->CompareBookmarks(seven, twelve), -1);
  EXPECT_EQ(dbf->CompareBookmarks(twelve, seven), 1);
  EXPECT_EQ(dbf->CompareBookmarks(twelve, twelve), 0);
  // A bookmark is the record number, 4 bytes little-endian.
  dbf->SetRecNo(3);
  const vcl::TBookmark mark = dbf->GetBookmark();
  ASSERT_EQ(mark.Size(), 4);
  // The length is given because the text contains zero bytes; without it the expected string would
  // end after the first byte.
  EXPECT_EQ(std::string(mark.Data(), 4), std::string("\3\0\0\0", 4));
}

TEST_F(DatasetBaseTest, CalculatedFieldsLiveInTheirOwnArea) {
  CreateFour();
  auto dbf = MovieDbf();
  dbf->FieldDefs().Update();
  // Once a dataset has field objects of its own, opening it creates no default ones. The table's
  // fields must therefore be created by hand next to the calculated one.
  for (int i = 0; i < dbf->FieldDefs().Count(); ++i) dbf->FieldDefs()[i].CreateField(dbf.get());
  // The dataset is passed as owner and frees the field, so there is no delete here.
  auto* decade = new vcl::TIntegerField(dbf.get());
  decade->SetFieldName("decade");
  decade->SetFieldKind(vcl::fkCalculated);
  decade->SetDataSet(dbf.get());
  std::string refusal;
  dbf->OnCalcFields = [&](vcl::TDataSet& d) {
    const int year = d.FieldByName("year").AsInteger();
    // Integer division rounds down to the decade: 1985 / 10 * 10 is 1980.
    if (year >= 1980) d.FieldByName("decade").SetAsInteger(year / 10 * 10);  // else: no value
    try {
      // A handler for calculated fields may not write a stored field. The refusal is caught here,
      // inside the handler, and its text is checked after the table has been opened.
      d.FieldByName("title").SetAsString("x");
    } catch (const vcl::EDatabaseError& e) {
      refusal = e.Message();
    }
  };
  dbf->Open();
  EXPECT_EQ(dbf->RecordInfoOffset(), 34 + 5);  // has-value byte and 4 bytes
  EXPECT_TRUE(decade->IsNull());               // Alien, 1979: the handler left it without value
  dbf->Next();
  EXPECT_EQ(decade->AsInteger(), 1980);
  EXPECT_EQ(refusal, "Dataset not in edit or insert mode");
  dbf->SetAutoCalcFields(false);  // else the field change recalculates the value
  dbf->Edit();
  decade->Clear();  // none stores has-value 0
  EXPECT_TRUE(decade->IsNull());
  dbf->Cancel();
}

TEST_F(DatasetBaseTest, WritingOutsideAnEditIsRefused) {
  CreateFour();
  auto dbf = MovieDbf();
  dbf->Open();
  try {
    dbf->FieldByName("title").SetAsString("x");
    ADD_FAILURE();
  } catch (const vcl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
  }
  // Read-only is set before Edit, so the second refusal can come from the field alone and not from
  // the dataset's state.
  dbf->FieldByName("title").SetReadOnly(true);
  dbf->Edit();
  try {
    dbf->FieldByName("title").SetAsString("x");
    ADD_FAILURE();
  } catch (const vcl::EDatabaseError& e) {
    // The message shows the name in capitals, although the field was defined and looked up in
    // lower case.
    EXPECT_EQ(e.Message(), "Field 'TITLE' cannot be modified");
  }
  dbf->Cancel();
}

TEST_F(DatasetBaseTest, SettingTheCurrentRecordNumberDoesNothing) {
  CreateFour();
  auto dbf = MovieDbf();
  int scrolls = 0;
  dbf->BeforeScroll = [&](vcl::TDataSet&) { ++scrolls; };
  dbf->Open();
  // Record 1 is already current after Open, so BeforeScroll must not run.
  dbf->SetRecNo(1);
  EXPECT_EQ(scrolls, 0);
  dbf->SetRecNo(4);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Dune");
  dbf->SetRecNo(99);  // beyond the table: the last record
  EXPECT_EQ(dbf->RecNo(), 4);
}

TEST_F(DatasetBaseTest, FindsLocatesAndLooksUp) {
  CreateFour();
  auto dbf = MovieDbf();
  dbf->Open();
  EXPECT_TRUE(dbf->FindLast());
  EXPECT_EQ(dbf->RecNo(), 4);
  EXPECT_TRUE(dbf->FindFirst());
  EXPECT_EQ(dbf->RecNo(), 1);
  EXPECT_TRUE(dbf->FindNext());
  EXPECT_EQ(dbf->RecNo(), 2);

  EXPECT_TRUE(dbf->Locate("title", "cas", {vcl::loCaseInsensitive, vcl::loPartialKey}));
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Casablanca");
  EXPECT_FALSE(dbf->Locate("title", "cas", {vcl::loPartialKey}));  // case matters
  EXPECT_FALSE(dbf->Locate("title", "Casa", {}));                  // the whole key
  // The two failed searches left the record found before them current.
  EXPECT_EQ(dbf->RecNo(), 3);
  EXPECT_TRUE(dbf->Locate("year", 1984, {}));
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Dune");

  // Moves back to record 1 so that the check after the lookups can tell whether one of them moved.
  dbf->First();
  EXPECT_EQ(dbf->Lookup("title", "Brazil", "year").AsInteger(), 1985);
  EXPECT_TRUE(dbf->Lookup("title", "Zardoz", "year").IsNull());
  // Several result fields, separated by semicolons, come back as an array in the order they were
  // named; a single one comes back as a plain value.
  const vcl::Variant both = dbf->Lookup("year", 1942, "title;year");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0].AsString(), "Casablanca");
  EXPECT_EQ(dbf->RecNo(), 1);  // a lookup does not move
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
}

TEST_F(DatasetBaseTest, AnEditInProgressIsPostedBeforeALocateMoves) {
  CreateFour();
  auto dbf = MovieDbf();
  dbf->Open();
  dbf->Edit();
  dbf->FieldByName("year").SetAsInteger(1980);
  EXPECT_TRUE(dbf->Locate("title", "Dune", {}));
  // Locate posted the edit by itself, without a call to Post.
  EXPECT_EQ(dbf->State(), vcl::dsBrowse);
  dbf->First();
  // Reading the record again shows that the change was stored and not dropped when the search
  // moved away.
  EXPECT_EQ(dbf->FieldByName("year").AsInteger(), 1980);
}

}  // namespace
}  // namespace vorel::test
