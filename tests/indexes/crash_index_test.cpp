// The crash test of the table layer with the production index open (three tags, one with a FOR
// condition): after every kill the reopened table's index names every record once, with its key.
// The writer appends and replaces earlier records, on an exclusive and on a shared table: a
// record reaches the file before its keys, and the next open gives a record taken back the keys
// it lacks; a replace and its keys are one journaled update, and so is the replace of a record
// that crosses a page. A few kills here, hundreds with VOREL_LONG_TESTS.
#include "tests/indexes/index_fixture.h"
#include "tests/tables/crash_writer.h"

namespace vorel::test {
namespace {

class CrashIndexTest : public IndexTest {};

// Records that cross pages get tags whose keys a replace never moves: such a replace is journaled
// for its record alone.
void CreateIndexedCrashTable(const crash::Layout& layout) {
  crash::CreateCrashTable(layout);
  Use("crash EXCLUSIVE");
  if (layout.pads == 0) {
    ASSERT_TRUE(MakeIndex({{"SEQ", "SEQ", "", false, false},
                           {"STAMP", "STR(STAMP,8)+STR(SEQ,8)", "", true, false},
                           {"EVEN", "CHECK", "MOD(SEQ,2) = 0", false, false}},
                          ""))
        << LastErrorMsg;
  } else {
    ASSERT_TRUE(MakeIndex(
        {{"SEQ", "SEQ", "", false, false}, {"ODD", "SEQ", "MOD(SEQ,2) = 1", true, false}}, ""))
        << LastErrorMsg;
  }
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

// The writer's plan: replaces too, and the index opened and checked after every kill.
crash::WriterPlan IndexedPlan(const crash::Layout& layout = {}, bool flushAfterWrite = false) {
  crash::WriterPlan plan;
  plan.afterOpen = OpenIndexChecked;
  plan.layout = layout;
  plan.flushAfterWrite = flushAfterWrite;
  return plan;
}

TEST_F(CrashIndexTest, AKilledWriterLeavesAnIndexThatAgreesWithTheTable) {
  crash::KillWriterRepeatedly([] { CreateIndexedCrashTable({}); }, IndexedPlan());
}

// Records of about 3 KB cross 4 KB pages: a kill can stop the write of one between two pages.
TEST_F(CrashIndexTest, AKilledWriterOfRecordsThatCrossPagesLeavesAnIndexThatAgrees) {
  const crash::Layout layout{crash::PadFields};
  crash::KillWriterRepeatedly([&] { CreateIndexedCrashTable(layout); }, IndexedPlan(layout));
}

// With FlushAfterWrite every returned Append is committed, in both modes: an exclusive append
// counts its record before its keys are in, and the next open gives it the keys it lacks.
TEST_F(CrashIndexTest, AKilledDurableWriterLosesNoReturnedAppend) {
  crash::KillWriterRepeatedly([] { CreateIndexedCrashTable({}); }, IndexedPlan({}, true));
}

}  // namespace
}  // namespace vorel::test
