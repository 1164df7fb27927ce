/*
 * Tests message boxes, message pumping and termination with and without a user interface
 * installed. The calls go through the global Ui, a set of hooks: an installed hook gets the call,
 * and an empty one gives way to a default. Since Ui is shared by the whole program, the fixture
 * saves it, starts each test with empty hooks and puts the old ones back.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace vorel::platform {
namespace {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Ui;
    Ui = UiHooks{};
    SelectCodePages(1252, 437);
  }
  void TearDown() override { Ui = saved_; }
  UiHooks saved_;
};

TEST_F(UiTest, WithoutHooksMessagesGoToStandardErrorAndTheFirstButtonAnswers) {
  const struct {
    MessageButtons buttons;
    MessageResult answer;
  } cases[] = {
      {MessageButtons::Ok, MessageResult::Ok},
      {MessageButtons::OkCancel, MessageResult::Ok},
      {MessageButtons::RetryCancel, MessageResult::Retry},
      {MessageButtons::YesNo, MessageResult::Yes},
      {MessageButtons::YesNoCancel, MessageResult::Yes},
      {MessageButtons::AbortRetryIgnore, MessageResult::Abort},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // 0xFC is "ü" in code page 1252. The default output converts it to UTF-8 and turns CR LF into
    // a plain line feed.
    const MessageResult answer = ShowMessageBox("Datei M\xFCller\r\nfehlt", "Program halted.",
                                                MessageIcon::Error, c.buttons);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Program halted.: Datei Müller\nfehlt\n");
    EXPECT_EQ(answer, c.answer);
  }
  ProcessMessages();  // nothing installed: nothing happens
  Terminate();
}

TEST_F(UiTest, InstalledHooksReceiveTheCalls) {
  std::string seen;
  int pumped = 0, terminated = 0;
  // The hooks refer to locals of this test, so they must not be called once it has returned;
  // TearDown replaces them.
  Ui.messageBox = [&](std::string_view text, std::string_view caption, MessageIcon icon,
                      MessageButtons buttons) {
    seen = std::string(caption) + "|" + std::string(text) + "|" + std::to_string(int(icon)) + "|" +
           std::to_string(int(buttons));
    // Differs from Yes, the answer without hooks, so the result below must have come from here.
    return MessageResult::No;
  };
  Ui.processMessages = [&] { ++pumped; };
  Ui.terminate = [&] { ++terminated; };

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox("M\xFCller", "Title", MessageIcon::Question, MessageButtons::YesNo),
            MessageResult::No);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // 4 and 3 are the numeric values of Question and YesNo.
  EXPECT_EQ(seen, "Title|M\xFCller|4|3");  // ANSI bytes reach the hook unconverted
  ProcessMessages();
  ProcessMessages();
  Terminate();
  EXPECT_EQ(pumped, 2);
  EXPECT_EQ(terminated, 1);
}

}  // namespace
}  // namespace vorel::platform
