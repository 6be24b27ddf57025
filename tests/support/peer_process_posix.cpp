/*
 * Starts a program with fork and execv, its output going to a file, and later waits for its end or
 * kills it. The waits, for an exit or for a listening port, poll through becomesTrue. Once wait()
 * has reaped the child it resets pid_ to -1, so that the destructor does not signal an ID that may
 * by then belong to another process.
 */
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "support/network_test.h"
#include "support/peer_process.h"
#include "support/raw_socket.h"

namespace quexon::test {
namespace {

bool becomesTrue(const std::function<bool()>& condition) {
  using namespace std::chrono;
  for (const auto end = steady_clock::now() + seconds(kPatience); !condition();) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

bool isListedAsListening(const char* table, int32_t port) {
  // Port 104 becomes ":0068", which is how its local address ends in the /proc/net tables; state
  // 0A there means listening.
  char ending[8];
  std::snprintf(ending, sizeof ending, ":%04X", port);
  std::ifstream lines(table);
  for (std::string slot, local, remote, state, rest; lines >> slot >> local >> remote >> state;) {
    if (local.ends_with(ending) && state == "0A") return true;
    std::getline(lines, rest);
  }
  return false;
}

}  // namespace

PeerProcess::PeerProcess(std::vector<std::string> arguments) {
  static std::atomic<int> started{0};
  // The path is absolute so that output() finds the file even after a change of the working
  // directory.
  outputFile_ = std::filesystem::absolute("peer" + std::to_string(++started) + ".out");
  arguments.insert(arguments.begin(), {"/usr/bin/env", "TCP_NODELAY=1"});
  std::vector<char*> pointers;
  // Taken only after the insertion above, which may move the strings.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  const int output = open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRWXU);
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execv(pointers[0], pointers.data());
    // Reached only when execv fails; _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(EXIT_FAILURE);
  }
  close(output);
  EXPECT_GT(pid_, 0);
}

PeerProcess::~PeerProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool PeerProcess::listensOn(int32_t port) const {
  return becomesTrue([&] {
    return isListedAsListening("/proc/net/tcp", port) ||
           isListedAsListening("/proc/net/tcp6", port);
  });
}

int PeerProcess::wait() {
  int status = 0;
  // After a timeout pid_ is kept, so the destructor still kills the process.
  if (pid_ <= 0 || !becomesTrue([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PeerProcess::output() const { return readFile(outputFile_); }

int32_t unusedPort() { return RawSocket::listener().localPort(); }

}  // namespace quexon::test
