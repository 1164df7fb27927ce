#pragma once
// The hooks through which a GUI shows message boxes, pumps messages and ends the application.
// Without a GUI: message boxes go to standard error, pumping does nothing, terminate does nothing.
#include <functional>
#include <string_view>

namespace vorel::platform {

enum class MessageIcon { None, Information, Warning, Error, Question };

// Buttons and answers, numbered as Windows numbers them.
enum class MessageButtons { Ok, OkCancel, RetryCancel, YesNo, YesNoCancel, AbortRetryIgnore };
enum class MessageResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct UiHooks {
  // text and caption are ANSI bytes; the hook converts them at its boundary.
  std::function<MessageResult(std::string_view text, std::string_view caption, MessageIcon,
                              MessageButtons)>
      messageBox;
  std::function<void()> processMessages;
  std::function<void()> terminate;
};

inline UiHooks Ui;

MessageResult ShowMessageBox(std::string_view text, std::string_view caption,
                             MessageIcon icon = MessageIcon::None,
                             MessageButtons buttons = MessageButtons::Ok);
void ProcessMessages();
void Terminate();

}  // namespace vorel::platform
