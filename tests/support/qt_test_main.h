#pragma once
// The main of the Qt test suites: Qt offscreen, one QApplication for the whole run created before
// any test, and a watchdog that fails the running test when a message box stays unanswered
// instead of letting the suite hang.
namespace vorel::test {

int RunOffscreenQtTests(int argc, char** argv);

}  // namespace vorel::test
