// Memo fields in expressions: the expression layer reads each record's memo from the real memo
// file through the memo layer's hooks; operators refuse a memo operand.
#include "expressions/vrparser.h"
#include "tests/memos/memo_fixture.h"

namespace vorel::test {
namespace {

class MemoExpressionTest : public MemoTest {};

TEST_F(MemoExpressionTest, AMemoFieldReadsEachRecordsMemoInEveryKind) {
  for (const uint8_t kind : {uint8_t{0x83}, uint8_t{0x8B}, uint8_t{0xF5}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    CreateNotes(kind);
    AppendNote("first", "the quick brown fox");
    AppendNote("second", "");
    AppendNote("third", "another fox\r\non two lines");
    CompiledExpr* memo = AssignExpr("NOTES");
    ASSERT_NE(memo, nullptr) << LastErrorMsg;
    const std::vector<std::string> expected = {"the quick brown fox", "",
                                               "another foxon two lines"};
    for (int32_t n = 1; n <= 3; ++n) {
      GO(n);
      EXPECT_EQ(static_cast<const char*>(Evaluate(memo)), expected[n - 1]) << "record " << n;
    }
    EXPECT_EQ(LastError, 0) << LastErrorMsg;
    FreeExpr(memo);
    EXPECT_EQ(AssignExpr("'fox' $ NOTES"), nullptr);
    EXPECT_NE(LastErrorMsg.find("Type mismatch in expression \"$\""), std::string::npos)
        << LastErrorMsg;
    CloseArea();
  }
}

}  // namespace
}  // namespace vorel::test
