#include "platform/fault.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/thread.h"

namespace quexon::platform {
namespace {

/// What the guarded call left to come back to: the registers of __builtin_setjmp and, on 32-bit
/// x86, the head of the thread's chain of exception handlers, which the jump must put back.
struct RecoveryPoint {
  void* registers[5];
  void* handlerChain;
};

constinit std::atomic<FaultFilter> installedFilter{nullptr};
constinit LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

/// Set only while the call that filled it is running.
QX_THREAD_LOCAL RecoveryPoint* recoveryPoint = nullptr;

/// Room left below the faulting frame for the function that the thread goes on in.
constexpr uintptr_t kStackGap = 256;
constexpr uintptr_t kStackAlignment = 16;

void* handlerChain() {
#if defined(__i386__)
  void* head = nullptr;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
#else
  return nullptr;
#endif
}

void restoreHandlerChain([[maybe_unused]] void* head) {
#if defined(__i386__)
  __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
#endif
}

/// The thread goes on here after the filter, on its own stack, and never returns.
[[noreturn]] void resumeGuardedCall() {
  RecoveryPoint& point = *recoveryPoint;
  restoreHandlerChain(point.handlerChain);
  __builtin_longjmp(point.registers, 1);
}

/// Lets the faulting thread go on in resumeGuardedCall, as if it had called it.
void divertTo(CONTEXT& context, void (*function)()) {
  const auto entry = reinterpret_cast<uintptr_t>(function);
#if defined(_WIN64)
  context.Rsp = ((context.Rsp - kStackGap) & ~(kStackAlignment - 1)) - sizeof(void*);
  context.Rip = entry;
#else
  context.Esp = ((context.Esp - kStackGap) & ~(kStackAlignment - 1)) - sizeof(void*);
  context.Eip = entry;
#endif
}

LONG WINAPI onException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  const auto code = static_cast<FaultCode>(record.ExceptionCode);
  if (installedFilter.load()(code, record.ExceptionAddress) && recoveryPoint) {
    divertTo(*exception->ContextRecord, resumeGuardedCall);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  std::exit(static_cast<int>(code));
}

}  // namespace

void installFaultFilter(FaultFilter filter) noexcept {
  installedFilter = filter;
  previousFilter = SetUnhandledExceptionFilter(onException);
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void removeFaultFilter() noexcept { SetUnhandledExceptionFilter(previousFilter); }

// __builtin_setjmp keeps no more than the frame needs, and its jump unwinds nothing, so that no
// destructor of the interrupted frames runs.
__attribute__((noinline)) bool runRecoverably(void (*work)(void*), void* context) {
  struct Disarm {
    RecoveryPoint* const outer = recoveryPoint;
    ~Disarm() { recoveryPoint = outer; }
  } disarm;
  RecoveryPoint point{{}, handlerChain()};
  if (__builtin_setjmp(point.registers) != 0) return false;
  recoveryPoint = &point;
  work(context);
  return true;
}

}  // namespace quexon::platform
