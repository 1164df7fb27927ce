// The forms suite runs Qt offscreen: one QApplication for the whole run, created before any test.
// A message box that no test answers fails the running test instead of hanging the suite.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);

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
