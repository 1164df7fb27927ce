#pragma once
// The engine's text output device. Text written to it is collected in a 128-byte buffer; each
// time the buffer is written out its characters go, in this order, to the console when console
// echo is on, to the alternate file when the alternate switch is on, and to the printer (the
// system's print spooler) when the printer switch is on. The switches and the alternate file
// name are the engine settings ConsoleEcho, AlternateOn, PrinterOn and AlternateFileName.
#include <cstddef>
#include <string_view>

namespace vorel {

constexpr size_t OutputBufferSize = 128;

// Writes text through the device; the buffer is written out when full and at the end of the call.
void OutputWrite(std::string_view text);
// The same followed by CR LF.
void OutputWriteLn(std::string_view text = {});
// Writes out what the buffer holds.
void OutputFlush();
// Closes the alternate file and the printer (errors ignored); they reopen on the next write.
void CloseOutputDevice();

}  // namespace vorel
