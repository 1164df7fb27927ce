#pragma once
// Helpers for driving modal Qt windows from a test: answer the next message box that opens.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>

namespace vorel::test {

struct SeenMessageBox {
  bool shown = false;
  std::string text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// When the next message box is open (polled from the event loop it runs), records what it shows
// and presses the answer.
inline void AnswerNextMessageBox(QMessageBox::StandardButton answer, SeenMessageBox& seen) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [timer, answer, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen.shown = true;
    seen.text = box->text().toStdString();
    seen.caption = box->windowTitle().toStdString();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    timer->stop();
    timer->deleteLater();
    if (QAbstractButton* button = box->button(answer))
      button->click();
    else
      box->reject();
  });
  timer->start();
}

}  // namespace vorel::test
