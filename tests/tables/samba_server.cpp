#include "tests/tables/samba_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "tests/support/temp_dir.h"

namespace vorel::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const Smbd = "/usr/sbin/smbd";

// A port that nothing listens on at the moment (the kernel's choice of a free one).
uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool Listens(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

std::string UserName() {
  const passwd* user = ::getpwuid(::geteuid());
  return user ? user->pw_name : "root";
}

// The whole configuration: loopback only, every folder under the state folder, guests mapped to
// the test's user, and the settings a table share needs (kernel oplocks so that local opens break
// the clients' oplocks, POSIX locks so that local programs see the clients' locks).
constexpr const char* ConfigurationTemplate = R"([global]
  server role = standalone server
  smb ports = @PORT@
  interfaces = 127.0.0.1
  bind interfaces only = yes
  disable netbios = yes
  server min protocol = SMB2_02
  smb2 leases = no
  map to guest = Bad User
  guest account = @USER@
  passdb backend = tdbsam:@STATE@/private/passdb.tdb
  state directory = @STATE@/state
  lock directory = @STATE@/lock
  private dir = @STATE@/private
  binddns dir = @STATE@/private
  cache directory = @STATE@/cache
  pid directory = @STATE@/pid
  ncalrpc dir = @STATE@/ncalrpc
  usershare path =
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[tables]
  path = @SHARE@
  read only = no
  guest ok = yes
  guest only = yes
  force user = @USER@
  oplocks = yes
  kernel oplocks = yes
  posix locking = yes
)";

std::string Configuration(const std::string& share, const std::string& state, uint16_t port) {
  const std::pair<std::string, std::string> values[] = {{"@PORT@", std::to_string(port)},
                                                        {"@USER@", UserName()},
                                                        {"@STATE@", state},
                                                        {"@SHARE@", share}};
  std::string text = ConfigurationTemplate;
  for (const auto& [name, value] : values) {
    for (size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  }
  return text;
}

// Waits for the processes of group (or the one process pid) to end, up to limit; true when none
// is left.
bool Reap(pid_t who, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const pid_t ended = ::waitpid(who, nullptr, WNOHANG);
    if (ended < 0 && errno == ECHILD) return true;
    if (ended > 0) continue;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace

SambaServer::SambaServer(const std::string& shareFolder, const std::string& stateFolder)
    : shareFolder_(std::filesystem::absolute(shareFolder).string()),
      stateFolder_(std::filesystem::absolute(stateFolder).string()) {
  if (::access(Smbd, X_OK) != 0) {
    unavailable_ = "smbd is not installed (Debian package samba)";
    return;
  }
  if (::geteuid() != 0) {
    unavailable_ = "smbd serves files as their owners only when it runs as root";
    return;
  }
  for (const char* folder : {"state", "lock", "private", "cache", "pid", "ncalrpc", "logs"})
    std::filesystem::create_directories(stateFolder_ + "/" + folder);
  // smbd's helpers outlive it by a moment; as their reaper this program collects them all.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // A port taken between the choice and smbd's start makes smbd end: try another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (StartAt(FreePort())) return;
  }
}

bool SambaServer::StartAt(uint16_t port) {
  const std::string config = stateFolder_ + "/smb.conf";
  WriteFileBytes(config, Configuration(shareFolder_, stateFolder_, port));
  const std::string output = stateFolder_ + "/smbd.out";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);  // a group of its own, so that stopping it reaches its helpers
    const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, STDIN_FILENO);
    const std::string configOption = "--configfile=" + config;
    const std::string logOption = "--log-basename=" + stateFolder_ + "/logs";
    ::execl(Smbd, "smbd", "--foreground", "--no-process-group", configOption.c_str(),
            logOption.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    if (Listens(port)) {
      port_ = port;
      unavailable_.clear();
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      unavailable_ = "smbd ended at its start: " + ReadFileBytes(output);
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  unavailable_ = "smbd did not listen within 10 s: " + ReadFileBytes(output);
  Stop();
  return false;
}

void SambaServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  if (!Reap(-pid_, 3000ms)) {
    ::kill(-pid_, SIGKILL);
    Reap(-pid_, 3000ms);
  }
  pid_ = -1;
}

SambaServer::~SambaServer() {
  Stop();
}

SmbClient::SmbClient(uint16_t port, const std::string& stateFolder)
    : errorFile_(std::filesystem::absolute(stateFolder).string() + "/client.err") {
  int toClient[2], fromClient[2];
  if (::pipe2(toClient, O_CLOEXEC) != 0 || ::pipe2(fromClient, O_CLOEXEC) != 0) {
    failure_ = "no pipes";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(toClient[0], STDIN_FILENO);
    ::dup2(fromClient[1], STDOUT_FILENO);
    const int errors = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(errors, STDERR_FILENO);
    const std::string portText = std::to_string(port);
    ::execl("/usr/bin/python3", "python3", VOREL_SMB_CLIENT, portText.c_str(), "tables",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toClient[0]);
  ::close(fromClient[1]);
  in_ = toClient[1];
  out_ = fromClient[0];
  const std::string greeting = Answer();
  if (greeting != "ready")
    failure_ = "the SMB client did not connect: " + ReadFileBytes(errorFile_);
}

SmbClient::~SmbClient() {
  if (in_ >= 0) {
    Send("quit");
    ::close(in_);
  }
  if (out_ >= 0) ::close(out_);
  if (pid_ > 0 && !Reap(pid_, 3000ms)) {
    ::kill(pid_, SIGKILL);
    Reap(pid_, 3000ms);
  }
}

void SmbClient::Send(const std::string& command) {
  const std::string line = command + "\n";
  if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    failure_ = "the SMB client is gone";
}

std::string SmbClient::Answer() {
  const auto deadline = Clock::now() + 20s;
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd wait{out_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
      return "timeout";
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) return "gone: " + ReadFileBytes(errorFile_);
    pending_.append(chunk, static_cast<size_t>(n));
  }
}

std::string SmbClient::Ask(const std::string& command) {
  Send(command);
  return Answer();
}

}  // namespace vorel::test
