/*
 * Provokes real memory faults in child processes and checks whether the fault guard catches them,
 * ends the process or leaves them to the application. A child reports only through its exit code,
 * so each possible outcome has its own number.
 */
#include <sys/mman.h>

#include <csignal>

#include "foundation/fault_guard.h"
#include "support/library_test.h"

// The fault filter logs and calls the application from the signal handler, as the fault guard
// promises; ThreadSanitizer would end each such child with a report that this is unsafe.
extern "C" const char* __tsan_default_options() { return "report_signal_unsafe=0"; }

namespace quexon::test {
namespace {

constexpr uint32_t kAccessViolation = 0xC0000005;
// An exit status keeps only the low eight bits, so 0xC0000005 arrives as 5.
constexpr int kExitByFault = kAccessViolation & 0xFF;
constexpr int kExitByOwnHandler = 77;

int faultsReported = 0;
void QX_CALL countFault(uint32_t code) { faultsReported += code == kAccessViolation; }

// The page is mapped without any access, so the write is sure to fault, and volatile stops the
// compiler from dropping it.
const auto fault = [] {
  *static_cast<volatile char*>(mmap(nullptr, 1, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) = 1;
};

class FaultGuardDeathTest : public LibraryTest {
 protected:
  /// Runs in the child process.
  static void switchOn() {
    QX_Set_Bool_Config_Value(ALLOW_LIBRARY_EXCEPTION_HANDLER, 1);
    QX_Set_Library_Exception_Handler(countFault);
  }
};

TEST_F(FaultGuardDeathTest, FaultsInGuardedCallsAreCaughtLoggedAndReported) {
  const auto child = [&] {
    switchOn();
    // The second fault shows that the guard still works after the first, and the empty call that a
    // sound one returns true.
    const bool caught = !runGuarded(fault) && !runGuarded(fault) && runGuarded([] {});
    const bool logged =
        testing::Value(logLines(), HasLine("C0000005 (EXCEPTION_ACCESS_VIOLATION)"));
    // Failed expectations inside the child would not reach the parent, so all results are folded
    // into the exit code.
    std::_Exit(caught && logged && faultsReported == 2 ? 0 : 1);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST_F(FaultGuardDeathTest, FaultOutsideARunningGuardedCallEndsTheProcess) {
  const auto afterACall = [] {
    switchOn();
    if (runGuarded([] {})) fault();
  };
  EXPECT_EXIT(afterACall(), testing::ExitedWithCode(kExitByFault), "");
  const auto afterReset = [] {
    switchOn();
    QX_Library_Reset();
    // Only the switch is set again after the reset, not the application's handler, and a fault
    // then ends the process even inside a guarded call.
    QX_Set_Bool_Config_Value(ALLOW_LIBRARY_EXCEPTION_HANDLER, 1);
    runGuarded(fault);
  };
  EXPECT_EXIT(afterReset(), testing::ExitedWithCode(kExitByFault), "");
}

TEST_F(FaultGuardDeathTest, ReleaseGivesFaultsBackToTheApplication) {
  const auto child = [] {
    std::signal(SIGSEGV, [](int) { std::_Exit(kExitByOwnHandler); });
    switchOn();
    // Switching on twice must not make the library remember its own signal handler as the
    // application's, or the release would restore the wrong one.
    switchOn();
    QX_Library_Release();
    fault();
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(kExitByOwnHandler), "");
}

}  // namespace
}  // namespace quexon::test
