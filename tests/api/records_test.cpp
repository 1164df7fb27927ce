// Records as values: fields read by type, writes, and values that do not fit refused whole.
#include <cstddef>
#include <string>

#include "tests/api/api_fixture.h"
#include "tests/support/temp_dir.h"

namespace vorel::test {
namespace {

using RecordsTest = ApiTest;

TEST_F(RecordsTest, FieldsReadAsTheirTypes) {
  Table table = MovieTable();
  ASSERT_EQ(table.count().value(), 3);
  const Record alien = table.record(2).value();
  EXPECT_EQ(alien.number(), 2);
  EXPECT_FALSE(alien.deleted());
  EXPECT_EQ(alien.get<std::string>("TITLE").value(), "Alien");
  EXPECT_EQ(alien.get<std::string>("title", Blanks::Kept).value(), "Alien" + std::string(15, ' '));
  EXPECT_EQ(alien.get<int64_t>("YEAR").value(), 1979);
  EXPECT_DOUBLE_EQ(alien.get<double>("RATING").value(), 8.5);
  EXPECT_EQ(alien.get<std::chrono::year_month_day>("PREMIERE").value(), Date(1979, 5, 25));
  EXPECT_TRUE(alien.get<bool>("COLOUR").value());
  EXPECT_EQ(alien.get<std::string>("NOTES").value(), "Nostromo");
  const std::vector<std::byte> bytes = alien.get<std::vector<std::byte>>("NOTES").value();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "Nostromo");

  const Record aliens = table.record(3).value();
  EXPECT_FALSE(aliens.get<std::chrono::year_month_day>("PREMIERE").value().has_value());
  EXPECT_EQ(aliens.get<double>("RATING").value(), 0);
  EXPECT_EQ(aliens.get<std::string>("NOTES").value(), "");

  // Asking for what a field is not, or for a field that is not there.
  EXPECT_EQ(alien.get<int64_t>("TITLE").error().name, "InvalidParameter");
  EXPECT_EQ(alien.get<std::string>("DIRECTOR").error().code, 220);
  EXPECT_EQ(alien.get<int64_t>("RATING").error().name, "RangeCheck");  // 8.50 is no integer
  EXPECT_EQ(table.record(4).error().name, "RequestBeyondRange");
  EXPECT_EQ(table.record(0).error().name, "RequestBeyondRange");
}

TEST_F(RecordsTest, WritesChangeOnlyTheFieldsNamed) {
  Table table = MovieTable();
  // A memo keeps its text whole, line breaks and blanks at its end too.
  ASSERT_TRUE(table.update(2, {{"NOTES", "Two lines\r\nand a blank \r\n"}}).ok());
  EXPECT_EQ(table.record(2).value().get<std::string>("NOTES").value(),
            "Two lines\r\nand a blank \r\n");
  ASSERT_TRUE(table.update(3, {{"RATING", 8.4}, {"NOTES", "Game over, man"}}).ok());
  ASSERT_TRUE(table.remove(1).ok());
  Record aliens = table.record(3).value();
  EXPECT_EQ(aliens.get<std::string>("TITLE").value(), "Aliens");
  EXPECT_DOUBLE_EQ(aliens.get<double>("RATING").value(), 8.4);
  EXPECT_EQ(aliens.get<std::string>("NOTES").value(), "Game over, man");
  EXPECT_TRUE(table.record(1).value().deleted());
  ASSERT_TRUE(table.recall(1).ok());
  EXPECT_FALSE(table.record(1).value().deleted());
  ASSERT_TRUE(table.commit().ok());
  ASSERT_TRUE(table.close().ok());

  // What was written is there for the next open, and for the command set's view of the file.
  Table again = Table::open("movie.dbf").value();
  EXPECT_EQ(again.count().value(), 3);
  EXPECT_EQ(again.record(3).value().get<std::string>("NOTES").value(), "Game over, man");
}

TEST_F(RecordsTest, AValueThatDoesNotFitIsRefusedAndNothingChanges) {
  Table table = MovieTable();
  const std::string before = ReadFileBytes("movie.dbf");
  struct Case {
    FieldValue value;
    const char* name;
  };
  const Case cases[] = {
      {{"TITLE", std::string(21, 'x')}, "RangeCheck"},  // longer than C 20
      {{"YEAR", 12345}, "RangeCheck"},                  // five digits in N 4
      {{"RATING", 123.5}, "RangeCheck"},                // 123.50 in N 5.2
      {{"YEAR", "1979"}, "InvalidParameter"},           // text for a number
      {{"PREMIERE", Date(1979, 2, 30)}, "RangeCheck"},  // no such day
      {{"COLOUR", 1.0}, "InvalidParameter"},
      {{"TITLE", "\xE2\x82\xAC uro"}, "RangeCheck"},  // the euro sign is not in code page 437
      {{"DIRECTOR", "Scott"}, "InvalidParameter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.field);
    const Result<void> updated = table.update(2, {{"YEAR", 1980}, c.value});
    ASSERT_FALSE(updated.ok());
    EXPECT_EQ(updated.error().name, c.name) << updated.error().message;
    const Result<int32_t> appended = table.append({c.value});
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error().name, c.name);
  }
  EXPECT_EQ(table.count().value(), 3);
  EXPECT_EQ(table.record(2).value().get<int64_t>("YEAR").value(), 1979);
  EXPECT_EQ(ReadFileBytes("movie.dbf"), before);
}

TEST_F(RecordsTest, TextIsStoredInTheTablesCodePage) {
  {
    OpenOptions options;
    options.codePage = 1252;
    Table table = Table::create("cafe.dbf", {{"NAME", 'C', 10}}, options).value();
    EXPECT_EQ(table.codePage(), 1252);
    ASSERT_TRUE(table.append({{"NAME", "Caf\xC3\xA9 \xE2\x82\xAC"}}).ok());  // "Café €"
  }
  const std::string bytes = ReadFileBytes("cafe.dbf");
  EXPECT_NE(bytes.find("Caf\xE9 \x80"), std::string::npos);
  // The language-driver byte written at creation names the page for the next open.
  Table table = Table::open("cafe.dbf").value();
  EXPECT_EQ(table.codePage(), 1252);
  EXPECT_EQ(table.record(1).value().get<std::string>("NAME").value(), "Caf\xC3\xA9 \xE2\x82\xAC");
  // Told another page, the same bytes read as that page's characters.
  OpenOptions dos;
  dos.codePage = 850;
  Table asDos = Table::open("cafe.dbf", dos).value();
  EXPECT_EQ(asDos.record(1).value().get<std::string>("NAME").value(), "Caf\xC3\x9A \xC3\x87");
}

TEST_F(RecordsTest, AMovedTableKeepsItsHandleAndTheOldOneIsClosed) {
  Table table = MovieTable();
  Table moved = std::move(table);
  EXPECT_FALSE(table.isOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is set
  EXPECT_EQ(table.record(1).error().name, "NoDatabaseInUse");
  EXPECT_EQ(moved.record(1).value().get<std::string>("TITLE").value(), "Metropolis");
  Record kept = moved.record(2).value();
  ASSERT_TRUE(moved.close().ok());
  // A record is a value: its fields stay readable; its memo needs the table.
  EXPECT_EQ(kept.get<std::string>("TITLE").value(), "Alien");
  EXPECT_EQ(kept.get<std::string>("NOTES").error().name, "NoDatabaseInUse");
}

}  // namespace
}  // namespace vorel::test
