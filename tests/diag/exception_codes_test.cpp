/*
 * Checks the display names of the Windows-style exception codes, and the code chosen for a POSIX
 * signal. That choice is made from the signal, its cause, the fault address, the stack pointer and
 * the stack's low end, in that field order.
 */
#include "diag/exception_codes.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace vnt::diag {
namespace {

TEST(ExceptionNameTest, TableAndUnknownCodes) {
  EXPECT_EQ(ExceptionName(kAccessViolation), "Access Violation");
  EXPECT_EQ(ExceptionName(kFltDivideByZero), "Flt Divide By ZERO");
  EXPECT_EQ(ExceptionName(kGuardPage), "Guard Page");
  EXPECT_EQ(ExceptionName(kCppException), "Unhandled Microsoft C++ Exception");
  // Codes missing from the table, zero included, give an empty name.
  EXPECT_EQ(ExceptionName(0xC0000135), "");
  EXPECT_EQ(ExceptionName(0), "");
}

TEST(ExceptionCodeForSignalTest, SignalAndCause) {
  // Among the overflow rows, 8 bytes below the stack's low end and 4096 bytes below the stack
  // pointer both count as overflow, but 0x200000 below the stack pointer does not. A SIGSEGV sent
  // by kill (SI_USER) stays an access violation even at the stack pointer.
  constexpr uintptr_t kStackLow = 0x7ffd00000000;
  constexpr uintptr_t kSp = 0x7ffd00100000;
  struct Row {
    const char* what;
    SignalFacts facts;
    uint32_t code;
  };
  // Both privileged SIGILL causes map to the same code, and SIGABRT maps to the C++ exception
  // code.
  const Row rows[] = {
      {"null write", {SIGSEGV, SEGV_MAPERR, 0, kSp, kStackLow}, kAccessViolation},
      {"write to read-only", {SIGSEGV, SEGV_ACCERR, 0x5555, kSp, kStackLow}, kAccessViolation},
      {"guard below the stack",
       {SIGSEGV, SEGV_MAPERR, kStackLow - 8, kStackLow + 40, kStackLow},
       kStackOverflow},
      {"just below the stack pointer", {SIGSEGV, SEGV_ACCERR, kSp - 4096, kSp, 0}, kStackOverflow},
      {"far from the stack",
       {SIGSEGV, SEGV_MAPERR, kSp - 0x200000, kSp, kStackLow + 0x400000},
       kAccessViolation},
      {"sent by kill near the stack", {SIGSEGV, SI_USER, kSp, kSp, kStackLow}, kAccessViolation},
      {"misaligned", {SIGBUS, BUS_ADRALN, 0x1001, kSp, 0}, kDatatypeMisalignment},
      {"mapped file past its end", {SIGBUS, BUS_ADRERR, 0x1000, kSp, 0}, kInPageError},
      {"undefined opcode", {SIGILL, ILL_ILLOPN, 0, kSp, 0}, kIllegalInstruction},
      {"privileged opcode", {SIGILL, ILL_PRVOPC, 0, kSp, 0}, kPrivInstruction},
      {"privileged register", {SIGILL, ILL_PRVREG, 0, kSp, 0}, kPrivInstruction},
      {"integer divide", {SIGFPE, FPE_INTDIV, 0, kSp, 0}, kIntDivideByZero},
      {"integer overflow", {SIGFPE, FPE_INTOVF, 0, kSp, 0}, kIntOverflow},
      {"float divide", {SIGFPE, FPE_FLTDIV, 0, kSp, 0}, kFltDivideByZero},
      {"float overflow", {SIGFPE, FPE_FLTOVF, 0, kSp, 0}, kFltOverflow},
      {"float underflow", {SIGFPE, FPE_FLTUND, 0, kSp, 0}, kFltUnderflow},
      {"float inexact", {SIGFPE, FPE_FLTRES, 0, kSp, 0}, kFltInexactResult},
      {"float invalid", {SIGFPE, FPE_FLTINV, 0, kSp, 0}, kFltInvalidOperation},
      {"subscript", {SIGFPE, FPE_FLTSUB, 0, kSp, 0}, kArrayBoundsExceeded},
      {"abort", {SIGABRT, SI_TKILL, 0, kSp, 0}, kCppException},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ExceptionCodeForSignal(row.facts), row.code) << row.what;
  }
}

}  // namespace
}  // namespace vnt::diag
