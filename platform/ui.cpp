// Message boxes, message pumping and termination through the installed hooks, with terminal
// defaults when no user interface has installed any.
#include "platform/ui.h"

#include <cstdio>
#include <string>

#include "platform/codepage.h"

namespace vorel::platform {
namespace {

// Without a user interface the box is answered by its first button, as pressing Enter would.
MessageResult FirstButton(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
      return MessageResult::Ok;
    case MessageButtons::RetryCancel:
      return MessageResult::Retry;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
      return MessageResult::Yes;
    case MessageButtons::AbortRetryIgnore:
      return MessageResult::Abort;
  }
  return MessageResult::Ok;
}

// Windows line ends become terminal line ends.
std::string TerminalText(std::string_view ansi) {
  std::string text = AnsiToUtf8(ansi);
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

}  // namespace

MessageResult ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                             MessageButtons buttons) {
  if (Ui.messageBox) return Ui.messageBox(text, caption, icon, buttons);
  const std::string line = TerminalText(caption) + ": " + TerminalText(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return FirstButton(buttons);
}

void ProcessMessages() {
  if (Ui.processMessages) Ui.processMessages();
}

void Terminate() {
  if (Ui.terminate) Ui.terminate();
}

}  // namespace vorel::platform
