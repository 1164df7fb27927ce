/* The grammar of dBASE expressions. Semantic values are type tags; every reduction checks the
   operand types and emits the postfix instructions in evaluation order. */
%define api.prefix {vrexpr_}
%define api.pure full
%define api.token.prefix {TOK_}
%define api.value.type {vorel::ExprSymbol}
%param {vorel::CompileState& state}
%expect 0

%code requires {
#include "expressions/expr_internal.h"
}

%code {
#include "expressions/uyactabl.h"

// One entry more than the limit: Bison reports exhaustion when it stores into its last slot.
#define YYINITDEPTH (vorel::ParserStackLimit + 1)
#define YYMAXDEPTH (vorel::ParserStackLimit + 1)

namespace {
int vrexpr_lex(vorel::ExprSymbol* symbol, vorel::CompileState& state) {
  return vorel::ScanToken(state, *symbol);
}
void vrexpr_error(vorel::CompileState& state, const char*) {
  state.syntaxError = true;
}
}  // namespace

using vorel::BinaryOp;
using vorel::UnaryOp;
#define BINARY(op, out, l, r) \
  if (!state.Binary(BinaryOp::op, (l).tag, (r).tag, (out).tag)) YYABORT
#define UNARY(op, out, e) \
  if (!state.Unary(UnaryOp::op, (e).tag, (out).tag)) YYABORT
#define CALL(fn, out, ...) \
  if (!state.Call(vorel::Tok::fn, {__VA_ARGS__}, (out).tag)) YYABORT
}

%token ABS 257 ASC 259 AT 261 CDOW 264 CHR 266 CMONTH 267 CTOD 269 DATE 270 DAY 271
%token DELETED 272 DOW 274 DTOC 275 DTOS 277 IIF 283 INT 284 LEFT 288 LEN 289 LOWER 292
%token LTRIM 293 MAX 294 MIN 295 MOD 296 MONTH 297 RECNO 300 REPLICATE 301 RIGHT 302
%token ROUND 303 RTRIM 305 SOUNDEX 308 SPACE 310 STR 311 STUFF 312 SUBSTR 313 TRIM 316
%token UPPER 318 VAL 319 YEAR 320
%token EMPTY 278 FOUND 279
%token CFIELD 321 NFIELD 322 LFIELD 323 DFIELD 324 MFIELD 325
%token ACFIELD 326 ANFIELD 327 ALFIELD 328 ADFIELD 329 AMFIELD 330
%token STRING 331 NUMBER 332 DATELIT 334 UNKNOWN 336 FALSE 337 TRUE 338 NOT 339 OR 340 AND 341
%token NE 342 LE 343 GE 344 EQEQ 345 CONTAINS 346

%left OR
%left AND
%left '=' NE
%left EQEQ CONTAINS
%left '<' '>' LE GE
%left '+' '-'
%left '*' '/'
%left '^'
%precedence PREFIX

%%

whole: expr { state.Finish($1.tag); }
  ;

expr: expr OR expr { BINARY(Or, $$, $1, $3); }
  | expr AND expr { BINARY(And, $$, $1, $3); }
  | expr '=' expr { BINARY(Eq, $$, $1, $3); }
  | expr NE expr { BINARY(Ne, $$, $1, $3); }
  | expr EQEQ expr { BINARY(ExactEq, $$, $1, $3); }
  | expr CONTAINS expr { BINARY(Contains, $$, $1, $3); }
  | expr '<' expr { BINARY(Lt, $$, $1, $3); }
  | expr '>' expr { BINARY(Gt, $$, $1, $3); }
  | expr LE expr { BINARY(Le, $$, $1, $3); }
  | expr GE expr { BINARY(Ge, $$, $1, $3); }
  | expr '+' expr { BINARY(Add, $$, $1, $3); }
  | expr '-' expr { BINARY(Sub, $$, $1, $3); }
  | expr '*' expr { BINARY(Mul, $$, $1, $3); }
  | expr '/' expr { BINARY(Div, $$, $1, $3); }
  | expr '^' expr { BINARY(Pow, $$, $1, $3); }
  | '+' expr %prec PREFIX { UNARY(Plus, $$, $2); }
  | '-' expr %prec PREFIX { UNARY(Minus, $$, $2); }
  | NOT expr %prec PREFIX { UNARY(Not, $$, $2); }
  | operand
  ;

operand: '(' expr ')' { $$ = $2; }
  | NUMBER { state.Constant(vorel::TypeTag::N, $1); $$.tag = vorel::TypeTag::N; }
  | STRING { state.Constant(vorel::TypeTag::C, $1); $$.tag = vorel::TypeTag::C; }
  | DATELIT { state.Constant(vorel::TypeTag::D, $1); $$.tag = vorel::TypeTag::D; }
  | TRUE { state.Logical(true); $$.tag = vorel::TypeTag::L; }
  | FALSE { state.Logical(false); $$.tag = vorel::TypeTag::L; }
  | field
  | call
  ;

