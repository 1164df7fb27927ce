// Tables that other programs wrote, read through the table layer: field names as stored, C
// fields longer than 255 (FoxPro's length byte + 256 x decimals byte), header years.
#include <string>

#include "tables/memo_format.h"
#include "tables/vrdbflow.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

class WildTablesTest : public TableTest {
 protected:
  // A copy of a wild table in the test's directory (the originals stay unchanged).
  static std::string Copy(const std::string& relative, const std::string& as) {
    WriteFileBytes(as, ReadFileBytes(std::string(VOREL_WILD_TABLES) + "/" + relative));
    return as;
  }
};

TEST_F(WildTablesTest, FieldNamesKeepTheirStoredBytes) {
  // UTF-8 names (driver 0xF0): upper-casing them with a code page's rules would change them.
  Copy("infused/dbase_03_cyrillic.dbf", "cyrillic.dbf");
  Use("cyrillic");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(Field(1), "\xD0\xA8\xD0\x90\xD0\xA0");                  // ШАР
  EXPECT_EQ(Field(2), "\xD0\x9F\xD0\x9B\xD0\x9E\xD0\xA9\xD0\x90");  // ПЛОЩА
  EXPECT_EQ(FieldNo("\xD0\x9F\xD0\x9B\xD0\x9E\xD0\xA9\xD0\x90"), 2);
  CloseAll();

  // Mixed case stays; names are found ignoring the case of ASCII letters only.
  Copy("infused/dbase_03.dbf", "points.dbf");
  Use("points");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  EXPECT_EQ(Field(1), "Point_ID");
  EXPECT_EQ(FieldNo("POINT_ID"), 1);
  EXPECT_EQ(FieldNo("point_id"), 1);
  EXPECT_TRUE(SameFieldName("Point_ID", "pOINT_id"));
  EXPECT_FALSE(SameFieldName("\xE9", "\xC9"));  // é and É of 1252 are different bytes
}

TEST_F(WildTablesTest, CharacterFieldsLongerThan255ReadAndUpdate) {
  // pr90 with its memo flag taken off, so that the table layer alone opens it.
  std::string bytes = ReadFileBytes(std::string(VOREL_WILD_TABLES) + "/phpxbase/pr90.dbf");
  bytes[0] = 0x03;
  WriteFileBytes("long.dbf", bytes);
  Use("long EXCLUSIVE");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  ASSERT_EQ(Field(4), "NOTE");
  EXPECT_EQ(FieldLen(4), 300);
  EXPECT_EQ(FieldDec(4), 0);
  EXPECT_EQ(Field(5), "PRI");
  const uint16_t note = CurrentWorkArea()->file.fields[3].offset;
  EXPECT_EQ(note, 53);
  EXPECT_EQ(CurrentWorkArea()->file.fields[4].offset, note + 300);  // later fields in place
  GO(2);
  std::string digits;
  for (int i = 0; i < 300; ++i) digits += static_cast<char>('0' + i / 10 % 10);
  EXPECT_EQ(TypedText(4), digits);

  std::string written(300, ' ');
  for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<char>('a' + i % 26);
  SetTypedText(4, written);
  Replace();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  CloseAll();

  const std::string after = ReadFileBytes("long.dbf");
  const DbfHeader header = [&] {
    DbfHeader h;
    std::copy(after.begin(), after.begin() + 32, h.bytes.begin());
    return h;
  }();
  const size_t record2 = header.HeaderLength() + header.RecordLength();
  EXPECT_EQ(after.substr(record2 + note, 300), written);
  // Nothing else of the file changed but the header's date.
  std::string expected = bytes;
  expected.replace(record2 + note, 300, written);
  EXPECT_EQ(after.substr(32), expected.substr(32));
  // The descriptor still says 300 as FoxPro wrote it: 44 (300 - 256) and 1.
  EXPECT_EQ(static_cast<uint8_t>(after[32 * 4 + 16]), 44);
  EXPECT_EQ(static_cast<uint8_t>(after[32 * 4 + 17]), 1);
}

TEST_F(WildTablesTest, CreatedCharacterFieldsKeepTheCapOf255ButInFoxProTables) {
  DbfFile work;
  CreateDbf(work, "capped", std::vector<FieldInfo>{{"NOTE", 'C', 300, 0, 0}});
  EXPECT_NE(LastError, 0);
  CloseAll();
  DbfFile fits;
  CreateDbf(fits, "fits", std::vector<FieldInfo>{{"note", 'C', 255, 0, 0}});
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  Use("fits");
  EXPECT_EQ(Field(1), "NOTE");  // created names are upper-cased (ASCII letters)
  EXPECT_EQ(FieldLen(1), 255);
  CloseAll();
  // A FoxPro table stores a longer one as FoxPro does: 44 (300 - 256) and 1.
  const uint8_t savedType = DefaultMemoType;
  DefaultMemoType = memo_format::FptType;
  DbfFile fox;
  CreateDbf(fox, "fox.dbf", std::vector<FieldInfo>{{"NOTE", 'C', 300, 0, 0}, {"M", 'M', 10, 0, 0}});
  DefaultMemoType = savedType;
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  const std::string header = ReadFileBytes("fox.dbf");
  EXPECT_EQ(static_cast<uint8_t>(header[32 + 16]), 44);
  EXPECT_EQ(static_cast<uint8_t>(header[32 + 17]), 1);
  Use("fox");
  EXPECT_EQ(FieldLen(1), 300);
}

// Created names: ASCII letters upper-cased; a name with other bytes (here Big5, whose second
// bytes 0x62 and 0x6D are "b" and "m") kept as given, as is every name asked to be.
TEST_F(WildTablesTest, CreatedNamesKeepTheirDoubleByteCharacters) {
  const std::string big5 = "\xBB\x62\xA5\x44\xA9\x6D";
  const struct {
    std::string given;
    FieldNames names;
    std::string stored;
  } cases[] = {
      {"point_Id", FieldNames::Upper, "POINT_ID"},
      {big5, FieldNames::Upper, big5},
      {"point_Id", FieldNames::AsGiven, "point_Id"},
  };
  for (const auto& c : cases) {
    DbfFile work;
    CreateDbf(work, "named.dbf", std::vector<FieldInfo>{{c.given, 'C', 5, 0, 0}}, c.names);
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    EXPECT_EQ(ReadFileBytes("named.dbf").substr(32, c.stored.size() + 1), c.stored + '\0');
    platform::DeleteFile("named.dbf");
  }
}

// The year byte: dBASE stores year - 1900, FoxPro and others the last two digits; read as
// dbfread reads it (below 80 in this century).
TEST_F(WildTablesTest, HeaderYears) {
  const struct {
    const char* file;
    const char* lastUpdate;
  } cases[] = {
      {"phpxbase/pr90.dbf", "20200911"},     // year byte 20 (FoxPro)
      {"phpxbase/Foxpro2.dbf", "20200217"},  // 120
      {"infused/dbase_83.dbf", "20031218"},  // 103
      {"infused/dbase_8b.dbf", "20000612"},  // 100
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    DbfHeader header;
    const std::string bytes = ReadFileBytes(std::string(VOREL_WILD_TABLES) + "/" + c.file);
    std::copy(bytes.begin(), bytes.begin() + 32, header.bytes.begin());
    EXPECT_EQ(header.LastUpdateText(), c.lastUpdate);
  }
}

}  // namespace
}  // namespace vorel::test
