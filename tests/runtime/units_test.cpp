// The unit registry: start-ups run in rank order whatever the order of registration, shut-downs
// in reverse, and a unit registered twice runs once.
#include <string>

#include "runtime_fixture.h"

namespace vorel::test {
namespace {

std::string steps;

// Ranks past every unit of the engine, so the test's units start last and stop first.
const Unit Late = {250, [] { steps += "L"; }, [] { steps += "l"; }};
const Unit Early = {240, [] { steps += "E"; }, [] { steps += "e"; }};

TEST_F(RuntimeTest, UnitsStartInRankOrderAndStopInReverse) {
  RegisterUnit(Late);
  RegisterUnit(Early);
  RegisterUnit(Late);
  steps.clear();
  StopUnits();
  EXPECT_EQ(steps, "le");
  StartUnits();
  StartUnits();  // already started: nothing runs again
  EXPECT_EQ(steps, "leEL");
}

}  // namespace
}  // namespace vorel::test
