// Rewriting a record keeps the stored bytes of every field nobody changed, also where the typed
// record cannot hold the value; a value that does not fit its field is refused; Locate compares
// in the stored code page.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "runtime/error_codes.h"
#include "runtime/timedate.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

struct StoredField {
  FieldSpec definition;
  std::string stored;  // as another program wrote it
};

// What other programs store and the typed record cannot render back as it is. With two-digit
// years (CenturyOn off) dates outside the century window would move by a hundred years.
const std::vector<StoredField>& ForeignFields() {
  // Plain rows, turned into fields once (GCC 12 sees a false maybe-uninitialized in a braced list
  // of nested strings at -O2).
  struct Row {
    const char* name;
    char type;
    uint8_t length;
    uint8_t decimals;
    const char* stored;
  };
  static constexpr Row rows[] = {
      {"WIDE", 'N', 15, 0, "123456789012345"},           // beyond 32 bits
      {"NEGWIDE", 'N', 12, 0, " -9876543210"},           // beyond 32 bits, negative
      {"DECIMALS", 'N', 20, 6, "    123456789.123456"},  // beyond the 6-byte real
      {"SCIENTIFIC", 'F', 12, 2, "    1.5E+003"},        // another notation
      {"SIGNED", 'N', 6, 0, "   +42"},                   // a sign the engine does not write
      {"ZEROS", 'N', 6, 0, "000042"},
      {"EMPTYNUM", 'N', 5, 2, "     "},
      {"OLD", 'D', 8, 0, "18991231"},       // before 1900
      {"FAR", 'D', 8, 0, "21000101"},       // after 2099
      {"ZERODATE", 'D', 8, 0, "00000000"},  // the blank date of some programs
      {"NODATE", 'D', 8, 0, "        "},
      {"UNKNOWN", 'L', 1, 0, "?"},  // a logical not yet known
      {"YES", 'L', 1, 0, "Y"},
      {"BOX", 'C', 6, 0, "\xC4\xC4\xBF\xC4\xC4\xBF"},  // OEM characters with no ANSI form
  };
  static const std::vector<StoredField> fields = [] {
    std::vector<StoredField> built;
    for (const Row& row : rows)
      built.push_back(
          StoredField{FieldSpec{row.name, row.type, row.length, row.decimals}, row.stored});
    return built;
  }();
  return fields;
}

class KeptBytesTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    AnsiData = false;  // the table's text is OEM, as other DOS and Windows programs store it
    DateType = 0;
    CenturyOn = 0;
  }

  // A table with NAME C 10 followed by the foreign fields, one record written byte by byte.
  void WriteForeignTable(const std::string& file) {
    DbfBytes table;
    table.fields.push_back({"NAME", 'C', 10});
    std::vector<std::string> values = {"Original"};
    for (const StoredField& field : ForeignFields()) {
      table.fields.push_back(field.definition);
      values.push_back(field.stored);
    }
    table.records.push_back(RawRecord(table.fields, values));
    WriteFileBytes(dir_.File(file), table.Build());
  }

  // The stored bytes of field n (from 1) of record 1.
  static std::string StoredBytes(const std::string& file, size_t n) {
    const std::string bytes = ReadResolved(file);
    const size_t fieldCount = ForeignFields().size() + 1;
    size_t at = 32 + fieldCount * 32 + 1 + 1;
    size_t length = 10;
    for (size_t i = 1; i < n; ++i) {
      at += length;
      length = ForeignFields()[i - 1].definition.length;
    }
    return bytes.substr(at, length);
  }

  void ExpectForeignFieldsKept(const std::string& file) {
    for (size_t i = 0; i < ForeignFields().size(); ++i) {
      SCOPED_TRACE(ForeignFields()[i].definition.name);
      EXPECT_EQ(StoredBytes(file, i + 2), ForeignFields()[i].stored);
    }
  }
};

TEST_F(KeptBytesTest, TheOemFixtureHasCharactersWithoutAnAnsiForm) {
  // Otherwise the BOX case would prove nothing.
  for (char c : ForeignFields().back().stored)
    EXPECT_NE(platform::AnsiToOemChar(platform::OemToAnsiChar(c)), c) << int{c & 0xFF};
}

