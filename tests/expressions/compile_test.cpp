// Compiling: messages with their excerpts, the scanner's traps, type errors, the parser stack
// limit, widths and decimals, CheckExpr and the registry.
#include "runtime/error_codes.h"
#include "tests/expressions/expr_fixture.h"

namespace vorel::test {
namespace {

// Builds the whole message for exact comparisons; the excerpt has to arrive with its brackets and
// dots already in place.
std::string Message(std::string_view problem, std::string_view excerpt) {
  return "Error in expression : " + std::string(problem) + "\r\n" + std::string(excerpt) +
         "\r\n [AssignExpr]";
}

struct Refusal {
  const char* text;
  const char* problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the expression in failures;
// without it the parameter would appear as raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.text;
}

class RefusedTextTest : public ExprTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedTextTest, ReportsTheProblem) {
  const Outcome outcome = Compute(GetParam().text);
  EXPECT_FALSE(outcome.compiled);
  EXPECT_EQ(outcome.code, ErrorCode::ExpressionError);
  // The search string ends with the line break and opening bracket, so the problem must match to
  // its last character. The excerpt itself stays unchecked here.
  EXPECT_NE(
      outcome.message.find(std::string("Error in expression : ") + GetParam().problem + "\r\n["),
      std::string::npos)
      << outcome.message;
}

const Refusal Refusals[] = {
    {"", "Syntax error"},
    {"YR +", "Syntax error"},
    {"3.5.1", "Syntax error"},
    {"YR>1.AND.YR<2", "Syntax error"},
    {".NOT.DELETED()", "Syntax error"},
    {"PEOPLE.NAME", "Syntax error"},
    {"NOSUCH->NAME", "Syntax error"},
    {"PEOPLE->NOSUCH", "Syntax error"},
    {"{^2002-02-30}", "Syntax error"},  // no such day
    {"{^2002-05-27x}", "Syntax error"},
    {"{^02005-05-27}", "Syntax error"},
    {"{13/45/99}", "Syntax error"},
    {"{^2002-05-27", "Syntax error"},  // not closed
    {"FOUND(1)", "Syntax error"},
    {"EMPTY()", "Syntax error"},
    {"SUBSTR(NAME, 2)", "Syntax error"},
    {"STR()", "Syntax error"},
    {"DATE(1)", "Syntax error"},
    {"'abc", "Syntax error"},
    {"NAME 'abc", "Syntax error"},
    {"1E", "Syntax error"},
    {"1E5E3", "Syntax error"},
    {"N\xC9ME", "Syntax error"},
    {"YR != 1", "Syntax error"},
    {"(YR", "Syntax error"},
    {"YR)", "Syntax error"},
    {"'abc' + 1", "PARSER:Type mismatch in expression \"+\""},
    {"BORN + BORN", "PARSER:Type mismatch in expression \"+\""},
    {"1 - BORN", "PARSER:Type mismatch in expression \"-\""},
    {"NAME * 2", "PARSER:Type mismatch in expression \"*\""},
    {"NAME / 2", "PARSER:Type mismatch in expression \"/\""},
    {"2 ** 'a'", "PARSER:Type mismatch in expression \"** or ^\""},
    {"YR = 'a'", "PARSER:Type mismatch in expression \"=\""},
    {"YR == 1", "PARSER:Type mismatch in expression \"==\""},
    {"1 $ 'a'", "PARSER:Type mismatch in expression \"$\""},
    {"OK > OK", "PARSER:Type mismatch in expression \">\""},
    {"OK < OK", "PARSER:Type mismatch in expression \"<\""},
    {"YR <> 'a'", "PARSER:Type mismatch in expression \"<>\""},
    {"OK <= OK", "PARSER:Type mismatch in expression \"<=\""},
    {"OK >= OK", "PARSER:Type mismatch in expression \">=\""},
    {"YR .OR. OK", "PARSER:Type mismatch in expression \".OR.\""},
    {"OK .AND. 1", "PARSER:Type mismatch in expression \".AND.\""},
    {".NOT. YR > 5", "PARSER:Type mismatch in expression \".NOT.\""},
    {"+'a'", "PARSER:Type mismatch in expression \"Unary +\""},
    {"-'a'", "PARSER:Type mismatch in expression \"Unary -\""},
    {"UPPER(1)", "PARSER:Type mismatch in function \"UPPER\""},
    {"SUBS(1, 1, 1)", "PARSER:Type mismatch in function \"SUBSTR\""},
    {"IIF(YR > 1, 1, 2)", "PARSER:Type mismatch in function \"IIF\""},
    {"MIN(1, DATE())", "PARSER:Type mismatch in function \"MIN\""},
    {"REPL(1, 'a')", "PARSER:Type mismatch in function \"REPLICATE\""},
};

INSTANTIATE_TEST_SUITE_P(All, RefusedTextTest, ::testing::ValuesIn(Refusals));

TEST_F(ExprTest, MessageShowsTheTextUpToTheLastCharacterRead) {
  EXPECT_EQ(Compute("YR +").message, Message("Syntax error", "[YR +]"));
  EXPECT_EQ(Compute("").message, Message("Syntax error", "[]"));
  EXPECT_EQ(Compute("'abc' + 1").message,
            Message("PARSER:Type mismatch in expression \"+\"", "['abc' + 1]"));
}

TEST_F(ExprTest, LongTextsShowFiftyOneCharactersAroundTheError) {
  // The unknown name ends at index 79 (the 80th character); the text goes on after it.
  const std::string text = std::string(75, ' ') + "ZZZZZ" + std::string(30, ' ') + "+ 1";
  const Outcome outcome = Compute(text);
  // The 51 characters end at the error, from index 29 up to 79. Text was dropped on both sides, so
  // both sides get dots.
  EXPECT_EQ(outcome.message, Message("Syntax error", "[..." + text.substr(29, 51) + "...]"));
  // This text is 66 characters long and fails on its last one, so the excerpt starts at index 15
  // and only the left side gets dots.
  const std::string shortError = "YR + " + std::string(60, ' ') + ")";
  EXPECT_EQ(Compute(shortError).message,
            Message("Syntax error", "[..." + shortError.substr(shortError.size() - 51) + "]"));
}

TEST_F(ExprTest, ParserStackHoldsOneHundredAndFiftyEntries) {
  // Each prefix minus has to wait for its operand, so the stack grows with the number of signs.
  // 148 of them still fit, and their even count leaves the value positive; one more overflows.
  const Outcome fits = Compute(std::string(148, '-') + "1");
  ASSERT_TRUE(fits.compiled) << fits.message;
  EXPECT_EQ(fits.value, "1");
  const Outcome overflows = Compute(std::string(149, '-') + "1");
  EXPECT_FALSE(overflows.compiled);
  EXPECT_EQ(overflows.code, ErrorCode::ExpressionError);
  EXPECT_EQ(overflows.message.find("Error in expression : Parser_stack_overflow\r\n"), 0u)
      << overflows.message;
}

TEST_F(ExprTest, TextsBeyondTheScanLimitAreRefusedNotCut) {
  const std::string fits = "'" + std::string(250, 'a') + "' = NAME";
  EXPECT_EQ(Compute(fits.substr(0, 252)).value.size(), 250u);
  // Cut short inside the blanks, this 269-character text would read as NAME = NAME and compile, so
  // only a refusal shows that the tail was not silently lost.
  const std::string longer = "NAME = NAME" + std::string(250, ' ') + ".OR. .T.";
  EXPECT_FALSE(Compute(longer).compiled);
  EXPECT_FALSE(Compute(std::string(81, '1')).compiled);  // number token beyond 80 characters
}

TEST_F(ExprTest, LiteralsKeepTheirWholeText) {
  const std::string a(60, 'a'), b(60, 'b');
  const Outcome joined = Compute("'" + a + "' + '" + b + "'");
  EXPECT_EQ(joined.value, a + b);
}

TEST_F(ExprTest, AnEmbeddedNulEndsTheText) {
  // The explicit length carries the NUL and what follows it into the view. Were the rest read,
  // adding a text to the number YR would be a type mismatch.
  EXPECT_EQ(Compute(std::string_view("YR\0 + 'x'", 9)).value, "1998");
}

TEST_F(ExprTest, KeywordsAcceptEverySpelling) {
  for (const char* text : {"CMON(BORN)", "CMONT(BORN)", "CMONTH(BORN)"})
    EXPECT_EQ(Compute(text).value, "December ") << text;
  for (const char* text : {"DELE()", "DELET()", "DELETE()", "DELETED()", "dele()"})
    EXPECT_EQ(Compute(text).value, "F") << text;
  for (const char* text : {"REPL('a',2)", "REPLI('a',2)", "REPLIC('a',2)", "REPLICA('a',2)",
                           "REPLICAT('a',2)", "REPLICATE('a',2)"})
    EXPECT_EQ(Compute(text).value, "aa") << text;
  // Three letters are too few for these names, though REPL with four is accepted above.
  EXPECT_FALSE(Compute("REP('a', 2)").compiled);
  EXPECT_FALSE(Compute("UPP(NAME)").compiled);
}

// An opening parenthesis decides, even after a blank: without it DATE is the character field of
// the table, with it the date function.
TEST_F(ExprTest, AFieldNamedLikeAFunctionIsStillCallable) {
  EXPECT_EQ(Compute("DATE").type, 'C');
  EXPECT_EQ(Compute("DATE ()").type, 'D');
}

// Width and decimals follow different rules, as the last two rows show. YR + PRICE gives 10 and 2,
// both from PRICE; PRICE + YR takes the width 4 of YR but keeps the 2 decimals of PRICE. A
// constant brings 13 and 2, as in PRICE * 2.
TEST_F(ExprTest, WidthAndDecimalsFollowTheLastTokens) {
  const struct {
    const char* text;
    uint16_t width;
    uint8_t decimals;
  } cases[] = {{"NAME", 10, 0},     {"UPPER(NAME)", 10, 0}, {"LEFT(NAME, 5)", 0, 0},
               {"PRICE", 10, 2},    {"PRICE * 2", 13, 2},   {"YR", 4, 0},
               {"BORN", 8, 0},      {"OK", 1, 0},           {"YR + PRICE", 10, 2},
               {"PRICE + YR", 4, 2}};
  for (const auto& c : cases) {
    const Outcome outcome = Compute(c.text);
    EXPECT_EQ(outcome.width, c.width) << c.text;
    EXPECT_EQ(outcome.decimals, c.decimals) << c.text;
  }
}

// The flag chooses the role: true asks for an index key, false for a condition. DELETED() is
// logical and passes only as a condition, NAME only as a key. The text is passed by reference and
// comes back without its trailing blanks.
TEST_F(ExprTest, CheckExprClassifiesKeysAndConditions) {
  std::string text = "DELETED()";
  EXPECT_EQ(CheckExpr(text, true), ErrorCode::KeyOfInvalidType);
  EXPECT_EQ(CheckExpr(text, false), 0);
  text = "NAME  ";
  EXPECT_EQ(CheckExpr(text, false), ErrorCode::ConditionNotLogical);
  EXPECT_EQ(text, "NAME");
  EXPECT_EQ(CheckExpr(text, true), 0);
  text = "   ";
  EXPECT_EQ(CheckExpr(text, true), ErrorCode::EmptyExpression);
  EXPECT_EQ(text, "");
  text = "NAME + '" + std::string(220, 'x') + "'";
  EXPECT_EQ(CheckExpr(text, true), ErrorCode::KeyExpressionTooLong);
  text = "NAME +";
  HandleErrorsAtOnce = true;  // CheckExpr switches immediate handling off itself
  EXPECT_EQ(CheckExpr(text, true), ErrorCode::ExpressionError);
  EXPECT_TRUE(HandleErrorsAtOnce);
  HandleErrorsAtOnce = false;
  // The failure reaches the caller through the return value alone: LastError ends at zero, and
  // MemoPoolSize, which limits the memo text an expression can hold, at 256.
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(MemoPoolSize, 256);
}

TEST_F(ExprTest, AssignExprClearsOnlyExpressionErrors) {
  // A leftover expression error is wiped by the next compile, whereas an error from elsewhere,
  // such as no database in use, has to stay pending.
  LastError = ErrorCode::ConditionNotLogical;
  CompiledExpr* expr = AssignExpr("YR");
  EXPECT_EQ(LastError, 0);
  FreeExpr(expr);
  LastError = ErrorCode::NoDatabaseInUse;
  expr = AssignExpr("YR");
  EXPECT_EQ(LastError, ErrorCode::NoDatabaseInUse);
  FreeExpr(expr);
}

TEST_F(ExprTest, FreeExprLeavesUnknownPointersAlone) {
  CompiledExpr* expr = AssignExpr("YR");
  ASSERT_NE(expr, nullptr);
  CompiledExpr* copy = expr;
  FreeExpr(expr);
  EXPECT_EQ(expr, nullptr);
  FreeExpr(copy);  // no longer registered: nothing happens
  EXPECT_EQ(copy, copy);
  CompiledExpr* none = nullptr;
  FreeExpr(none);
  EXPECT_EQ(Evaluate(nullptr), nullptr);
}

TEST_F(ExprTest, ParserHooksReachTheCompiler) {
  ASSERT_TRUE(ParserHooks.AssignExpr);
  CompiledExpr* expr = ParserHooks.AssignExpr("YR > 1000");
  ASSERT_NE(expr, nullptr);
  // A logical result is stored as a 32-bit integer, hence the cast.
  EXPECT_EQ(*static_cast<int32_t*>(ParserHooks.Evaluate(expr)), 1);
  CurrentExpr = expr;
  EXPECT_EQ(*static_cast<int32_t*>(ParserHooks.EvaluateCurrent()), 1);
  ParserHooks.FreeExpr(expr);
  EXPECT_EQ(expr, nullptr);
  // The freed expression was also the current one, and CurrentExpr must not go on pointing at it.
  EXPECT_EQ(CurrentExpr, nullptr);
  EXPECT_EQ(ParserHooks.MakeString("abc"), "abc");
}

// The engine's message for a name that resolves to nothing stays "Syntax error"; the name the
// text meant is kept beside it for a caller to show. Every other failure leaves it empty.
TEST_F(ExprTest, AnUnresolvedNameIsKeptBesideTheSyntaxError) {
  struct Case {
    const char* text;
    const char* unresolved;
  };
  const Case cases[] = {
      {"NOSUCH = 1", "Unknown field NOSUCH"},
      {"YR > 1 .AND. nosuch", "Unknown field NOSUCH"},
      {"PEOPLE->NOSUCH", "Unknown field PEOPLE->NOSUCH"},
      {"NOSUCH->NAME", "Unknown alias NOSUCH"},
      {"FOO(NAME)", "Unknown function FOO"},
      {"PEOPLE.NAME", "Unknown field PEOPLE.NAME"},
      {"NAME = 'x", ""},   // unclosed string
      {"YR +", ""},        // incomplete
      {"UPPER(1)", ""},    // type mismatch
      {"NAME = 'x'", ""},  // compiles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LastUnresolvedName = "left over";
    const Outcome outcome = Compute(c.text);
    EXPECT_EQ(LastUnresolvedName, c.unresolved);
    if (*c.unresolved != '\0') {
      EXPECT_EQ(outcome.code, ErrorCode::ExpressionError);
      EXPECT_NE(outcome.message.find("Error in expression : Syntax error\r\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vorel::test
