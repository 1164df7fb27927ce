// Field definition lines: parsing and normalising them, creating a table from them, and
// rewriting them from an open table in the designer.
#include <gtest/gtest.h>

#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

// Follows text lines of the form name, type, length, decimals to a table file and back. Single
// lines are parsed first, with bad values corrected or refused; whole lists then go through
// CreateFromDbfFields, directly or from Open when the table is missing. The last test goes the
// other way and lets an open table replace the lines. TakeMessages hands over the warnings shown,
// so a test can also require silence.
class FieldListsTest : public ComponentTest {};

TEST_F(FieldListsTest, ParsesAndNormalisesDefinitionLines) {
  TVrDbf dbf;
  dbf.SetName("VrDbf1");
  struct Case {
    const char* line;
    const char* name;
    char type;
    int length, decimals;
    const char* warning;  // nullptr: none
  };
  // Types are case-sensitive, so n becomes C. Lengths are cut to 20 for N and 254 for C, then
  // decimals to length minus 2: 25,24 becomes length 20 and decimals 18. Changing G to M, cutting
  // a name to ten characters and reading x or a blank as 0 give no warning.
  const Case cases[] = {
      {"year, N, 4, 0", "year", 'N', 4, 0, nullptr},
      {"\ttitle ,C,20,0 ", "title", 'C', 20, 0, nullptr},
      {"YEAR , n, 4, 0", "YEAR", 'C', 4, 0,
       "Invalid field definition for VrDbf1: YEAR,n,4,0. Will use corrected definition: "
       "YEAR,C,4,0"},
      {"price, N, 25, 2", "price", 'N', 20, 2,
       "Invalid field definition for VrDbf1: price,N,25,2. Will use corrected definition: "
       "price,N,20,2"},
      {"ratio, N, 5, 4", "ratio", 'N', 5, 3,
       "Invalid field definition for VrDbf1: ratio,N,5,4. Will use corrected definition: "
       "ratio,N,5,3"},
      {"wide, N, 25, 24", "wide", 'N', 20, 18,
       "Invalid field definition for VrDbf1: wide,N,25,24. Will use corrected definition: "
       "wide,N,20,18"},
      {"text, C, 255, 0", "text", 'C', 254, 0,
       "Invalid field definition for VrDbf1: text,C,255,0. Will use corrected definition: "
       "text,C,254,0"},
      {"pic, G, 10, 0", "pic", 'M', 10, 0, nullptr},
      {"abcdefghijkl, C, 5, 0", "abcdefghij", 'C', 5, 0, nullptr},
      {"odd, C, x, ", "odd", 'C', 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    FieldInfo definition;
    ASSERT_TRUE(dbf.ParseDbfField(c.line, definition)) << c.line;
    EXPECT_EQ(definition.name, c.name) << c.line;
    EXPECT_EQ(definition.type, c.type) << c.line;
    EXPECT_EQ(definition.length, c.length) << c.line;
    EXPECT_EQ(definition.decimals, c.decimals) << c.line;
    const std::vector<std::string> shown = TakeMessages();
    if (c.warning)
      EXPECT_EQ(shown, std::vector<std::string>{c.warning});
    else
      EXPECT_TRUE(shown.empty()) << c.line;
  }
  FieldInfo skipped;
  EXPECT_FALSE(dbf.ParseDbfField("spare, X, 1, 0", skipped));
  // 255 above was corrected to 254, but 300 and -1 raise an error instead of being cut to fit.
  EXPECT_THROW(dbf.ParseDbfField("text, C, 300, 0", skipped), vcl::ERangeError);
  EXPECT_THROW(dbf.ParseDbfField("text, N, 10, -1", skipped), vcl::ERangeError);
}

TEST_F(FieldListsTest, TheWarningModeSilencesWarnings) {
  TVrDbf dbf;
  FieldInfo definition;
  // DbfWarningMode answers the mode it replaces, 2 here. It is no setting of the dataset, so the
  // test puts 2 back at the end.
  EXPECT_EQ(DbfWarningMode(1), 2);
  dbf.ParseDbfField("price, N, 25, 2", definition);
  EXPECT_EQ(definition.length, 20);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(DbfWarningMode(), 1);
  DbfWarningMode(2);
}

TEST_F(FieldListsTest, CreatesTheTableFromTheLinesInOrder) {
  auto dbf = MovieDbf("made.dbf");
  dbf->SetDbfFields({"id, N, 6, 0", "spare, X, 1, 0", "name, C, 12, 0", "born, D, 8, 0",
                     "ok, L, 1, 0", "amount, F, 10, 2"});
  ASSERT_TRUE(dbf->CreateFromDbfFields());
  const StoredTable table = ReadStoredTable("made.dbf");
  ASSERT_EQ(table.fields.size(), 5u);  // the X line took no slot
  // Names are stored in upper case, and the skipped line leaves no gap: name is third in the list
  // but second in the table.
  const char* names[] = {"ID", "NAME", "BORN", "OK", "AMOUNT"};
  const char types[] = {'N', 'C', 'D', 'L', 'F'};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(table.fields[i].name, names[i]);
    EXPECT_EQ(table.fields[i].type, types[i]);
  }
  EXPECT_EQ(table.fields[4].decimals, 2);
  EXPECT_EQ(table.count, 0u);
}

