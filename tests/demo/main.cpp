// The demo suite runs Qt offscreen: one QApplication for the whole run, created before any test.
// A message box that no test answers fails the running test instead of hanging the suite.
// Death tests start the suite again for the one test (the threadsafe style), so the child has a
// QApplication of its own rather than a fork of the parent's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

// For the leak checker of sanitizer builds: a halted process ends by std::exit while Qt's fonts
// are still loaded, so fontconfig's cache is never given back. That memory is not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so";
}

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  QTimer watchdog;
  QMessageBox* seenBefore = nullptr;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box == seenBefore) {
      ADD_FAILURE() << "unanswered message box: " << box->text().toStdString();
      box->reject();
      box = nullptr;
    }
    seenBefore = box;
  });
  watchdog.start(1000);
  return RUN_ALL_TESTS();
}
