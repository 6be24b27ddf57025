// The calling thread: its identity, its end, and waiting for another one.
#pragma once

#include <atomic>
#include <cstdint>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

/// Thread-local data that is reached without a call. The loader has only about a kilobyte for all
/// the thread-local data of a library that is loaded at run time, so keep every such variable
/// small.
#if defined(_WIN32)
#define QX_THREAD_LOCAL constinit thread_local
#else
#define QX_THREAD_LOCAL constinit thread_local __attribute__((tls_model("initial-exec")))
#endif

namespace quexon::platform {

/// The ID by which the operating system knows the calling thread.
uint32_t QXI_GetThreadId() noexcept;

/// An address that no other living thread has; much cheaper than the ID.
inline const void* threadToken() noexcept {
  static QX_THREAD_LOCAL char token = 0;
  return &token;
}

/// True only while it is certain that the process has no second thread.
inline bool isSingleThreaded() noexcept {
#if __has_include(<sys/single_threaded.h>)
  return __libc_single_threaded != 0;
#else
  return false;
#endif
}

/// One turn of a loop that spins on another thread.
inline void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

/// Sleeps while `word` holds `value`, until wakeOne; may also return for no reason.
void waitWhile(std::atomic<uint32_t>& word, uint32_t value) noexcept;

/// Does not touch `word`, whose owner may be gone by now.
void wakeOne(std::atomic<uint32_t>* word) noexcept;

/// Work for the end of a thread. The process has one such function; the caller serializes these
/// two.
using ThreadExitFunction = void (*)(void* argument);

/// Has function(argument) called when the calling thread ends. The argument is not null.
bool callAtThreadExit(ThreadExitFunction function, void* argument) noexcept;

/// Withdraws the calls of all threads. One that is just being made may still arrive, and on some
/// systems all are made from here, so the caller holds no lock that the function cannot enter.
void cancelThreadExitCalls() noexcept;

}  // namespace quexon::platform
