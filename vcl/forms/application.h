#pragma once
// The application object: the Qt application, the main form, the message loop and the
// exception handler. While a TApplication exists it is `vcl::Application` and it serves the
// platform's UI hooks (message boxes, message pumping, terminate) with Qt.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"
#include "vcl/core/component.h"
#include "vcl/forms/forms.h"

namespace vcl {

using TExceptionEvent = std::function<void(TObject& sender, const std::exception& error)>;

class TApplication : public TComponent {
 public:
  // Creates the Qt application unless the process already has one (tests make their own).
  TApplication(int& argc, char** argv);
  TApplication();
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  void Initialize() {}

  // Creates a form owned by the application; the first one becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = nullptr;
    T* form = new T(this);
    reference = form;
    if (!mainForm_) mainForm_ = form;
  }

  // Shows the main form and processes messages until Terminate; returns at once without a main
  // form or when already terminated.
  void Run();
  // Handles the messages that are waiting, then returns.
  void ProcessMessages();
  // Ends the message loop (at once when it runs, or makes the next Run return at once).
  void Terminate();
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return mainForm_; }
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // The handler of exceptions that escape event handlers (vcl::ApplicationExceptionHandler while
  // the application exists): nothing for EAbort, else OnException when set, else ShowException.
  void HandleException(const std::exception& error);
  // A modal message box with the exception's message, captioned with the title.
  void ShowException(const std::exception& error);
  TExceptionEvent OnException;

  // A modal message box over the active window; text and caption are ANSI.
  vorel::platform::MessageResult MessageBox(
      std::string_view text, std::string_view caption,
      vorel::platform::MessageIcon icon = vorel::platform::MessageIcon::None,
      vorel::platform::MessageButtons buttons = vorel::platform::MessageButtons::Ok);

  // File names that messages may carry (the shown table's folder and name): a message box shows
  // them with their own bytes (UTF-8), the rest of its text through the ANSI page.
  void SetMessageFileNames(std::vector<std::string> fileNames);
  // What a message box shows for text, as UTF-8.
  std::string ShownMessageText(std::string_view text) const;

  // Called by a form that is destroyed.
  void FormDestroyed(TForm* form);

 private:
  void Start();

  struct QtState;
  std::unique_ptr<QtState> qt_;
  vorel::platform::UiHooks previousHooks_;
  std::function<void(const std::exception&)> previousExceptionHandler_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::string title_;
  std::vector<std::string> messageFileNames_;  // longest first
};

inline TApplication* Application = nullptr;

}  // namespace vcl
