// A FoxPro table's character field of 300 (pr90) through the dataset: shown whole, edited and
// posted without touching anything else of the record.
#include <gtest/gtest.h>

#include <string>

#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

class LongTextTest : public ComponentTest {};

TEST_F(LongTextTest, AFieldOf300ShowsAndPostsWhole) {
  for (const char* name : {"pr90.dbf", "pr90.fpt"})
    WriteFileBytes(dir_.File(name),
                   ReadFileBytes(std::string(VOREL_WILD_TABLES) + "/phpxbase/" + name));
  const StoredTable before = ReadStoredTable(dir_.File("pr90.dbf"));
  auto dbf = std::make_unique<TVrDbf>();
  dbf->SetName("Notes");
  dbf->SetDbfFileName("pr90.dbf");
  dbf->Open();
  dbf->Next();  // the second record holds 300 digits
  std::string digits;
  for (int i = 0; i < 300; ++i) digits += static_cast<char>('0' + i / 10 % 10);
  EXPECT_EQ(dbf->FieldByName("note").AsString(), digits);
  EXPECT_EQ(dbf->FieldByName("pri").AsBoolean(), false);

  std::string text(299, 'q');
  text += 'Z';
  dbf->Edit();
  dbf->FieldByName("note").SetAsString(text);
  dbf->Post();
  EXPECT_EQ(dbf->FieldByName("note").AsString(), text);
  dbf->Close();

  const StoredTable after = ReadStoredTable(dir_.File("pr90.dbf"));
  ASSERT_EQ(after.records.size(), before.records.size());
  ASSERT_GT(after.records[1].fields.size(), 4u);
  EXPECT_EQ(after.records[1].fields[3], text);
  for (size_t f = 0; f < after.records[1].fields.size(); ++f) {
    if (f != 3) {
      EXPECT_EQ(after.records[1].fields[f], before.records[1].fields[f]) << f;
    }
  }
  EXPECT_EQ(after.records[0].fields, before.records[0].fields);
}

}  // namespace
}  // namespace vorel::test
