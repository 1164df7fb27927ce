#pragma once
// The printer of the output device: a pipe into the system's print spooler ("lp").
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace vorel::platform {

// Code reported for every printer failure, a missing spooler included.
constexpr uint16_t PrinterFault = 160;  // "Device write fault"

class PrinterSpooler {
 public:
  PrinterSpooler() = default;
  ~PrinterSpooler() { Close(); }
  PrinterSpooler(const PrinterSpooler&) = delete;
  PrinterSpooler& operator=(const PrinterSpooler&) = delete;

  // Starts a print job; PrinterFault when no spooler can be started.
  uint16_t Open();
  // Hands the bytes to the spooler; PrinterFault (and the job closed) when it stopped reading.
  uint16_t Write(std::string_view bytes);
  // Ends the job; the spooler prints it. Errors are ignored.
  void Close();
  bool IsOpen() const { return pipe_ != nullptr; }

 private:
  std::FILE* pipe_ = nullptr;
};

}  // namespace vorel::platform
