#include "vcl/forms/dialogs.h"

#include <QFileDialog>

#include "vcl/forms/qt_internal.h"

namespace vcl {

// The path goes in and out in the file system's bytes, not through the ANSI page: a name the
// page cannot hold still opens.
bool PromptForFileName(std::string& fileName, std::string_view filter, std::string_view title) {
  const QString chosen = QFileDialog::getOpenFileName(
      nullptr, ToQString(title), FileNameToQString(fileName), ToQString(filter));
  if (chosen.isEmpty()) return false;
  fileName = FileNameFromQString(chosen);
  return true;
}

}  // namespace vcl
