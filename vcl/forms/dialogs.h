#pragma once
// The platform's common dialogs.
#include <string>
#include <string_view>

namespace vcl {

// Asks the user for an existing file, starting from fileName (a file or a folder, empty: the
// working folder); false when the dialog was cancelled. filter as the platform writes it, for
// instance "dBASE tables (*.dbf *.DBF)". fileName is in the file system's bytes (UTF-8).
bool PromptForFileName(std::string& fileName, std::string_view filter, std::string_view title);

}  // namespace vcl
