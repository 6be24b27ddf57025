#include "platform/fault.h"

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>

#include "platform/thread.h"

namespace quexon::platform {
namespace {

constexpr int kAnyCause = 0;

struct FaultRow {
  int signal;
  int cause;
  FaultCode code;
};

/// The first row that matches holds.
// clang-format off
constexpr FaultRow kFaults[] = {
    {SIGBUS,  BUS_ADRALN, FaultCode::DatatypeMisalignment},
    {SIGBUS,  kAnyCause,  FaultCode::InPageError},
    {SIGFPE,  FPE_INTDIV, FaultCode::IntegerDivideByZero},
    {SIGFPE,  FPE_INTOVF, FaultCode::IntegerOverflow},
    {SIGFPE,  FPE_FLTDIV, FaultCode::FloatDivideByZero},
    {SIGFPE,  FPE_FLTOVF, FaultCode::FloatOverflow},
    {SIGFPE,  FPE_FLTUND, FaultCode::FloatUnderflow},
    {SIGFPE,  FPE_FLTRES, FaultCode::FloatInexactResult},
    {SIGFPE,  FPE_FLTSUB, FaultCode::ArrayBoundsExceeded},
    {SIGFPE,  kAnyCause,  FaultCode::FloatInvalidOperation},
    {SIGILL,  ILL_PRVOPC, FaultCode::PrivilegedInstruction},
    {SIGILL,  ILL_PRVREG, FaultCode::PrivilegedInstruction},
    {SIGILL,  kAnyCause,  FaultCode::IllegalInstruction},
    {SIGTRAP, kAnyCause,  FaultCode::Breakpoint},
};
// clang-format on

constexpr std::array kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

std::array<struct sigaction, kSignals.size()> previousActions;
std::atomic<FaultFilter> installedFilter{nullptr};

/// Set only while the call that filled it is running.
QX_THREAD_LOCAL sigjmp_buf* recoveryPoint = nullptr;

FaultCode codeOf(int signal, int cause) {
  for (const FaultRow& row : kFaults) {
    if (row.signal == signal && (row.cause == cause || row.cause == kAnyCause)) return row.code;
  }
  return FaultCode::AccessViolation;
}

void* faultingInstruction([[maybe_unused]] const siginfo_t& info,
                          [[maybe_unused]] const ucontext_t& context) {
#if defined(__x86_64__)
  return reinterpret_cast<void*>(context.uc_mcontext.gregs[REG_RIP]);
#else
  return info.si_addr;
#endif
}

void onSignal(int signal, siginfo_t* info, void* rawContext) {
  const auto& context = *static_cast<const ucontext_t*>(rawContext);
  const FaultCode code = codeOf(signal, info->si_code);
  if (installedFilter.load()(code, faultingInstruction(*info, context)) && recoveryPoint) {
    // Restoring the mask here spares every guarded call the system call that would save it.
    pthread_sigmask(SIG_SETMASK, &context.uc_sigmask, nullptr);
    siglongjmp(*recoveryPoint, 1);
  }
  std::exit(static_cast<int>(code));
}

}  // namespace

void installFaultFilter(FaultFilter filter) noexcept {
  // The filter logs with the local time. Reading the time zone allocates, which a signal handler
  // must not do, so it is read now, once, and localtime_r finds it ready.
  tzset();
  installedFilter = filter;
  struct sigaction action {};
  action.sa_sigaction = onSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previousActions[i]);
}

void removeFaultFilter() noexcept {
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previousActions[i], nullptr);
}

bool runRecoverably(void (*work)(void*), void* context) {
  struct Disarm {
    sigjmp_buf* const outer = recoveryPoint;
    ~Disarm() { recoveryPoint = outer; }
  } disarm;
  sigjmp_buf point;
  if (sigsetjmp(point, 0) != 0) return false;
  recoveryPoint = &point;
  work(context);
  return true;
}

}  // namespace quexon::platform
