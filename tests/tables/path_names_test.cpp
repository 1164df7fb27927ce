// Path names as Use is given them: bytes and case kept (UTF-8 included), found ignoring case when
// the exact name does not exist, and names beyond the capacities refused instead of cut.
#include <filesystem>
#include <fstream>

#include "platform/names.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;

class PathNameTest : public TableTest {
 protected:
  // Every table file below the test directory.
  static std::vector<std::string> TableFiles() {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator("."))
      if (entry.is_regular_file()) found.push_back(entry.path().string());
    return found;
  }
};

TEST_F(PathNameTest, UnicodeNamesOpenAsGiven) {
  struct Case {
    const char* what;
    const char* created;  // directory to create, then the table inside it
    const char* table;
    const char* used;  // what Use is given
  };
  const Case cases[] = {
      {"folder named in Japanese", "データ", "データ/movie.dbf", "データ/movie"},
      {"euro sign in the name", "", "prix€.dbf", "prix€"},
      {"other case of a UTF-8 name", "", "Ärger€.DBF", "Ärger€.dbf"},
      {"other case of an ASCII folder", "Data", "Data/Films.dbf", "data/FILMS alias films"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.created) fs::create_directory(fs::u8path(c.created));
    CreateMovieTable(c.table);
    AppendRaw(c.table, {{"Alien", "1979", "19790525"}});
    Use(c.used);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(RecCount(), 1);
    const std::string path = std::string(c.used).substr(0, std::string(c.used).find(' '));
    EXPECT_EQ(DbfName(),
              platform::AbsolutePath(path.find('.') == std::string::npos ? path + ".DBF"
                                                                         : path));  // as given
    CloseArea();
  }
}

TEST_F(PathNameTest, TheExactNameComesBeforeOneThatDiffersInCase) {
  // Two files whose names differ only in case, as another program may leave them.
  const std::vector<FieldSpec> fields{{"TITLE", 'C', 10}};
  DbfBytes two{.fields = fields,
               .records = {RawRecord(fields, {"Alien"}), RawRecord(fields, {"Brazil"})}};
  DbfBytes one{.fields = fields, .records = {RawRecord(fields, {"Cube"})}};
  std::ofstream("MOVIE.DBF", std::ios::binary) << two.Build();
  std::ofstream("movie.dbf", std::ios::binary) << one.Build();
  Use("MOVIE.DBF");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), 2);
  Select(2);
  Use("movie.dbf alias lower");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(RecCount(), 1);
}

TEST_F(PathNameTest, MessagesShowThePathAsGiven) {
  fs::create_directory("Tables");
  Use("Tables/Missing.dbf");
  EXPECT_EQ(LastError, 2);
  EXPECT_EQ(LastErrorMsg,
            "Failure to open " + platform::AbsolutePath("Tables/Missing.dbf") + " [USE/OpenDbf]");
}

TEST_F(PathNameTest, ANameBeyondItsCapacityIsRefusedNotCut) {
  const std::string longName(70, 'm');
  CreateMovieTable(longName.substr(0, 64) + ".dbf");  // what cutting the long name would open
  const auto before = TableFiles();
  Use(longName);
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "File name too long: " + longName + " [USE]");
  EXPECT_EQ(CurrentWorkArea(), nullptr);

  DbfFile work;
  CreateDbf(work, longName + ".dbf", std::vector<FieldInfo>{{"TITLE", 'C', 20, 0, 0}});
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(TableFiles(), before);

  // At the capacity the name is taken whole.
  Use(longName.substr(0, 64));
  EXPECT_EQ(LastError, 0) << LastErrorMsg;
}

TEST_F(PathNameTest, APathBeyondItsCapacityIsRefusedAndCreatesNothing) {
  // Folders deep enough that the cut path would land in one of them.
  const std::string path = DeepPathOfLength(290);
  ASSERT_EQ(platform::AbsolutePath(path).size(), 290u);
  const auto before = TableFiles();

  Use(path);
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  DbfFile work;
  CreateDbf(work, path, std::vector<FieldInfo>{{"TITLE", 'C', 20, 0, 0}});
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "File name too long: " + path + " [CreateDBF]");
  EXPECT_EQ(TableFiles(), before);
}

}  // namespace
}  // namespace vorel::test
