// Terminal queries over the standard descriptors.
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vorel::platform {
namespace {

int DescriptorOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return STDIN_FILENO;
    case StandardStream::Output:
      return STDOUT_FILENO;
    case StandardStream::Error:
      // Leaves the switch for the return below, so a value outside the enumeration also gets
      // standard error.
      break;
  }
  return STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
  return ::isatty(DescriptorOf(stream)) == 1;
}

int TerminalColumns(StandardStream stream) {
  winsize size{};
  // The call can succeed with a width of 0, so success alone is not enough; 0 columns falls
  // through to 80.
  if (::ioctl(DescriptorOf(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace vorel::platform
