// Another program running beside the test, such as a DICOM server or client. POSIX only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quexon::test {

/// It runs in the working directory with TCP_NODELAY=1, and is killed with this object or the test.
class PeerProcess {
 public:
  explicit PeerProcess(std::vector<std::string> arguments);
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess();

  /// Waits until something listens on the port, without connecting to it.
  [[nodiscard]] bool listensOn(int32_t port) const;

  /// Waits for its end and answers its exit status; -1 when it was killed or outlasts kPatience.
  int wait();

  /// What it has printed so far, on either stream.
  std::string output() const;

  /// Its process ID, while it runs.
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::string outputFile_;
};

/// A port that was free a moment ago, for a server that cannot choose its own.
int32_t unusedPort();

}  // namespace quexon::test
