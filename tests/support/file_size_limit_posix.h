// Stands in for a full disk.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace quexon::test {

/// While it lives, this process cannot write beyond the given offset of any file.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &before_);
    const rlimit limit{bytes, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }

  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  void (*handler_)(int);
  rlimit before_{};
};

/// The status of a call that is made under the limit.
template <class Call>
auto withFileSizeLimit(rlim_t bytes, Call call) {
  const FileSizeLimit limit(bytes);
  return call();
}

}  // namespace quexon::test
