// Scans with conditions and in tag order, and find by key through a production-index tag.
#include <string>
#include <vector>

#include "tests/api/api_fixture.h"

namespace vorel::test {
namespace {

using ScanTest = ApiTest;

std::vector<std::string> Titles(Scan&& scan) {
  std::vector<std::string> titles;
  for (const Record& record : scan) titles.push_back(record.get<std::string>("TITLE").value());
  EXPECT_FALSE(scan.failed()) << scan.error().message;
  return titles;
}

using Titles_ = std::vector<std::string>;

TEST_F(ScanTest, ScansFollowTheConditionAndTheOrder) {
  OpenOptions exclusive;
  exclusive.exclusive = true;
  Table table = MovieTable(exclusive);
  ASSERT_TRUE(table.append({{"TITLE", "Solaris"}, {"YEAR", 1972}}).ok());
  ASSERT_TRUE(table.remove(4).ok());
  ASSERT_TRUE(table.createTag({"TITLE", "UPPER(TITLE)"}).ok());
  ASSERT_TRUE(table.createTag({"YEAR", "YEAR", "", true}).ok());

  EXPECT_EQ(Titles(table.scan()), (Titles_{"Metropolis", "Alien", "Aliens", "Solaris"}));
  EXPECT_EQ(Titles(table.scan().withoutDeleted()), (Titles_{"Metropolis", "Alien", "Aliens"}));
  EXPECT_EQ(Titles(table.scan("YEAR > 1970")), (Titles_{"Alien", "Aliens", "Solaris"}));
  EXPECT_EQ(Titles(table.scan().orderBy("TITLE")),
            (Titles_{"Alien", "Aliens", "Metropolis", "Solaris"}));
  EXPECT_EQ(Titles(table.scan("COLOUR").orderBy("YEAR")), (Titles_{"Aliens", "Alien"}));

  const std::vector<TagDef> tags = table.tags().value();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[1].name, "YEAR");
  EXPECT_TRUE(tags[1].descending);

  // A write during the scan: the scan goes on from where it was.
  std::vector<std::string> seen;
  for (const Record& record : table.scan().orderBy("TITLE")) {
    seen.push_back(record.get<std::string>("TITLE").value());
    ASSERT_TRUE(table.update(record.number(), {{"RATING", 1.0}}).ok());
  }
  EXPECT_EQ(seen, (Titles_{"Alien", "Aliens", "Metropolis", "Solaris"}));
}

TEST_F(ScanTest, FindGivesTheMatchingRangeInKeyOrder) {
  OpenOptions exclusive;
  exclusive.exclusive = true;
  Table table = MovieTable(exclusive);
  ASSERT_TRUE(table.append({{"TITLE", "Alien 3"}, {"YEAR", 1992}}).ok());
  ASSERT_TRUE(table.createTag({"TITLE", "UPPER(TITLE)"}).ok());
  ASSERT_TRUE(table.createTag({"YEAR", "YEAR"}).ok());
  ASSERT_TRUE(table.createTag({"PREMIERE", "PREMIERE"}).ok());

  EXPECT_EQ(Titles(table.find("TITLE", "ALIEN")), (Titles_{"Alien", "Alien 3", "Aliens"}));
  EXPECT_EQ(Titles(table.find("TITLE", "ALIENS")), (Titles_{"Aliens"}));
  EXPECT_EQ(Titles(table.find("TITLE", "BLADE")), Titles_{});
  EXPECT_EQ(Titles(table.find("YEAR", 1979)), (Titles_{"Alien"}));
  EXPECT_EQ(Titles(table.find("PREMIERE", Date(1927, 1, 10))), (Titles_{"Metropolis"}));

  // The tag stays the production index's after a reopen, shared.
  ASSERT_TRUE(table.close().ok());
  Table shared = Table::open("movie.dbf").value();
  EXPECT_EQ(Titles(shared.find("TITLE", "METRO")), (Titles_{"Metropolis"}));
  ASSERT_TRUE(shared.append({{"TITLE", "Metropolitan"}}).ok());
  EXPECT_EQ(Titles(shared.find("TITLE", "METRO")), (Titles_{"Metropolis", "Metropolitan"}));
  ASSERT_TRUE(shared.update(1, {{"TITLE", "Nosferatu"}}).ok());
  EXPECT_EQ(Titles(shared.find("TITLE", "METRO")), (Titles_{"Metropolitan"}));
  EXPECT_EQ(shared.createTag({"YEAR2", "YEAR"}).error().name, "ExclusiveUseRequired");
}

TEST_F(ScanTest, BadConditionsAndTagsEndTheScanWithAnError) {
  Table table = MovieTable();
  struct Case {
    Scan scan;
    const char* name;
  };
  Case cases[] = {
      {table.scan("YEAR >"), "ExpressionError"},
      {table.scan("TITLE"), "ConditionNotLogical"},
      {table.scan().orderBy("TITLE"), "IndexFileNotOpen"},  // no production index
      {table.find("TITLE", "A"), "IndexFileNotOpen"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.scan.begin(), c.scan.end());
    ASSERT_TRUE(c.scan.failed());
    EXPECT_EQ(c.scan.error().name, c.name) << c.scan.error().message;
  }
  Result<std::vector<Record>> records = table.scan("YEAR >").records();
  EXPECT_FALSE(records.ok());
}

}  // namespace
}  // namespace vorel::test
