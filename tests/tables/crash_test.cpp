// A real program appending and replacing records, killed with SIGKILL at random moments, in
// exclusive and in shared mode. After every kill the next open must hold every committed record
// unchanged, every other record whole or absent, and count exactly the whole records of the file.
// A few kills run in the normal suite, hundreds with VOREL_LONG_TESTS set.
#include "tests/tables/crash_writer.h"

namespace vorel::test {
namespace {

class CrashTest : public TableTest {};

TEST_F(CrashTest, AKilledWriterLosesNothingCommitted) {
  crash::KillWriterRepeatedly(crash::CreateCrashTable, {});
}

}  // namespace
}  // namespace vorel::test
