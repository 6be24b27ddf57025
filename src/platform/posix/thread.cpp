#include "platform/thread.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

namespace quexon::platform {
namespace {

QX_THREAD_LOCAL uint32_t cachedThreadId = 0;

constinit std::optional<pthread_key_t> exitKey;

}  // namespace

uint32_t QXI_GetThreadId() noexcept {
  if (cachedThreadId == 0) {
    // The child of a fork goes on in the same thread-local data under a new ID.
    [[maybe_unused]] static const int forgetAtFork =
        pthread_atfork(nullptr, nullptr, [] { cachedThreadId = 0; });
    cachedThreadId = static_cast<uint32_t>(gettid());
  }
  return cachedThreadId;
}

void waitWhile(std::atomic<uint32_t>& word, uint32_t value) noexcept {
  syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, value, nullptr);
}

void wakeOne(std::atomic<uint32_t>* word) noexcept {
  syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1);
}

bool callAtThreadExit(ThreadExitFunction function, void* argument) noexcept {
  if (!exitKey) {
    pthread_key_t key{};
    if (pthread_key_create(&key, function) != 0) return false;
    exitKey = key;
  }
  return pthread_setspecific(*exitKey, argument) == 0;
}

void cancelThreadExitCalls() noexcept {
  if (exitKey) pthread_key_delete(*exitKey);
  exitKey.reset();
}

}  // namespace quexon::platform
