#pragma once
// Whether the standard streams are terminals, and how wide the terminal is: programs format for a
// person on a terminal and for other programs when piped.
namespace vorel::platform {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);
// Columns of the terminal on the stream; 80 when it does not say (or is no terminal).
int TerminalColumns(StandardStream stream);

}  // namespace vorel::platform
