/*
 * Polls from a timer that fires inside a modal box's own event loop, which is how a box blocking a
 * test can still be noticed and closed.
 */
#include "tests/support/qt_test_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

namespace vorel::test {

int RunOffscreenQtTests(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);

  QTimer watchdog;
  QMessageBox* seenBefore = nullptr;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The same box must be seen on two ticks, so it has at least a second to be answered.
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

}  // namespace vorel::test
