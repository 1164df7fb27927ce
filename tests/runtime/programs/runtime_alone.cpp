// A program that links only the runtime, the platform and the class-library base: nothing but
// its engine scopes pulls in the start-ups of the runtime's units. Exits 0 when the start-ups
// ran; with the argument "halt" it then reports an error with code 1280, which must end it.
#include <cstdio>
#include <string_view>

#include "platform/system.h"
#include "runtime/timedate.h"
#include "runtime/units.h"
#include "runtime/vrcommon.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "runtime_alone: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorel;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  {
    EngineScope first;
    if (Epoch != platform::Today().year - EpochYearsBack) return Fail("Epoch was not set");
    HandleErrorsAtOnce = false;
  }
  EngineScope second;
  if (!HandleErrorsAtOnce) return Fail("the second scope kept HandleErrorsAtOnce off");
  if (mode == "halt") {
    SetError(1280, "network [runtime_alone]");
    return Fail("an error with code 1280 did not halt");
  }
  return 0;
}
