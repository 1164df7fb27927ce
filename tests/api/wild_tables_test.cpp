// Tables other programs wrote, through the API: each opens as the command set opens it (or is
// refused with the same code), and every record comes through with the bytes the file holds.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/page_text.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"
#include "tests/api/api_fixture.h"

namespace vorel::test {
namespace {

using WildTablesTest = ApiTest;

std::vector<std::filesystem::path> WildTables() {
  std::vector<std::filesystem::path> tables;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VOREL_WILD_TABLES, ec)) {
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && extension == ".DBF") tables.push_back(entry.path());
  }
  return tables;
}

// The command set's answer to opening the table: 0 or the code.
uint16_t CommandSetOpen(const std::string& path) {
  const bool previous = SetHandleErrorsAtOnce(false);
  Use(path);
  const uint16_t code = LastError;
  CloseAll();
  SetHandleErrorsAtOnce(previous);
  return code;
}

TEST_F(WildTablesTest, EveryTableOpensAsTheCommandSetOpensItAndReadsAsStored) {
  const std::vector<std::filesystem::path> tables = WildTables();
  if (tables.empty()) GTEST_SKIP() << "no wild tables at " << VOREL_WILD_TABLES;
  int opened = 0;
  for (const std::filesystem::path& source : tables) {
    SCOPED_TRACE(source.string());
    // A copy with its companions (memo and index files of the same name), never the original.
    const std::string stem = source.stem().string();
    for (const auto& entry : std::filesystem::directory_iterator(source.parent_path()))
      if (entry.path().stem() == stem)
        std::filesystem::copy_file(entry.path(), entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string path = source.filename().string();
    const uint16_t expected = CommandSetOpen(path);
    OpenOptions readOnly;
    readOnly.readOnly = true;
    Result<Table> table = Table::open(path, readOnly);
    if (!table.ok()) {
      EXPECT_EQ(table.error().code, expected) << table.error().message;
      continue;
    }
    EXPECT_EQ(expected, 0);
    ++opened;
    const std::string bytes = ReadFileBytes(path);
    // dBASE II has its own prolog: a 521-byte header, the record length at 6.
    const bool dbase2 = bytes[0] == 0x02;
    const auto Word = [&](size_t at) {
      return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const size_t headerLength = dbase2 ? 521 : Word(8);
    const size_t recordLength = dbase2 ? Word(6) : Word(10);
    const platform::PageText& page = *platform::PageText::Of(table->codePage());
    const std::vector<FieldDef> fields = table->fields();
    Scan scan = table->scan();
    int32_t records = 0;
    for (const Record& r : scan) {
      ++records;
      const size_t at = headerLength + static_cast<size_t>(r.number() - 1) * recordLength;
      EXPECT_EQ(r.deleted(), bytes[at] == '*');
      size_t offset = 1;
      for (const FieldDef& field : fields) {
        if (field.type == 'C') {
          const Result<std::string> text = r.get<std::string>(field.name, Blanks::Kept);
          ASSERT_TRUE(text.ok()) << text.error().message;
          EXPECT_EQ(*text, page.ToUtf8(bytes.substr(at + offset, field.length))) << field.name;
          // Names are UTF-8 and match whatever the case of their ASCII letters.
          std::string otherCase = field.name;
          for (char& c : otherCase)
            if (c >= 'A' && c <= 'Z')
              c = static_cast<char>(c - 'A' + 'a');
            else if (c >= 'a' && c <= 'z')
              c = static_cast<char>(c - 'a' + 'A');
          EXPECT_EQ(r.get<std::string>(otherCase, Blanks::Kept).value_or(""), *text) << otherCase;
        } else {
          // Any other value is read or refused with a code, never a crash.
          const Result<std::string> text = r.get<std::string>(field.name);
          if (!text.ok()) {
            EXPECT_NE(text.error().code, 0);
          }
        }
        offset += field.length;
      }
    }
    EXPECT_FALSE(scan.failed()) << scan.error().message;
    EXPECT_EQ(records, table->count().value());
  }
  EXPECT_GT(opened, 0);
}

// Field names that are not ASCII (Big5 bytes, no driver byte): messages name a field as
// fields() does, decoded from the table's page, not by its stored bytes.
TEST_F(WildTablesTest, MessagesNameFieldsAsFieldsDoes) {
  const std::filesystem::path source =
      std::filesystem::path(VOREL_WILD_TABLES) / "yortus/dbase_not_latin1.dbf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no wild table " << source;
  std::filesystem::copy_file(source, "big5.dbf");
  OpenOptions big5;
  big5.codePage = 950;
  Result<Table> table = Table::open("big5.dbf", big5);
  ASSERT_TRUE(table.ok()) << table.error().message;
  const std::vector<FieldDef> fields = table->fields();
  ASSERT_GE(fields.size(), 9u);
  const std::string owner = fields[0].name, born = fields[8].name;  // C 8 and D
  // Big5 is a double-byte page: the name decodes character by character, not byte by byte.
  ASSERT_EQ(owner, "\u755C\u4E3B\u59D3\u540D");  // 畜主姓名
  const Result<Record> first = table->record(1);
  ASSERT_TRUE(first.ok()) << first.error().message;
  const struct {
    std::string message, expected;
  } cases[] = {
      {first->get<double>(born).error().message, "field " + born + " (D) is not read as a number"},
      {first->get<bool>(owner).error().message, "field " + owner + " (C) is not read as a logical"},
      {table->update(1, {{born, "tomorrow"}}).error().message,
       "field " + born + " (D) does not take text"},
      {table->update(1, {{owner, "ABCDEFGHIJ"}}).error().message,
       "\"ABCDEFGHIJ\" does not fit field " + owner + " (C 8)"},
  };
  for (const auto& c : cases) EXPECT_NE(c.message.find(c.expected), std::string::npos) << c.message;
}

}  // namespace
}  // namespace vorel::test
