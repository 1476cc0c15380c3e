#include "diag/exception_codes.h"

#include <signal.h>

namespace vnt::diag {
namespace {

struct NamedCode {
  uint32_t code;
  std::string_view name;
};

constexpr NamedCode kNames[] = {
    {kGuardPage, "Guard Page"},
    {kDatatypeMisalignment, "Datatype Misalignment"},
    {kBreakpoint, "Breakpoint"},
    {kSingleStep, "Single Step"},
    {kAccessViolation, "Access Violation"},
    {kInPageError, "In Page Error"},
    {kInvalidHandle, "Invalid Handle"},
    {kIllegalInstruction, "Illegal Instruction"},
    {kNoncontinuableException, "Noncontinuable Exception"},
    {kInvalidDisposition, "Invalid Disposition"},
    {kArrayBoundsExceeded, "Array Bounds Exceeded"},
    {kFltDenormalOperand, "Flt Denormal Operand"},
    {kFltDivideByZero, "Flt Divide By ZERO"},
    {kFltInexactResult, "Flt Inexact Result"},
    {kFltInvalidOperation, "Flt Invalid Operation"},
    {kFltOverflow, "Flt Overflow"},
    {kFltStackCheck, "Flt Stack Check"},
    {kFltUnderflow, "Flt Underflow"},
    {kIntDivideByZero, "Int Divide By Zero"},
    {kIntOverflow, "Int Overflow"},
    {kPrivInstruction, "Priv Instruction"},
    {kStackOverflow, "Stack Overflow"},
    {kCppException, "Unhandled Microsoft C++ Exception"},
};

// How close to the stack limit, or to the stack pointer, a fault must lie to count as a
// stack overflow. The kernel keeps a gap of 256 pages below a growing stack; a frame that
// overflows touches memory just below the stack pointer.
constexpr uintptr_t kBelowStackLimit = 1024 * 1024;
constexpr uintptr_t kAboveStackLimit = 64 * 1024;
constexpr uintptr_t kBesideStackPointer = 64 * 1024;

bool IsStackOverflow(const SignalFacts& facts) {
  const uintptr_t fault = facts.fault_address;
  if (facts.stack_low != 0) {
    const uintptr_t from =
        facts.stack_low > kBelowStackLimit ? facts.stack_low - kBelowStackLimit : 0;
    if (fault >= from && fault < facts.stack_low + kAboveStackLimit) return true;
  }
  if (facts.stack_pointer != 0) {
    const uintptr_t sp = facts.stack_pointer;
    const uintptr_t from = sp > kBesideStackPointer ? sp - kBesideStackPointer : 0;
    if (fault >= from && fault < sp + kBesideStackPointer) return true;
  }
  return false;
}

uint32_t FloatingPointCode(int code) {
  switch (code) {
    case FPE_INTDIV:
      return kIntDivideByZero;
    case FPE_INTOVF:
      return kIntOverflow;
    case FPE_FLTDIV:
      return kFltDivideByZero;
    case FPE_FLTOVF:
      return kFltOverflow;
    case FPE_FLTUND:
      return kFltUnderflow;
    case FPE_FLTRES:
      return kFltInexactResult;
    case FPE_FLTINV:
      return kFltInvalidOperation;
    case FPE_FLTSUB:
      return kArrayBoundsExceeded;
    default:
      // Sent by another process, or a kind the kernel added later: the usual cause.
      return kIntDivideByZero;
  }
}

}  // namespace

std::string_view ExceptionName(uint32_t code) {
  for (const NamedCode& entry : kNames) {
    if (entry.code == code) return entry.name;
  }
  return {};
}

uint32_t ExceptionCodeForSignal(const SignalFacts& facts) {
  // si_code above zero: the processor raised it; otherwise a process sent it.
  const bool from_kernel = facts.code > 0;
  switch (facts.signal) {
    case SIGSEGV:
      return from_kernel && IsStackOverflow(facts) ? kStackOverflow : kAccessViolation;
    case SIGBUS:
      return from_kernel && facts.code == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
    case SIGILL:
      return from_kernel && (facts.code == ILL_PRVOPC || facts.code == ILL_PRVREG)
                 ? kPrivInstruction
                 : kIllegalInstruction;
    case SIGFPE:
      return FloatingPointCode(from_kernel ? facts.code : 0);
    case SIGABRT:
      return kCppException;
    default:
      return 0;
  }
}

}  // namespace vnt::diag
