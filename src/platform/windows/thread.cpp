#include "platform/thread.h"

#include <windows.h>

namespace quexon::platform {
namespace {

constexpr DWORD kNoSlot = FLS_OUT_OF_INDEXES;

// A thread_local with a destructor is not run reliably at thread exit by the MinGW runtime, so the
// end of a thread is heard through fiber-local storage, whose callback the system calls.
constinit DWORD exitSlot = kNoSlot;
constinit ThreadExitFunction exitFunction = nullptr;

void WINAPI onThreadExit(void* argument) {
  if (argument) exitFunction(argument);
}

}  // namespace

uint32_t QXI_GetThreadId() noexcept { return GetCurrentThreadId(); }

void waitWhile(std::atomic<uint32_t>& word, uint32_t value) noexcept {
  WaitOnAddress(&word, &value, sizeof value, INFINITE);
}

void wakeOne(std::atomic<uint32_t>* word) noexcept { WakeByAddressSingle(word); }

bool callAtThreadExit(ThreadExitFunction function, void* argument) noexcept {
  if (exitSlot == kNoSlot) {
    exitFunction = function;
    exitSlot = FlsAlloc(onThreadExit);
    if (exitSlot == kNoSlot) return false;
  }
  return FlsSetValue(exitSlot, argument) != 0;
}

void cancelThreadExitCalls() noexcept {
  // FlsFree makes the outstanding calls of every thread here, on the calling thread.
  if (exitSlot != kNoSlot) FlsFree(exitSlot);
  exitSlot = kNoSlot;
}

}  // namespace quexon::platform
