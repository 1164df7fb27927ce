/*
 * Runs arbitrary bytes through the expression compiler and evaluates what compiles. OpenFuzzTables
 * has to come first: it writes two small tables and leaves fuzz.dbf current in area 1 and
 * other.dbf open in area 2 as O. FuzzOneExpression then works on that state for each input and
 * ends early when the text is refused. With VOREL_LIBFUZZER defined, the two LLVMFuzzer functions
 * drive the same steps.
 */
#include "tests/expressions/fuzz/expression_fuzz_target.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "expressions/vrparser.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"
#include "tables/dbf4.h"

namespace vorel::test {
namespace {

void CreateFuzzTable(const char* name, std::vector<FieldInfo> fields,
                     const std::vector<std::vector<const char*>>& records) {
  DbfFile work;
  CreateDbf(work, name, fields);
  Use(std::string(name) + " EXCLUSIVE");
  WorkArea& wa = *CurrentWorkArea();
  for (const auto& values : records) {
    // Blanks clear the previous record's values and also the first byte, where a blank marks a
    // dBASE record as not deleted.
    std::memset(wa.file.recordBuffer, ' ', wa.file.recordLength);
    for (size_t i = 0; i < values.size(); ++i)
      std::memcpy(wa.file.recordBuffer + wa.file.fields[i].offset, values[i],
                  std::min<size_t>(std::strlen(values[i]), wa.file.fields[i].length));
    AppendDbfRecord(wa.file);
  }
  CloseArea();
}

}  // namespace

void OpenFuzzTables() {
  HandleErrorsAtOnce = false;
  // The second record holds awkward values: blanks in several types and a question mark in the
  // logical field.
  CreateFuzzTable("fuzz.dbf",
                  {{"NAME", 'C', 12},
                   {"N", 'N', 8, 2},
                   {"D", 'D', 8},
                   {"L", 'L', 1},
                   {"DATE", 'C', 3},
                   {"M", 'M', 10}},
                  {{"Smith  ", "   -3.25", "19991231", "T", "abc", "         1"},
                   {"", "99999.99", "        ", "?", "", ""}});
  CreateFuzzTable("other.dbf", {{"NAME", 'C', 4}, {"V", 'N', 3}}, {{"xy", "  7"}});
  Select(2);
  Use("other.dbf ALIAS O");
  Select(1);
  Use("fuzz.dbf");
}

void FuzzOneExpression(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LastError = 0;
  CompiledExpr* expr = AssignExpr(text);
  if (!expr) return;
  for (int32_t record : {1, 2}) {
    GO(record);
    Evaluate(expr);
  }
  FreeExpr(expr);
}

}  // namespace vorel::test

#ifdef VOREL_LIBFUZZER
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Static, so the engine outlives this call and serves the inputs that follow.
  static vorel::EngineScope engine;
  const auto dir = std::filesystem::temp_directory_path() / "vorel-expression-fuzz";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  // Tables left by an earlier run are removed before new ones are created under the same names.
  std::filesystem::remove(dir / "fuzz.dbf");
  std::filesystem::remove(dir / "fuzz.dbt");
  std::filesystem::remove(dir / "other.dbf");
  vorel::test::OpenFuzzTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorel::test::FuzzOneExpression(data, size);
  return 0;
}
#endif