TEST_F(FieldListsTest, ALineWithTheWrongCommasCreatesNothing) {
  auto dbf = MovieDbf("bad.dbf");
  // The second line has two commas instead of three; it stops the whole creation, though the id
  // line is valid.
  dbf->SetDbfFields({"id, N, 6, 0", "name, C, 12"});
  EXPECT_FALSE(dbf->CreateFromDbfFields());
  EXPECT_FALSE(platform::FileExists("bad.dbf"));
  EXPECT_TRUE(TakeMessages().empty());

  dbf->SetDbfFields(std::vector<std::string>{});
  EXPECT_FALSE(dbf->CreateFromDbfFields());
  EXPECT_EQ(TakeMessages(),
            std::vector<std::string>{"FieldList.Count is <= 0 trying to create a database"});

  std::vector<std::string> many(257, "f, C, 1, 0");
  dbf->SetDbfFields(many);
  EXPECT_THROW(dbf->CreateFromDbfFields(), vcl::ERangeError);
}

TEST_F(FieldListsTest, AnOpenThatCannotCreateTheTableWarnsAndFailsInTheEngine) {
  auto dbf = MovieDbf();
  dbf->SetDbfFields({"title, C, 20"});
  try {
    dbf->Open();
    ADD_FAILURE() << "opened a table that does not exist";
  } catch (const EVorelError& e) {
    // The failed creation only warns; Open goes on, and the engine's own error 2 is what ends it.
    EXPECT_NE(e.Message().find("Error # 2 "), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(dbf->Active());
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Could not create \"movie.DBF\""});
  // Without CreateIfNotFound nothing is tried.
  dbf->SetCreateIfNotFound(false);
  // The lines are valid now, so only the switched-off creation keeps the file from appearing.
  dbf->SetDbfFields(MovieFields);
  EXPECT_THROW(dbf->Open(), EVorelError);
  EXPECT_FALSE(platform::FileExists("movie.DBF"));
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(FieldListsTest, TheDesignerRewritesDbfFieldsFromTheTable) {
  CreateMovies({{"Alien", 1979, "05/25/1979"}});
  vcl::TComponent form;
  form.SetDesigning(true);
  // The form owns the dataset and frees it, so no smart pointer holds it; the designing state also
  // comes from this owner.
  auto* dbf = new TVrDbf(&form);
  EXPECT_TRUE(dbf->Designing());
  EXPECT_TRUE(RaiseOnError);
  dbf->SetName("VrDbf1");
  dbf->SetDbfFields({"whatever, C, 1, 0"});
  dbf->SetDbfFileName("movie.DBF");
  dbf->Open();
  ASSERT_EQ(dbf->DbfFields().Count(), 3);
  EXPECT_EQ(dbf->DbfFields()[0], "title, C, 20, 0");
  EXPECT_EQ(dbf->DbfFields()[1], "year, N, 4, 0");
  // A date is listed with the width of its text, ten as in 05/25/1979.
  EXPECT_EQ(dbf->DbfFields()[2], "premiere, D, 10, 0");
  // Outside the designer the lines are left as they are.
  auto plain = MovieDbf();
  plain->SetName("Plain");
  plain->SetDbfFields({"whatever, C, 1, 0"});
  plain->Open();
  EXPECT_EQ(plain->DbfFields()[0], "whatever, C, 1, 0");
}

}  // namespace
}  // namespace vorel::test
