// Expressions over work areas: aliases, empty tables, fields that disappear, memo texts, and
// filter and WHILE conditions hiding records while navigating.
#include <cstring>
#include <memory>

#include "runtime/error_codes.h"
#include "tests/expressions/expr_fixture.h"

namespace vorel::test {
namespace {

class WorkAreaExprTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    Select(2);  // AppendRaw opens and closes the table in the current area
    CreateTable("cust.dbf", {{"NAME", 'C', 6}, {"CITY", 'C', 8}, {"DUE", 'N', 6, 1}});
    AppendRaw("cust.dbf", {{"ZED", "Paris", "   1.5"}, {"AMY", "Rome", "  20.0"}});
    Use("cust.dbf ALIAS CUST");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
    // Area 1 with the people table stays current, so names without an alias refer to it.
    Select(1);
  }
};

TEST_F(WorkAreaExprTest, AliasReachesTheFieldOfAnotherArea) {
  EXPECT_EQ(Compute("CUST->NAME").value, "ZED   ");
  EXPECT_EQ(Compute("NAME").value, "ABCDE     ");  // the current area's NAME
  EXPECT_EQ(Compute("TRIM(CUST->CITY) + '/' + TRIM(NAME)").value, "Paris/ABCDE");
  EXPECT_EQ(Compute("CUST->DUE * 2").value, "3");
  EXPECT_EQ(Compute("cust->due").value, "1.5");
  // The aliased field follows the record position of its own area while area 1 stays where it was.
  Select(2);
  SKIP(1);
  Select(1);
  EXPECT_EQ(Compute("CUST->NAME").value, "AMY   ");
  EXPECT_FALSE(Compute("CUST.NAME").compiled);
  // PRICE exists in area 1 only: an alias does not fall back to the current area.
  EXPECT_FALSE(Compute("CUST->PRICE").compiled);
}

TEST_F(WorkAreaExprTest, AliasesBeyondTenCharactersCannotBeNamed) {
  Select(3);
  Use("cust.dbf ALIAS LONGALIASNAME");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  Select(1);
  // Neither the full 13-character alias nor its first ten characters reach the table.
  EXPECT_FALSE(Compute("LONGALIASNAME->NAME").compiled);
  EXPECT_FALSE(Compute("LONGALIASN->NAME").compiled);
}

TEST_F(WorkAreaExprTest, RecnoAndDeletedReadTheCurrentArea) {
  Select(2);
  GO(2);
  ASSERT_TRUE(RLock());
  DeleteRec();
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  Select(1);
  // RECNO() is 1 from area 1, while DUE comes from record 2 of area 2: 1 + 20 = 21.
  EXPECT_EQ(Compute("RECNO() + CUST->DUE").value, "21");
  EXPECT_EQ(Compute("DELETED()").value, "F");
  Select(2);
  EXPECT_EQ(Compute("DELETED()").value, "T");
  EXPECT_EQ(Compute("RECNO()").value, "2");
}

TEST_F(WorkAreaExprTest, AnEmptyTableReadsBlankFields) {
  CreateTable("empty.dbf", {{"T", 'C', 4}, {"N", 'N', 5, 1}, {"B", 'L', 1}, {"D", 'D', 8}});
  Select(4);
  Use("empty.dbf");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  // With no record to read, each type gives its blank value: spaces in the field's width, 0, false
  // and the blank date, which ranks after today.
  EXPECT_EQ(Compute("T").value, "    ");
  EXPECT_EQ(Compute("N").value, "0");
  EXPECT_EQ(Compute("B").value, "F");
  EXPECT_EQ(Compute("D = CTOD('')").value, "T");
  EXPECT_EQ(Compute("D > DATE()").value, "T");
}