field: CFIELD { state.Field(vorel::Tok::CField, $1, $$.tag); }
  | NFIELD { state.Field(vorel::Tok::NField, $1, $$.tag); }
  | LFIELD { state.Field(vorel::Tok::LField, $1, $$.tag); }
  | DFIELD { state.Field(vorel::Tok::DField, $1, $$.tag); }
  | MFIELD { state.Field(vorel::Tok::MField, $1, $$.tag); }
  | ACFIELD { state.Field(vorel::Tok::CField + vorel::Tok::AliasOffset, $1, $$.tag); }
  | ANFIELD { state.Field(vorel::Tok::NField + vorel::Tok::AliasOffset, $1, $$.tag); }
  | ALFIELD { state.Field(vorel::Tok::LField + vorel::Tok::AliasOffset, $1, $$.tag); }
  | ADFIELD { state.Field(vorel::Tok::DField + vorel::Tok::AliasOffset, $1, $$.tag); }
  | AMFIELD { state.Field(vorel::Tok::MField + vorel::Tok::AliasOffset, $1, $$.tag); }
  ;

call: ABS '(' expr ')' { CALL(Abs, $$, $3.tag); }
  | ASC '(' expr ')' { CALL(Asc, $$, $3.tag); }
  | AT '(' expr ',' expr ')' { CALL(At, $$, $3.tag, $5.tag); }
  | CDOW '(' expr ')' { CALL(Cdow, $$, $3.tag); }
  | CHR '(' expr ')' { CALL(Chr, $$, $3.tag); }
  | CMONTH '(' expr ')' { CALL(Cmonth, $$, $3.tag); }
  | CTOD '(' expr ')' { CALL(Ctod, $$, $3.tag); }
  | DATE '(' ')' { CALL(Date, $$); }
  | DAY '(' expr ')' { CALL(Day, $$, $3.tag); }
  | DELETED '(' ')' { CALL(Deleted, $$); }
  | DOW '(' expr ')' { CALL(Dow, $$, $3.tag); }
  | DTOC '(' expr ')' { CALL(Dtoc, $$, $3.tag); }
  | DTOS '(' expr ')' { CALL(Dtos, $$, $3.tag); }
  | EMPTY '(' expr ')' { CALL(Empty, $$, $3.tag); }
  | FOUND '(' ')' { CALL(Found, $$); }
  | IIF '(' expr ',' expr ',' expr ')' { CALL(Iif, $$, $3.tag, $5.tag, $7.tag); }
  | INT '(' expr ')' { CALL(Int, $$, $3.tag); }
  | LEFT '(' expr ',' expr ')' { CALL(Left, $$, $3.tag, $5.tag); }
  | LEN '(' expr ')' { CALL(Len, $$, $3.tag); }
  | LOWER '(' expr ')' { CALL(Lower, $$, $3.tag); }
  | LTRIM '(' expr ')' { CALL(Ltrim, $$, $3.tag); }
  | MAX '(' expr ',' expr ')' { CALL(Max, $$, $3.tag, $5.tag); }
  | MIN '(' expr ',' expr ')' { CALL(Min, $$, $3.tag, $5.tag); }
  | MOD '(' expr ',' expr ')' { CALL(Mod, $$, $3.tag, $5.tag); }
  | MONTH '(' expr ')' { CALL(Month, $$, $3.tag); }
  | RECNO '(' ')' { CALL(Recno, $$); }
  | REPLICATE '(' expr ',' expr ')' { CALL(Replicate, $$, $3.tag, $5.tag); }
  | RIGHT '(' expr ',' expr ')' { CALL(Right, $$, $3.tag, $5.tag); }
  | ROUND '(' expr ',' expr ')' { CALL(Round, $$, $3.tag, $5.tag); }
  | RTRIM '(' expr ')' { CALL(Rtrim, $$, $3.tag); }
  | SOUNDEX '(' expr ')' { CALL(Soundex, $$, $3.tag); }
  | SPACE '(' expr ')' { CALL(Space, $$, $3.tag); }
  | STR '(' expr ')' { CALL(Str, $$, $3.tag); }
  | STR '(' expr ',' expr ')' { CALL(Str, $$, $3.tag, $5.tag); }
  | STR '(' expr ',' expr ',' expr ')' { CALL(Str, $$, $3.tag, $5.tag, $7.tag); }
  | STUFF '(' expr ',' expr ',' expr ',' expr ')' { CALL(Stuff, $$, $3.tag, $5.tag, $7.tag, $9.tag); }
  | SUBSTR '(' expr ',' expr ',' expr ')' { CALL(Substr, $$, $3.tag, $5.tag, $7.tag); }
  | TRIM '(' expr ')' { CALL(Trim, $$, $3.tag); }
  | UPPER '(' expr ')' { CALL(Upper, $$, $3.tag); }
  | VAL '(' expr ')' { CALL(Val, $$, $3.tag); }
  | YEAR '(' expr ')' { CALL(Year, $$, $3.tag); }
  ;

%%

namespace vorel {

int RunExpressionParser(CompileState& state) {
  return vrexpr_parse(state);
}

}  // namespace vorel
