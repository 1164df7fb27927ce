// A dataset works on its own work area whatever the program has made current, and leaves the
// current work area and the engine's open settings as it found them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/names.h"
#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

class OwnWorkAreaTest : public ComponentTest {
 protected:
  void SetUp() override {
    CreateMovies({{"Alien", 1979, "05/25/1979"}, {"Brazil", 1985, "02/20/1985"}});
    std::filesystem::copy_file("movie.DBF", "other.DBF");
  }
};

TEST_F(OwnWorkAreaTest, ReadsAndWritesItsTableWhileAnotherIsCurrent) {
  auto dbf = MovieDbf();
  dbf->Open();
  Select(20);
  Use("other.DBF");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  GO(2);
  const std::string otherBefore = ReadFileBytes("other.DBF");

  dbf->First();
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
  dbf->Edit();
  dbf->FieldByName("title").SetAsString("Aliens");
  dbf->Post();
  dbf->Append();
  dbf->FieldByName("title").SetAsString("Cube");
  dbf->Post();
  dbf->Last();
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Cube");
  EXPECT_EQ(dbf->RecordCount(), 3);
  dbf->Locate("title", vcl::Variant(std::string("Brazil")), {});
  EXPECT_EQ(dbf->FieldByName("year").AsInteger(), 1985);

  EXPECT_EQ(CurrentArea, 20);
  EXPECT_EQ(Alias(), "OTHER");
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(RecCount(), 2);
  dbf->Close();
  EXPECT_EQ(CurrentArea, 20);
  EXPECT_EQ(Alias(), "OTHER");
  const StoredTable movies = ReadStoredTable("movie.DBF");
  ASSERT_EQ(movies.records.size(), 3u);
  EXPECT_EQ(movies.records[0].fields[0], "Aliens              ");
  EXPECT_EQ(movies.records[2].fields[0], "Cube                ");
  EXPECT_EQ(ReadFileBytes("other.DBF"), otherBefore);
}

TEST_F(OwnWorkAreaTest, OpeningLeavesTheEngineSettingsAlone) {
  auto dbf = MovieDbf();
  dbf->SetAutoFixRecCount(true);
  dbf->SetReadOnly(true);
  dbf->SetTableLanguage(tlAnsi);
  dbf->Open();
  ASSERT_TRUE(dbf->Active());
  const WorkArea* wa = WorkAreaAt(dbf->WorkAreaNumber());
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->file.openMode, 0x40);
  EXPECT_FALSE(wa->file.oemTranslation);
  EXPECT_FALSE(AutoFixRecCount);
  EXPECT_EQ(ForcedOpenMode, 0xFFFF);
  EXPECT_FALSE(AnsiData);
}

// A table name beyond the engine's capacities is refused whole: neither created nor opened under
// its cut form, which names another file in one of the parent folders.
TEST_F(OwnWorkAreaTest, ATooLongTableNameCreatesAndOpensNothing) {
  const std::string path = DeepPathOfLength(290);
  ASSERT_EQ(platform::AbsolutePath(path).size(), 290u);
  auto dbf = MovieDbf(path);
  EXPECT_EQ(dbf->DbfFileName(), path);  // kept whole
  EXPECT_THROW(dbf->Open(), EVorelError);
  EXPECT_FALSE(dbf->Active());
  EXPECT_EQ(LastError, ErrorCode::InvalidParameter);
  const std::vector<std::string> messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Could not create", 0), 0u) << messages[0];
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);  // movie.DBF and other.DBF of the fixture
}

}  // namespace
}  // namespace vorel::test
