// The printer as a pipe into the system's print spooler. The spooler is looked up on the
// program search path (absolute entries only) and started by its full name; a write to a spooler
// that has stopped reading must give an error code, not the broken-pipe signal that would end
// the process, so the signal is held back around each write.
#include "platform/printer.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace vorel::platform {
namespace {

constexpr const char* SpoolerName = "lp";

bool IsExecutableFile(const std::filesystem::path& file) {
  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  using std::filesystem::perms;
  return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
         perms::none;
}

// The spooler's full name. Relative entries of the search path are skipped so that a file in the
// current directory is never run as the printer.
std::optional<std::string> FindSpooler() {
  const char* searchPath = std::getenv("PATH");
  if (searchPath == nullptr) return std::nullopt;
  std::string_view rest(searchPath);
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (entry.empty() || entry.front() != '/') continue;
    std::filesystem::path candidate = std::filesystem::path(entry) / SpoolerName;
    if (IsExecutableFile(candidate)) return candidate.string();
  }
  return std::nullopt;
}

// Quotes a file name for the shell that popen starts.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Holds back the broken-pipe signal while it lives, and discards one raised meanwhile.
class BrokenPipeGuard {
 public:
  BrokenPipeGuard() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previousMask_);
  }
  ~BrokenPipeGuard() {
    if (!wasPending_) {
      timespec noWait{};
      while (sigtimedwait(&pipeSignal_, nullptr, &noWait) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
  sigset_t pipeSignal_{};
  sigset_t previousMask_{};
  bool wasPending_ = false;
};

}  // namespace

uint16_t PrinterSpooler::Open() {
  if (pipe_ != nullptr) return 0;
  std::optional<std::string> spooler = FindSpooler();
  if (!spooler) return PrinterFault;
  // -s: no job number on standard output, which is the console of this program.
  std::string command = ShellQuoted(*spooler) + " -s";
  pipe_ = popen(command.c_str(), "w");
  return pipe_ != nullptr ? 0 : PrinterFault;
}

uint16_t PrinterSpooler::Write(std::string_view bytes) {
  if (pipe_ == nullptr) return PrinterFault;
  bool written;
  {
    BrokenPipeGuard guard;
    written = std::fwrite(bytes.data(), 1, bytes.size(), pipe_) == bytes.size() &&
              std::fflush(pipe_) == 0;
  }
  if (written) return 0;
  Close();
  return PrinterFault;
}

void PrinterSpooler::Close() {
  if (pipe_ == nullptr) return;
  BrokenPipeGuard guard;
  pclose(pipe_);
  pipe_ = nullptr;
}

}  // namespace vorel::platform
