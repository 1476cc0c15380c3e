#pragma once

#include <cstdint>
#include <string_view>

namespace vnt::diag {

// Exception codes as support staff know them from the program's crash reports.
inline constexpr uint32_t kGuardPage = 0x80000001;
inline constexpr uint32_t kDatatypeMisalignment = 0x80000002;
inline constexpr uint32_t kBreakpoint = 0x80000003;
inline constexpr uint32_t kSingleStep = 0x80000004;
inline constexpr uint32_t kAccessViolation = 0xC0000005;
inline constexpr uint32_t kInPageError = 0xC0000006;
inline constexpr uint32_t kInvalidHandle = 0xC0000008;
inline constexpr uint32_t kIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kNoncontinuableException = 0xC0000025;
inline constexpr uint32_t kInvalidDisposition = 0xC0000026;
inline constexpr uint32_t kArrayBoundsExceeded = 0xC000008C;
inline constexpr uint32_t kFltDenormalOperand = 0xC000008D;
inline constexpr uint32_t kFltDivideByZero = 0xC000008E;
inline constexpr uint32_t kFltInexactResult = 0xC000008F;
inline constexpr uint32_t kFltInvalidOperation = 0xC0000090;
inline constexpr uint32_t kFltOverflow = 0xC0000091;
inline constexpr uint32_t kFltStackCheck = 0xC0000092;
inline constexpr uint32_t kFltUnderflow = 0xC0000093;
inline constexpr uint32_t kIntDivideByZero = 0xC0000094;
inline constexpr uint32_t kIntOverflow = 0xC0000095;
inline constexpr uint32_t kPrivInstruction = 0xC0000096;
inline constexpr uint32_t kStackOverflow = 0xC00000FD;
inline constexpr uint32_t kCppException = 0xE06D7363;

// The name of an exception code, "" for a code outside the table. Safe in a signal handler.
std::string_view ExceptionName(uint32_t code);

// What the handler knows about a fatal signal.
struct SignalFacts {
  int signal = 0;
  int code = 0;                 // si_code
  uintptr_t fault_address = 0;  // si_addr
  uintptr_t stack_pointer = 0;  // of the faulting thread, 0 when unknown
  uintptr_t stack_low = 0;      // lowest address of the thread's stack, 0 when unknown
};

// The exception code for a fatal signal:
//   SIGSEGV  access violation, or stack overflow when the fault lies at the thread's stack
//            limit (its guard area) or right beside its stack pointer;
//   SIGBUS   misaligned access: datatype misalignment; otherwise in-page error (a mapped
//            file's page that cannot be read);
//   SIGILL   privileged instruction or register: priv instruction; otherwise illegal
//            instruction;
//   SIGFPE   after si_code: integer divide by zero and overflow, the floating-point
//            cases, subscript out of range as array bounds exceeded;
//   SIGABRT  abort() and an uncaught C++ exception: the C++-exception code.
// Safe in a signal handler.
uint32_t ExceptionCodeForSignal(const SignalFacts& facts);

}  // namespace vnt::diag
