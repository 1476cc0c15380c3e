/*
 * Turns the facts of a fatal signal into a fixed-size text report without using the heap.
 * RegistersFromContext copies the general registers out of the signal's ucontext, FormatRegisters
 * lays them out four to a line, and BuildCrashReport writes the header, the exception code and
 * name, an optional C++ exception, the register text and the check-point text into the caller's
 * buffer through FixedText. The register and check-point texts are first built in their own stack
 * buffers and then appended, so each is cut by its own buffer before the report limit applies.
 */
#include "diag/crash_report.h"

#include <ucontext.h>

#include "diag/exception_codes.h"
#include "diag/fixed_text.h"

namespace vnt::diag {
namespace {

// Same order as `order` in RegistersFromContext, so values[i] is printed under kRegisterNames[i].
constexpr const char* kRegisterNames[CrashRegisters::kCount] = {
    "Rax", "Rbx", "Rcx", "Rdx", "Rsi", "Rdi", "Rsp", "Rbp", "R8",
    "R9",  "R10", "R11", "R12", "R13", "R14", "R15", "Rip", "EFlags"};

}  // namespace

CrashRegisters RegistersFromContext(const void* signal_context) {
  CrashRegisters registers;
#if defined(__x86_64__)
  // A null context leaves present false, which makes FormatRegisters write its "not available"
  // line.
  if (signal_context == nullptr) return registers;
  const auto* context = static_cast<const ucontext_t*>(signal_context);
  const greg_t* g = context->uc_mcontext.gregs;
  // Maps report order to the ucontext gregs indices, which are laid out in a different order.
  const int order[CrashRegisters::kCount] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI,
                                             REG_RSP, REG_RBP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                             REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP, REG_EFL};
  for (int i = 0; i < CrashRegisters::kCount; ++i) {
    registers.values[i] = static_cast<uint64_t>(g[order[i]]);
  }
  registers.present = true;
#else
  (void)signal_context;
#endif
  return registers;
}

size_t FormatRegisters(const CrashRegisters& registers, char* out, size_t capacity) {
  FixedText text(out, capacity);
  if (!registers.present) {
    text.Append("\tRegisters are not available on this processor.\n");
    return text.size();
  }
  constexpr int kPerLine = 4;
  for (int i = 0; i < CrashRegisters::kCount; ++i) {
    const bool first = i % kPerLine == 0;
    // A line ends after every fourth register or after the last one: i = 3, 7, 11 and 15 end full
    // lines, and i = 17 ends a fifth line holding only Rip and EFlags.
    const bool last = i % kPerLine == kPerLine - 1 || i == CrashRegisters::kCount - 1;
    text.Append(first ? "\t" : " ");
    text.Append(kRegisterNames[i]);
    text.Append(':');
    text.AppendHex(registers.values[i], 16);
    if (last) text.Append('\n');
  }
  return text.size();
}

size_t BuildCrashReport(const CrashFacts& facts, char* out, size_t capacity) {
  // The buffer FixedText sees is capped at kCrashReportLimit + 1 bytes, which keeps the text to
  // the header's limit of kCrashReportLimit characters; a smaller capacity is used as it is.
  const size_t limit = capacity < kCrashReportLimit + 1 ? capacity : kCrashReportLimit + 1;
  FixedText text(out, limit);
  text.Append("Compilation date: ");
  text.Append(facts.build_stamp);
  text.Append("\nProgram Error at File: ");
  text.Append(facts.file_text);
  text.Append(" Line: ");
  text.AppendDecimal(facts.line);
  text.Append("\r\nUnhandled Exception\r\nCode: ");
  // Width 1 prints the code with no padding.
  text.AppendHex(facts.code, 1);
  text.Append(' ');
  // A code outside the table gets an empty name, leaving only the space before " at ".
  text.Append(ExceptionName(facts.code));
  text.Append(" at ");
  text.AppendHex(facts.address, 16);
  text.Append(":\r\n");
  // Both a null pointer and an empty string leave out the whole line.
  if (facts.cpp_exception != nullptr && facts.cpp_exception[0] != '\0') {
    text.Append("C++ exception: ");
    text.Append(facts.cpp_exception);
    text.Append("\r\n");
  }
  text.Append("Registers:\r\n");
  char registers[kCrashBufferSize];
  // A default CrashRegisters has present false, so missing registers still produce the "not
  // available" line.
  CrashRegisters none;
  FormatRegisters(facts.registers != nullptr ? *facts.registers : none, registers,
                  sizeof registers);
  text.Append(registers);
  text.Append("\r\n\r\nLast Check Point: ");
  char check_point[512];
  FormatCheckPoint(facts.check_point, check_point, sizeof check_point);
  text.Append(check_point);
  text.Append("\n*** Please Contact Morvane tech support: ");
  // A null support address is printed as nothing.
  text.Append(facts.support_address != nullptr ? facts.support_address : "");
  text.Append(" ***");
  return text.size();
}

}  // namespace vnt::diag
