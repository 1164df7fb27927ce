#pragma once
// How the browser shows number, date and logical fields: numbers with all their declared decimals
// ("999.50"), and a stored value that does not read as its type shown as damaged with its bytes,
// instead of the 0 or blank the engine reads it as.
#include <string_view>

#include "components/uvrfds.h"

namespace browse {

// The text a damaged value is shown with, before its stored bytes.
inline constexpr std::string_view DamagedMark = "(damaged) ";

// Whether the stored bytes of an N, F, D or L field read as a value (blank counts as one).
bool StoredValueReads(char type, std::string_view stored);

// Installs the texts on the open table's fields.
void InstallFieldTexts(vorel::TVrDbf& table);

}  // namespace browse
