// The application object: its platform UI hooks, message loop and exception handler.
#include "vcl/forms/application.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/ui.h"
#include "tests/forms/qt_test_helpers.h"
#include "vcl/core/exception.h"
#include "vcl/forms/stdctrls.h"

namespace {

namespace platform = vorel::platform;
using vorel::test::AnswerNextMessageBox;
using vorel::test::SeenMessageBox;

TEST(Application, InstallsTheUiHooksWhileItExistsAndRestoresThemAfter) {
  bool previousCalled = false;
  // This marker goes in before the application exists, so the flag tells whether a later
  // ProcessMessages call reached it or the application's own hook.
  platform::Ui.processMessages = [&] { previousCalled = true; };
  {
    vcl::TApplication application;
    EXPECT_EQ(vcl::Application, &application);
    ASSERT_TRUE(platform::Ui.messageBox);
    platform::ProcessMessages();
    EXPECT_FALSE(previousCalled);
  }
  // Leaving the inner scope destroyed the application: the global pointer is null again,
  // messageBox is back to empty, and processMessages is the marker once more.
  EXPECT_EQ(vcl::Application, nullptr);
  EXPECT_FALSE(platform::Ui.messageBox);
  platform::ProcessMessages();
  EXPECT_TRUE(previousCalled);
  // The marker holds a reference to the local previousCalled while Ui outlives the test, so the
  // hooks are cleared before returning. A later call would otherwise write to a dead variable.
  platform::Ui = {};
}

TEST(Application, MessageBoxHookShowsAModalBoxWithCaptionIconAndButtons) {
  vcl::TApplication application;
  struct Case {
    platform::MessageButtons buttons;
    QMessageBox::StandardButton press;
    platform::MessageResult expected;
    // The whole button set is compared, because the pressed button alone would not prove that the
    // other one was offered.
    QMessageBox::StandardButtons shown;
  };
  const Case cases[] = {
      {platform::MessageButtons::Ok, QMessageBox::Ok, platform::MessageResult::Ok, QMessageBox::Ok},
      {platform::MessageButtons::OkCancel, QMessageBox::Cancel, platform::MessageResult::Cancel,
       QMessageBox::Ok | QMessageBox::Cancel},
      {platform::MessageButtons::RetryCancel, QMessageBox::Retry, platform::MessageResult::Retry,
       QMessageBox::Retry | QMessageBox::Cancel},
      {platform::MessageButtons::YesNo, QMessageBox::No, platform::MessageResult::No,
       QMessageBox::Yes | QMessageBox::No},
  };
  for (const Case& c : cases) {
    SeenMessageBox seen;
    // The answer is arranged before the call because the box is modal: ShowMessageBox gives back
    // its result only once a button has been pressed.
    AnswerNextMessageBox(c.press, seen);
    // "Fehler" with an umlaut in the ANSI page reaches Qt as Unicode.
    const platform::MessageResult result =
        platform::ShowMessageBox("File:  movie.DBF  [GetDbfRecord] \xFC", "Program halted.",
                                 platform::MessageIcon::Error, c.buttons);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(result, c.expected);
    // The single byte FC passed in is U+00FC, which is the two bytes C3 BC in the UTF-8 text
    // compared here.
    EXPECT_EQ(seen.text, "File:  movie.DBF  [GetDbfRecord] \xC3\xBC");
    EXPECT_EQ(seen.caption, "Program halted.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, c.shown);
  }
}

TEST(Application, ProcessMessagesHookRunsWaitingEvents) {
  vcl::TApplication application;
  bool ran = false;
  // A zero timer fires only when events are processed, so ran stays false until the hook turns to
  // the event queue.
  QTimer::singleShot(0, [&] { ran = true; });
  platform::ProcessMessages();
  EXPECT_TRUE(ran);
}

TEST(Application, RunShowsTheMainFormAndEndsWhenItCloses) {
  vcl::TApplication application;
  vcl::TForm* form = nullptr;
  application.CreateForm(form);
  ASSERT_EQ(application.MainForm(), form);
  bool shownInLoop = false;
  // Run blocks, so the check is queued beforehand and executes inside the loop. The test never
  // calls Show, so a visible form here means that Run showed it.
  QTimer::singleShot(0, [&] {
    shownInLoop = form->Widget()->isVisible();
    form->Widget()->close();  // as the window's close box does
  });
  application.Run();
  EXPECT_TRUE(shownInLoop);
  EXPECT_TRUE(application.Terminated());
  EXPECT_FALSE(form->Visible());
}

TEST(Application, TerminateHookEndsTheLoopAndLaterRunsReturnAtOnce) {
  vcl::TApplication application;
  vcl::TForm* form = nullptr;
  application.CreateForm(form);
  QTimer::singleShot(0, [] { platform::Terminate(); });
  application.Run();
  EXPECT_TRUE(application.Terminated());
  // No timer is queued this time: only the terminated state left by the first Run lets this call
  // return, and without it the test would hang.
  application.Run();  // returns without waiting
}

TEST(Application, ExceptionInAnEventHandlerShowsItsMessage) {
  vcl::TApplication application;
  application.SetTitle("Demo");
  vcl::TForm* form = nullptr;
  application.CreateForm(form);
  auto* button = new vcl::TButton(form);
  button->SetParent(form);
  form->Show();

  // The message has no final period, yet the box is expected to show "Table is read only." with
  // one added.
  button->OnClick = [](vcl::TObject&) { throw vcl::Exception("Table is read only"); };
  SeenMessageBox seen;
  AnswerNextMessageBox(QMessageBox::Ok, seen);
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, "Table is read only.");
  EXPECT_EQ(seen.caption, "Demo");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);

  // EAbort ends the handler silently; OnException replaces the box.
  button->OnClick = [](vcl::TObject&) { vcl::Abort(); };
  std::string handled;
  application.OnException = [&](vcl::TObject&, const std::exception& error) {
    handled = error.what();
  };
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  // The OnException handler would have copied the error's message into handled, which is still
  // empty after the abort.
  EXPECT_EQ(handled, "");
  // A standard exception outside the vcl classes takes the same route, and its message arrives
  // unchanged, with no period added.
  button->OnClick = [](vcl::TObject&) { throw std::runtime_error("plain"); };
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  EXPECT_EQ(handled, "plain");
}

}  // namespace
