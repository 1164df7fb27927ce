/*
 * Sorts a captured exception by throwing it again: EAbort ends silently, and anything else goes to
 * the installed application handler or, without one, to a platform message box.
 */
#include "vcl/core/exception.h"

#include <stdexcept>

#include "platform/ui.h"

namespace vcl {

void Abort() {
  throw EAbort();
}

void HandleException(std::exception_ptr error) {
  if (!error) return;
  try {
    // The EAbort handler must come first, because EAbort is also a std::exception.
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    // Abort ends an operation without telling the user.
  } catch (const std::exception& e) {
    if (ApplicationExceptionHandler) {
      ApplicationExceptionHandler(e);
    } else {
      vorel::platform::ShowMessageBox(e.what(), "Error", vorel::platform::MessageIcon::Error);
    }
  } catch (...) {
    if (ApplicationExceptionHandler) {
      ApplicationExceptionHandler(std::runtime_error("Unknown exception"));
    } else {
      vorel::platform::ShowMessageBox("Unknown exception", "Error",
                                      vorel::platform::MessageIcon::Error);
    }
  }
}

void HandleCurrentException() {
  // Outside a catch block the pointer is null and HandleException returns at once.
  HandleException(std::current_exception());
}

}  // namespace vcl
