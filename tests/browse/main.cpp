// The browser suite runs Qt offscreen with one QApplication for the whole run.
#include "tests/support/qt_test_main.h"

int main(int argc, char** argv) {
  return vorel::test::RunOffscreenQtTests(argc, argv);
}
