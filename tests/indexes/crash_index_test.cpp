// The crash test of the table layer with the production index open (three tags, one with a FOR
// condition): after every kill the reopened table's index names every record once, with its key.
// The writer appends on an exclusive table and replaces earlier records: a record reaches the
// file before its keys, and the next open gives a record taken back the keys it lacks; a replace
// and its keys are one journaled update. A few kills here, hundreds with VOREL_LONG_TESTS.
#include "tests/indexes/index_fixture.h"
#include "tests/tables/crash_writer.h"

namespace vorel::test {
namespace {

class CrashIndexTest : public IndexTest {};

void CreateIndexedCrashTable() {
  crash::CreateCrashTable();
  Use("crash EXCLUSIVE");
  ASSERT_TRUE(MakeIndex({{"SEQ", "SEQ", "", false, false},
                         {"STAMP", "STR(STAMP,8)+STR(SEQ,8)", "", true, false},
                         {"EVEN", "CHECK", "MOD(SEQ,2) = 0", false, false}},
                        ""))
      << LastErrorMsg;
  CloseArea();
}

// Opens the index and checks that it agrees with the table: every record has its entry, with
// its key, once in every tag it qualifies for. Blocks that a killed split had taken but not yet
// counted in the index header are the index file's own recovery, not the entries' (left out).
bool OpenIndexChecked() {
  if (!SetIndexTo("")) return false;
  std::vector<std::string> problems;
  for (const std::string& problem : CheckIndex().problems)
    if (problem.find("next free block") == std::string::npos) problems.push_back(problem);
  EXPECT_TRUE(problems.empty()) << problems.front();
  return problems.empty();
}

TEST_F(CrashIndexTest, AKilledWriterLeavesAnIndexThatAgreesWithTheTable) {
  crash::KillWriterRepeatedly(
      CreateIndexedCrashTable,
      {.replaces = true, .exclusiveModes = {true}, .afterOpen = OpenIndexChecked});
}

// With FlushAfterWrite every returned Append is committed, in both modes: an exclusive append
// counts its record before its keys are in, and the next open gives it the keys it lacks.
TEST_F(CrashIndexTest, AKilledDurableWriterLosesNoReturnedAppend) {
  crash::KillWriterRepeatedly(CreateIndexedCrashTable, {.replaces = true,
                                                        .exclusiveModes = {true, false},
                                                        .afterOpen = OpenIndexChecked,
                                                        .flushAfterWrite = true});
}

}  // namespace
}  // namespace vorel::test
