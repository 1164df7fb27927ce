#pragma once
// A Samba server of the test's own and an SMB2 client that the test drives, for tables shared
// with Windows programs. The server (smbd) runs on 127.0.0.1 at an unprivileged port with its
// configuration, state, lock, private and cache folders under a folder of the test, serves one
// share as the test's user, lets guests in, and is stopped by its process id with every process
// it started. The client (tests/tables/smb_client.py, python3-impacket) answers one line per
// command; its commands are listed there.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vorel::test {

class SambaServer {
 public:
  // Serves shareFolder as the share "tables"; stateFolder holds everything the server keeps.
  SambaServer(const std::string& shareFolder, const std::string& stateFolder);
  ~SambaServer();
  SambaServer(const SambaServer&) = delete;
  SambaServer& operator=(const SambaServer&) = delete;

  // Empty once the server listens; otherwise why it could not start.
  const std::string& Unavailable() const { return unavailable_; }
  uint16_t Port() const { return port_; }

 private:
  bool StartAt(uint16_t port);
  void Stop();

  std::string shareFolder_;
  std::string stateFolder_;
  std::string unavailable_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

class SmbClient {
 public:
  // Connects to the share "tables" of the server at port; Failure() tells when it could not.
  explicit SmbClient(uint16_t port, const std::string& stateFolder);
  ~SmbClient();
  SmbClient(const SmbClient&) = delete;
  SmbClient& operator=(const SmbClient&) = delete;

  const std::string& Failure() const { return failure_; }
  // Sends a command and waits for its answer.
  std::string Ask(const std::string& command);
  // Sends a command whose answer is read later with Answer (the client works meanwhile).
  void Send(const std::string& command);
  // The next answer; "timeout" after 20 s without one.
  std::string Answer();

 private:
  std::string errorFile_;
  std::string failure_;
  std::string pending_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace vorel::test
