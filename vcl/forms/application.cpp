#include "vcl/forms/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "vcl/core/exception.h"
#include "vcl/forms/qt_internal.h"

namespace vcl {

namespace platform = vorel::platform;

// ownApplication stays null when the process already had a Qt application, which then outlives
// this object. loop points at the local variable in Run, set before exec and cleared after it.
struct TApplication::QtState {
  // The arguments Qt keeps referring to while the application lives.
  int argc = 0;
  // argv points into these strings, so the vector must not change once argv has been filled.
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  std::unique_ptr<QApplication> ownApplication;
  QEventLoop* loop = nullptr;
};

namespace {

QMessageBox::Icon ToQtIcon(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::Information:
      return QMessageBox::Information;
    case platform::MessageIcon::Warning:
      return QMessageBox::Warning;
    case platform::MessageIcon::Error:
      return QMessageBox::Critical;
    case platform::MessageIcon::Question:
      return QMessageBox::Question;
    case platform::MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(platform::MessageButtons buttons) {
  switch (buttons) {
    case platform::MessageButtons::Ok:
      return QMessageBox::Ok;
    case platform::MessageButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case platform::MessageButtons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case platform::MessageButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case platform::MessageButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case platform::MessageButtons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

// The first button of each set is the default, as on Windows.
QMessageBox::StandardButton DefaultButton(platform::MessageButtons buttons) {
  switch (buttons) {
    case platform::MessageButtons::RetryCancel:
      return QMessageBox::Retry;
    case platform::MessageButtons::YesNo:
    case platform::MessageButtons::YesNoCancel:
      return QMessageBox::Yes;
    case platform::MessageButtons::AbortRetryIgnore:
      return QMessageBox::Abort;
    // Ok and OkCancel both land here, and both sets contain the Ok button.
    default:
      return QMessageBox::Ok;
  }
}

// Works in two steps: a known button maps directly, and anything else falls through to an answer
// chosen by the button set. An unknown value gives No for YesNo but Cancel for YesNoCancel.
platform::MessageResult FromQtButton(int button, platform::MessageButtons buttons) {
  switch (button) {
    case QMessageBox::Ok:
      return platform::MessageResult::Ok;
    case QMessageBox::Cancel:
      return platform::MessageResult::Cancel;
    case QMessageBox::Abort:
      return platform::MessageResult::Abort;
    case QMessageBox::Retry:
      return platform::MessageResult::Retry;
    case QMessageBox::Ignore:
      return platform::MessageResult::Ignore;
    case QMessageBox::Yes:
      return platform::MessageResult::Yes;
    case QMessageBox::No:
      return platform::MessageResult::No;
    default:
      break;
  }
  // Closed without a button: the answer Windows gives for the same box.
  switch (buttons) {
    case platform::MessageButtons::Ok:
      return platform::MessageResult::Ok;
    case platform::MessageButtons::YesNo:
      return platform::MessageResult::No;
    case platform::MessageButtons::AbortRetryIgnore:
      return platform::MessageResult::Abort;
    default:
      return platform::MessageResult::Cancel;
  }
}

std::string ExceptionMessage(const std::exception& error) {
  if (auto* exception = dynamic_cast<const Exception*>(&error)) return exception->Message();
  return error.what();
}

}  // namespace

// Qt keeps referring to argc and argv, so the caller's variables have to outlive this object.
TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), qt_(new QtState) {
  if (!QApplication::instance()) qt_->ownApplication = std::make_unique<QApplication>(argc, argv);
  Start();
}

TApplication::TApplication() : TComponent(nullptr), qt_(new QtState) {
  if (!QApplication::instance()) {
    // Qt requires at least one argument, the program name, so one is made up here.
    qt_->arguments = {"vorel"};
    for (std::string& argument : qt_->arguments) qt_->argv.push_back(argument.data());
    // The closing null is not counted: argv has two entries while argc is 1.
    qt_->argv.push_back(nullptr);
    qt_->argc = static_cast<int>(qt_->arguments.size());
    qt_->ownApplication = std::make_unique<QApplication>(qt_->argc, qt_->argv.data());
  }
  Start();
}

void TApplication::Start() {
  // Otherwise Qt would end the loop when the last window closes; here the loop ends through
  // Terminate.
  QApplication::setQuitOnLastWindowClosed(false);
  title_ = FromQString(QCoreApplication::applicationName());
  // Saved before the assignments below overwrite the hooks. The new lambdas capture this, so the
  // destructor has to take them out again.
  previousHooks_ = platform::Ui;
  platform::Ui.messageBox = [this](std::string_view text, std::string_view caption,
                                   platform::MessageIcon icon, platform::MessageButtons buttons) {
    return MessageBox(text, caption, icon, buttons);
  };
  platform::Ui.processMessages = [this] { ProcessMessages(); };
  platform::Ui.terminate = [this] { Terminate(); };
  previousExceptionHandler_ = ApplicationExceptionHandler;
  ApplicationExceptionHandler = [this](const std::exception& error) { HandleException(error); };
  Application = this;
}

TApplication::~TApplication() {
  // Hooks and handler go first, so that code running while the forms are destroyed no longer calls
  // into this object through them.
  platform::Ui = previousHooks_;
  ApplicationExceptionHandler = previousExceptionHandler_;
  if (Application == this) Application = nullptr;
  // The forms go before the Qt application they live in.
  DestroyComponents();
  mainForm_ = nullptr;
  qt_->ownApplication.reset();
}

void TApplication::Run() {
  if (!mainForm_ || terminated_) return;
  mainForm_->Show();
  // Showing the form can run handlers that call Terminate. No loop is registered at that point, so
  // only the flag records the request.
  if (terminated_) return;
  QEventLoop loop;
  qt_->loop = &loop;
  loop.exec();
  qt_->loop = nullptr;
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  // Nothing clears this flag again, so a later Run returns at once.
  terminated_ = true;
  if (qt_->loop) qt_->loop->quit();
}

void TApplication::HandleException(const std::exception& error) {
  if (dynamic_cast<const EAbort*>(&error)) return;
  if (OnException) {
    OnException(*this, error);
  } else {
    ShowException(error);
  }
}

void TApplication::ShowException(const std::exception& error) {
  std::string message = ExceptionMessage(error);
  // As the class library does: a message that does not end in punctuation gets a full stop.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  MessageBox(message, title_, platform::MessageIcon::Error);
}

platform::MessageResult TApplication::MessageBox(std::string_view text, std::string_view caption,
                                                 platform::MessageIcon icon,
                                                 platform::MessageButtons buttons) {
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  const std::string shownCaption = ShownMessageText(caption), shownText = ShownMessageText(text);
  QMessageBox box(ToQtIcon(icon), QString::fromUtf8(shownCaption), QString::fromUtf8(shownText),
                  ToQtButtons(buttons), owner);
  box.setDefaultButton(DefaultButton(buttons));
  box.setWindowModality(Qt::ApplicationModal);
  return FromQtButton(box.exec(), buttons);
}

void TApplication::SetMessageFileNames(std::vector<std::string> fileNames) {
  std::erase_if(fileNames, [](const std::string& name) { return name.empty(); });
  std::sort(fileNames.begin(), fileNames.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  messageFileNames_ = std::move(fileNames);
}

std::string TApplication::ShownMessageText(std::string_view text) const {
  std::string shown;
  size_t ansiStart = 0;
  for (size_t at = 0; at < text.size();) {
    const auto name = std::find_if(
        messageFileNames_.begin(), messageFileNames_.end(),
        [&](const std::string& fileName) { return text.substr(at).starts_with(fileName); });
    if (name == messageFileNames_.end()) {
      ++at;
      continue;
    }
    shown += platform::AnsiToUtf8(text.substr(ansiStart, at - ansiStart));
    shown += FileNameToQString(*name).toUtf8().toStdString();
    at += name->size();
    ansiStart = at;
  }
  return shown + platform::AnsiToUtf8(text.substr(ansiStart));
}

void TApplication::FormDestroyed(TForm* form) {
  // Without this, Run could show a deleted form. The next form made by CreateForm then becomes the
  // main form.
  if (form == mainForm_) mainForm_ = nullptr;
}

}  // namespace vcl
