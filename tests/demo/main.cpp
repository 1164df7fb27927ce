// The demo suite runs Qt offscreen with one QApplication for the whole run. Death tests start the
// suite again for the one test (the threadsafe style), so the child has a QApplication of its own
// rather than a fork of the parent's.
#include <gtest/gtest.h>

#include "tests/support/qt_test_main.h"

// For the leak checker of sanitizer builds: a halted process ends by std::exit while Qt's fonts
// are still loaded, so fontconfig's cache is never given back. That memory is not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so";
}

int main(int argc, char** argv) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return vorel::test::RunOffscreenQtTests(argc, argv);
}
