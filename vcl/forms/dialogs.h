#pragma once
// The platform's common dialogs.
#include <string>
#include <string_view>

namespace vcl {

// Asks the user for an existing file; false when the dialog was cancelled. filter as the
// platform writes it, for instance "dBASE tables (*.dbf *.DBF)".
bool PromptForFileName(std::string& fileName, std::string_view filter, std::string_view title);

}  // namespace vcl
