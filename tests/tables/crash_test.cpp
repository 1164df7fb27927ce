// A real program appending and replacing records, killed with SIGKILL at random moments, in
// exclusive and in shared mode. After every kill the next open must hold every committed record
// unchanged, every other record whole or absent, and count exactly the whole records of the file.
// A few kills run in the normal suite, hundreds with VOREL_LONG_TESTS set.
#include "tests/tables/crash_writer.h"

namespace vorel::test {
namespace {

class CrashTest : public TableTest {};

TEST_F(CrashTest, AKilledWriterLosesNothingCommitted) {
  crash::KillWriterRepeatedly([] { crash::CreateCrashTable(); }, {});
}

// Records of about 3 KB cross 4 KB pages: a kill can stop the write of one between two pages.
TEST_F(CrashTest, AKilledWriterOfRecordsThatCrossPagesLeavesNoPartOfOne) {
  const crash::Layout layout{crash::PadFields};
  crash::WriterPlan plan;
  plan.layout = layout;
  crash::KillWriterRepeatedly([&] { crash::CreateCrashTable(layout); }, plan);
}

}  // namespace
}  // namespace vorel::test
