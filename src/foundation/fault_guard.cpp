#include "foundation/fault_guard.h"

#include <atomic>

#include "foundation/exported.h"
#include "foundation/log/log.h"
#include "platform/fault.h"

namespace quexon {
namespace {

using platform::FaultCode;

struct FaultName {
  FaultCode code;
  const char* name;
};

constexpr FaultName kFaultNames[] = {
    {FaultCode::AccessViolation, "EXCEPTION_ACCESS_VIOLATION"},
    {FaultCode::DatatypeMisalignment, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {FaultCode::Breakpoint, "EXCEPTION_BREAKPOINT"},
    {FaultCode::SingleStep, "EXCEPTION_SINGLE_STEP"},
    {FaultCode::ArrayBoundsExceeded, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {FaultCode::FloatDenormalOperand, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {FaultCode::FloatDivideByZero, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {FaultCode::FloatInexactResult, "EXCEPTION_FLT_INEXACT_RESULT"},
    {FaultCode::FloatInvalidOperation, "EXCEPTION_FLT_INVALID_OPERATION"},
    {FaultCode::FloatOverflow, "EXCEPTION_FLT_OVERFLOW"},
    {FaultCode::FloatStackCheck, "EXCEPTION_FLT_STACK_CHECK"},
    {FaultCode::FloatUnderflow, "EXCEPTION_FLT_UNDERFLOW"},
    {FaultCode::IntegerDivideByZero, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {FaultCode::IntegerOverflow, "EXCEPTION_INT_OVERFLOW"},
    {FaultCode::PrivilegedInstruction, "EXCEPTION_PRIV_INSTRUCTION"},
    {FaultCode::InPageError, "EXCEPTION_IN_PAGE_ERROR"},
    {FaultCode::IllegalInstruction, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {FaultCode::NoncontinuableException, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {FaultCode::InvalidDisposition, "EXCEPTION_INVALID_DISPOSITION"},
    {FaultCode::StackOverflow, "EXCEPTION_STACK_OVERFLOW"},
};

constinit SyncObject installation;
constinit std::atomic<bool> installed{false};
constinit std::atomic<bool> suspended{true};
constinit std::atomic<QXFaultFn> faultCallback{nullptr};

/// The lock keeps a hook and its user data together.
constinit SyncObject hookLock;
constinit std::atomic<QXNetworkHookFn> networkHook{nullptr};
constinit void* hookUserData = nullptr;

bool isGuarding() { return installed && !suspended && configBool(ALLOW_LIBRARY_EXCEPTION_HANDLER); }

const char* nameOf(FaultCode code) {
  for (const FaultName& row : kFaultNames) {
    if (row.code == code) return row.name;
  }
  return "UKNOWN SYSTEM EXCEPTION";
}

bool QXI_FaultFilter(FaultCode code, void* address) {
  QXlog(QX_LOG_ERROR,
        "SEVERE SYSTEM ERROR IS REPORTED BY QUEXON TOOLKIT. THE APPLICATION NEEDS TO BE SHUT DOWN "
        "AND TOOLKIT REINITIALIZED.");
  QXlog(QX_LOG_ERROR, "SYSTEM EXCEPTION %X (%s) AT ADDRESS %p, THREAD %u",
        static_cast<uint32_t>(code), nameOf(code), address, platform::QXI_GetThreadId());
  if (const QXFaultFn callback = faultCallback) callback(static_cast<uint32_t>(code));
  return isGuarding();
}

}  // namespace

void QXI_InstallFaultGuard() noexcept {
  const Lock lock(installation);
  suspended = false;
  if (installed || !configBool(ALLOW_LIBRARY_EXCEPTION_HANDLER)) return;
  platform::installFaultFilter(QXI_FaultFilter);
  installed = true;
}

void QXI_RemoveFaultGuard() noexcept {
  const Lock lock(installation);
  if (installed.exchange(false)) platform::removeFaultFilter();
}

void suspendFaultGuard() noexcept { suspended = true; }

bool runGuarded(FunctionRef<void()> work) {
  if (isGuarding()) {
    return platform::runRecoverably([](void* same) { (*static_cast<decltype(work)*>(same))(); },
                                    &work);
  }
  work();
  return true;
}

void QXI_CallExceptionHook(QXNetworkEvent event, void* object) {
  if (!networkHook.load(std::memory_order_relaxed)) return;
  const auto [hook, userData] = [] {
    const Lock lock(hookLock);
    return std::pair(networkHook.load(), hookUserData);
  }();
  if (hook) hook(event, userData, object);
}

}  // namespace quexon

using namespace quexon;

QXStatus QX_CALL QX_Set_Library_Exception_Handler(QXFaultFn callback) {
  faultCallback = callback;
  if (isInitialized()) QXI_InstallFaultGuard();
  return QX_OK;
}

QXStatus QX_CALL QX_Release_Library_Exception_Handler() {
  faultCallback = nullptr;
  QXI_RemoveFaultGuard();
  return QX_OK;
}

QXStatus QX_CALL QX_Set_Exception(void* userData, QXNetworkHookFn hook) {
  const Lock lock(hookLock);
  hookUserData = userData;
  networkHook = hook;
  return QX_OK;
}
