// The output device: one buffer, copied to the console, the alternate file and the printer as
// the engine's switches say. The alternate file and the printer are opened by the first write
// that needs them, so that a program that never prints never starts a print job.
#include "runtime/VrPrint.h"

#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/printer.h"
#include "runtime/runtime_units.h"
#include "runtime/vrcommon.h"

namespace vorel {
namespace {

constexpr const char* AlternateErrorText = "Output error, alternate file: ";
constexpr uint16_t FileNotAssigned = 102;

class OutputDevice {
 public:
  void Put(std::string_view text) {
    for (char c : text) {
      buffer_ += c;
      if (buffer_.size() == OutputBufferSize) WriteOut();
    }
  }

  // Hands the buffer to every sink that is switched on, then reports the sinks that failed.
  void WriteOut() {
    if (buffer_.empty()) return;
    std::string chunk = std::move(buffer_);
    buffer_.clear();
    if (ConsoleEcho) WriteConsole(chunk);
    uint16_t alternateCode = AlternateOn ? WriteAlternate(chunk) : 0;
    uint16_t printerCode = PrinterOn ? WritePrinter(chunk) : 0;
    if (alternateCode != 0) SetError(alternateCode, AlternateErrorText + AlternateFileName);
    if (printerCode != 0) SetError(printerCode, AlternateErrorText);
  }

  void Close() {
    buffer_.clear();
    alternate_.Close();
    alternateName_.clear();
    printer_.Close();
  }

 private:
  // The terminal shows Unicode; the engine's text is ANSI.
  static void WriteConsole(const std::string& chunk) {
    std::string text = platform::AnsiToUtf8(chunk);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  uint16_t WriteAlternate(const std::string& chunk) {
    if (alternate_.IsOpen() && alternateName_ != AlternateFileName) {
      alternate_.Close();
      alternateName_.clear();
    }
    if (!alternate_.IsOpen())
      if (uint16_t code = OpenAlternate()) return code;
    uint16_t code = alternate_.WriteAt(alternateEnd_, chunk.data(), chunk.size());
    if (code == 0) alternateEnd_ += chunk.size();
    return code;
  }

  // Opens the alternate file for appending, creating it when it does not exist; what the file
  // already holds is kept.
  uint16_t OpenAlternate() {
    if (AlternateFileName.empty()) return FileNotAssigned;
    platform::OpenMode mode{platform::Access::Write, platform::Share::DenyWrite};
    uint16_t code = alternate_.Open(AlternateFileName, mode);
    if (code == platform::DosError::FileNotFound)
      code = alternate_.Create(AlternateFileName, platform::Share::DenyWrite);
    if (code == 0) code = alternate_.Size(alternateEnd_);
    if (code != 0) {
      alternate_.Close();
      return code;
    }
    alternateName_ = AlternateFileName;
    return 0;
  }

  uint16_t WritePrinter(const std::string& chunk) {
    if (!printer_.IsOpen())
      if (uint16_t code = printer_.Open()) return code;
    return printer_.Write(platform::AnsiToUtf8(chunk));
  }

  std::string buffer_;
  platform::PlatformFile alternate_;
  std::string alternateName_;
  uint64_t alternateEnd_ = 0;
  platform::PrinterSpooler printer_;
};

OutputDevice& Device() {
  thread_local OutputDevice device;
  return device;
}

void StartOutputDevice() {
  Device().Close();
}
void StopOutputDevice() {
  Device().Close();
}

}  // namespace

constexpr Unit OutputDeviceUnit = {OutputDeviceUnitRank, StartOutputDevice, StopOutputDevice};

void OutputWrite(std::string_view text) {
  Device().Put(text);
  Device().WriteOut();
}

void OutputWriteLn(std::string_view text) {
  Device().Put(text);
  Device().Put("\r\n");
  Device().WriteOut();
}

void OutputFlush() {
  Device().WriteOut();
}

void CloseOutputDevice() {
  Device().Close();
}

}  // namespace vorel