TEST_F(WorkAreaExprTest, AClosedOrReplacedAreaReportsInsteadOfReading) {
  CompiledExpr* aliased = AssignExpr("CUST->CITY");
  CompiledExpr* plain = AssignExpr("PRICE + 1");
  ASSERT_NE(aliased, nullptr);
  ASSERT_NE(plain, nullptr);
  Select(2);
  CloseArea();
  Use("people.dbf ALIAS CUST");  // another table under the same alias
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  Select(1);
  LastError = 0;
  // The alias exists again, but a name alone does not restore the binding. The field reads as
  // eight blanks, its declared width, and the error is reported through LastError.
  EXPECT_STREQ(static_cast<const char*>(Evaluate(aliased)), "        ");
  EXPECT_EQ(LastError, ErrorCode::ExpressionFieldUnbound);
  CloseArea();
  LastError = 0;
  // A lost number counts as 0, so the sum is 0 + 1.
  EXPECT_EQ(*static_cast<const double*>(Evaluate(plain)), 1);
  EXPECT_EQ(LastError, ErrorCode::ExpressionFieldUnbound);
  FreeExpr(aliased);
  FreeExpr(plain);
}

TEST_F(WorkAreaExprTest, FilterHidesRecordsWhileNavigating) {
  Select(2);
  WorkArea& wa = *CurrentWorkArea();
  // DUE is compiled while area 2 is current, so it binds to cust. Only record 2 with 20.0 passes,
  // which makes it both the first and the last record.
  wa.filterExpression = AssignExpr("DUE > 10");
  ASSERT_NE(wa.filterExpression, nullptr);
  GoTop();
  EXPECT_EQ(RecNo(), 2);
  SKIP(1);
  EXPECT_TRUE(dEOF());
  GoBottom();
  EXPECT_EQ(RecNo(), 2);
  SKIP(-1);
  EXPECT_TRUE(dBOF());
  CloseArea();  // releases the filter through the parser hooks
}

TEST_F(WorkAreaExprTest, WhileScopeEndsTheWalk) {
  Select(5);
  CreateTable("scan.dbf", {{"N", 'N', 3}});
  AppendRaw("scan.dbf", {{"  1"}, {"  2"}, {"  3"}, {"  4"}});
  Use("scan.dbf");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  WorkArea& wa = *CurrentWorkArea();
  // The condition holds for records 1 and 2. SKIP(3) from record 1 would reach 4, but the walk
  // stops on 3, the first record that fails, and reports end of file there although a record
  // follows.
  wa.whileExpression = AssignExpr("N < 3");
  ASSERT_NE(wa.whileExpression, nullptr);
  GoTop();
  SKIP(3);
  EXPECT_EQ(RecNo(), 3);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(IsWhileOn());
}

// A memo device over fixed lines, standing in for the memo file's reader.
class LinesDevice : public MemoDevice {
 public:
  explicit LinesDevice(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  uint16_t OpenRead() override { return 0; }
  uint16_t OpenWrite() override { return 0; }
  uint16_t OpenAppend() override { return 0; }
  // Returns one line per call and false after the last; the position never goes back, so a device
  // serves one reading.
  bool ReadLine(std::string& line) override {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }
  uint16_t Write(std::string_view) override { return 0; }
  uint16_t Close() override { return 0; }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

class MemoExprTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    Select(2);
    CreateTable("notes.dbf", {{"TITLE", 'C', 4}, {"NOTE", 'M', 10}});
    AppendRaw("notes.dbf", {{"one", "         7"}, {"two", "          "}});
    Use("notes.dbf");
    ASSERT_EQ(LastError, 0) << LastErrorMsg;
  }
  std::vector<std::string> lines_;
  int32_t askedBlock_ = -1;
  uint8_t askedArea_ = 0;
};

