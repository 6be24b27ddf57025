// Catching hardware faults, and going on after one.
#pragma once

#include <cstdint>

namespace quexon::platform {

/// The Windows exception codes, which the application is given on every system.
enum class FaultCode : uint32_t {
  DatatypeMisalignment = 0x80000002,
  Breakpoint = 0x80000003,
  SingleStep = 0x80000004,
  AccessViolation = 0xC0000005,
  InPageError = 0xC0000006,
  IllegalInstruction = 0xC000001D,
  NoncontinuableException = 0xC0000025,
  InvalidDisposition = 0xC0000026,
  ArrayBoundsExceeded = 0xC000008C,
  FloatDenormalOperand = 0xC000008D,
  FloatDivideByZero = 0xC000008E,
  FloatInexactResult = 0xC000008F,
  FloatInvalidOperation = 0xC0000090,
  FloatOverflow = 0xC0000091,
  FloatStackCheck = 0xC0000092,
  FloatUnderflow = 0xC0000093,
  IntegerDivideByZero = 0xC0000094,
  IntegerOverflow = 0xC0000095,
  PrivilegedInstruction = 0xC0000096,
  StackOverflow = 0xC00000FD,
};

/// Runs on the faulting thread. When it answers true and that thread is inside runRecoverably, the
/// innermost such call returns; otherwise the process exits with the code.
using FaultFilter = bool (*)(FaultCode code, void* address);

/// Puts the filter in the place of the process's own handling. Not while one is installed.
void installFaultFilter(FaultFilter filter) noexcept;

/// Puts back what installFaultFilter found.
void removeFaultFilter() noexcept;

/// Calls work(context); false when a fault cut it short. No destructor inside it has run then.
bool runRecoverably(void (*work)(void* context), void* context);

}  // namespace quexon::platform