TEST_F(KeptBytesTest, ReplaceOfAnotherFieldKeepsEveryStoredByte) {
  const struct {
    const char* mode;
    bool lock;
  } modes[] = {{" EXCLUSIVE", false}, {"", true}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.mode);
    WriteForeignTable("foreign.dbf");
    Use(std::string("foreign") + mode.mode);
    ASSERT_EQ(LastError, 0);
    GO(1);
    if (mode.lock) {
      ASSERT_TRUE(RLock());
    }
    SetTypedText(1, "Changed");
    Replace();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    // Twice: what the first rewrite left must be kept as well.
    SetTypedText(1, "Again");
    Replace();
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    CloseAll();
    EXPECT_EQ(StoredBytes("foreign.dbf", 1), "Again     ");
    ExpectForeignFieldsKept("foreign.dbf");
  }
}

TEST_F(KeptBytesTest, FieldsThatChangedAreWrittenAsTheTypedRecordSays) {
  WriteForeignTable("foreign.dbf");
  Use("foreign EXCLUSIVE");
  GO(1);
  const int unknown = FieldNo("UNKNOWN"), wide = FieldNo("WIDE"), old = FieldNo("OLD"),
            far = FieldNo("FAR");
  *static_cast<uint8_t*>(FieldAddress(unknown)) = 1;
  SetTypedInt(wide, 7);
  SetTypedText(old, "12/31/24");
  Replace();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  CloseAll();
  EXPECT_EQ(StoredBytes("foreign.dbf", static_cast<size_t>(unknown)), "T");
  EXPECT_EQ(StoredBytes("foreign.dbf", static_cast<size_t>(wide)), "              7");
  EXPECT_EQ(StoredBytes("foreign.dbf", static_cast<size_t>(old)), "20241231");
  EXPECT_EQ(StoredBytes("foreign.dbf", static_cast<size_t>(far)), "21000101");
}

TEST_F(KeptBytesTest, AValueThatDoesNotFitRefusesTheWrite) {
  CreateTable("fit", {{"NAME", 'C', 10}, {"YEAR", 'N', 4}, {"PRICE", 'N', 6, 2}});
  Use("fit EXCLUSIVE");
  SetTypedText(1, "First");
  SetTypedInt(2, 1942);
  Append();
  ASSERT_EQ(LastError, 0);
  const struct {
    int field;
    const char* message;
  } cases[] = {{2, "Value 12345 does not fit field YEAR [REPLACE]"},
               {3, "Value 1234.50 does not fit field PRICE [REPLACE]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    GO(1);
    SetTypedText(1, "Second");
    if (c.field == 2)
      SetTypedInt(2, 12345);
    else
      DoubleToReal48(1234.5L, static_cast<uint8_t*>(FieldAddress(3)));
    Replace();
    EXPECT_EQ(LastError, ErrorCode::RangeCheck);
    EXPECT_EQ(LastErrorMsg, c.message);
    GO(1);
    EXPECT_EQ(TypedText(1), "First     ");
    EXPECT_EQ(TypedInt(2), 1942);
  }
  SetTypedInt(2, -100000);
  Append();
  EXPECT_EQ(LastError, ErrorCode::RangeCheck);
  EXPECT_EQ(LastErrorMsg, "Value -100000 does not fit field YEAR [APPEND]");
  EXPECT_EQ(RecCount(), 1);
}

TEST_F(KeptBytesTest, LocateComparesInTheStoredCodePage) {
  CreateTable("films", {{"TITLE", 'C', 20}});
  Use("films EXCLUSIVE");
  for (const char* title : {"Casablanca", "Caf\xE9 Noir", "Caf\xE9 Society"}) {
    SetTypedText(1, title);
    Append();
  }
  ASSERT_EQ(LastError, 0);
  const struct {
    const char* value;
    bool noCase;
    int32_t record;
  } cases[] = {{"Caf\xE9 Noir", false, 2},
               {"caf\xE9 noir", false, 0},
               {"CAF\xC9 NOIR", true, 2},
               {"Caf\xE9 S", false, 3},
               {"Cafe", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    GO(1);
    const LocateValue value(c.value);
    const bool found = Locate("TITLE", std::span(&value, 1), c.noCase, true, false);
    EXPECT_EQ(found, c.record != 0);
    if (c.record != 0) {
      EXPECT_EQ(RecNo(), c.record);
    }
  }
}

}  // namespace
}  // namespace vorel::test