TEST_F(MemoExprTest, MemoLinesAreJoinedAndCutToThePool) {
  lines_ = {"ab", "cd", "ef"};
  // The hook notes which block and area it was asked for and hands out a new device with its own
  // copy of the lines.
  MemoHooks.AssignMemo = [this](int32_t* block) {
    askedBlock_ = *block;
    askedArea_ = CurrentArea;
    return std::make_unique<LinesDevice>(lines_);
  };
  Select(1);
  Outcome memo = Compute("NOTES->NOTE");
  EXPECT_EQ(memo.type, 'M');
  EXPECT_EQ(memo.width, 256);
  EXPECT_EQ(memo.value, "abcdef");
  // Block 7 is the number stored in the memo field. While the hook runs, area 2 is current;
  // afterwards area 1 is again.
  EXPECT_EQ(askedBlock_, 7);
  EXPECT_EQ(askedArea_, 2);
  EXPECT_EQ(CurrentArea, 1);
  lines_ = {std::string(300, 'x'), std::string(100, 'y')};
  memo = Compute("(NOTES->NOTE)");
  // A pool of 256 bytes holds 255 characters and the closing NUL; the pool of 100 below leaves 99.
  EXPECT_EQ(memo.value, std::string(255, 'x'));
  MemoPoolSize = 100;
  EXPECT_EQ(Compute("NOTES->NOTE").value, std::string(99, 'x'));
  EXPECT_FALSE(Compute("NOTES->NOTE = 'x'").compiled);
}

// Record 1 stores block number 7 and record 2 none. This test assigns no hook, and both records
// give an empty text, not a failure.
TEST_F(MemoExprTest, WithoutAMemoUnitAMemoReadsEmpty) {
  EXPECT_EQ(Compute("NOTE").value, "");
  SKIP(1);
  EXPECT_EQ(Compute("NOTE").value, "");
}

}  // namespace
}  // namespace vorel::test

namespace vorel::test {
namespace {

// A virtual table whose handler keeps nothing: the buffer holds the typed layout of the fields
// the application declared, and the expression reads it.
TEST_F(ExprTest, VirtualTablesAreReadInTheirTypedLayout) {
  VirtualTableHandler = [](DbfFile&) {};
  uint8_t buffer[29] = {};
  Select(3);
  Use("scratch VIRTUAL FILE", buffer, sizeof buffer);
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
  WorkArea& wa = *CurrentWorkArea();
  wa.file.fields = {{"NAME", 'C', 5, 0, 1},
                    {"AMT", 'N', 6, 2, 6},
                    {"CNT", 'N', 4, 0, 12},
                    {"FLAG", 'L', 1, 0, 16},
                    {"WHEN", 'D', 8, 0, 17}};
  // The last number is the offset in the typed buffer, which differs from the text offset before
  // it. NAME takes a length byte and 5 characters, AMT a 6-byte real, CNT without decimals a
  // 4-byte integer, FLAG one byte, and WHEN a length byte and 8 characters, so the fields start at
  // 1, 7, 13, 17 and 18.
  wa.typedLayout = {{'C', 5, 0, 1, 1},
                    {'N', 6, 2, 6, 7},
                    {'N', 4, 0, 12, 13},
                    {'L', 1, 0, 16, 17},
                    {'D', 8, 0, 17, 18}};
  wa.file.recordCount = 1;
  buffer[1] = 3;
  std::memcpy(buffer + 2, "abc", 3);
  DoubleToReal48(12.5L, buffer + 7);
  buffer[13] = 0xFE;  // -2 as a 32-bit integer
  std::memset(buffer + 14, 0xFF, 3);
  buffer[17] = 1;
  buffer[18] = 8;
  std::memcpy(buffer + 19, "12/31/98", 8);
  EXPECT_EQ(Compute("NAME").value, "abc");
  EXPECT_EQ(Compute("AMT * CNT").value, "-25");
  EXPECT_EQ(Compute("FLAG").value, "T");
  EXPECT_EQ(Compute("WHEN").value, "19981231");
  // The area reads from the local buffer, so it is closed before that goes out of scope; the
  // handler is cleared last so that it does not carry over into later tests.
  CloseArea();
  VirtualTableHandler = nullptr;
}

}  // namespace
}  // namespace vorel::test
