#include "vcl/forms/dialogs.h"

#include <QFileDialog>

#include "vcl/forms/qt_internal.h"

namespace vcl {

bool PromptForFileName(std::string& fileName, std::string_view filter, std::string_view title) {
  const QString chosen =
      QFileDialog::getOpenFileName(nullptr, ToQString(title), QString(), ToQString(filter));
  if (chosen.isEmpty()) return false;
  fileName = chosen.toStdString();  // a path keeps the bytes the file system gave (UTF-8)
  return true;
}

}  // namespace vcl
