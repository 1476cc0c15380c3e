#pragma once

#include <cstddef>
#include <cstdint>

#include "diag/check_point.h"

namespace vnt::diag {

// The stamp the crash reports carry as their compilation date.
inline constexpr const char* kCrashBuildStamp = "Sun Oct 16 15:54:26 2005";
// The "file" a report names when the unhandled-signal handler itself reports.
inline constexpr const char* kCrashHandlerFileText =
    "Unable to instal default handler.\r\nNo File/Line Info!\n";
// The longest report; the rest is cut.
inline constexpr size_t kCrashReportLimit = 1024;
// The buffers the handler builds the report and the registers text in.
inline constexpr size_t kCrashBufferSize = 4096;

// The general registers of the faulting thread, in report order: Rax Rbx Rcx Rdx, Rsi Rdi
// Rsp Rbp, R8 to R11, R12 to R15, then Rip and EFlags.
struct CrashRegisters {
  static constexpr int kCount = 18;
  bool present = false;
  uint64_t values[kCount] = {};
};

// The registers saved in a signal's context (a ucontext_t); none on processors other
// than x86-64. Safe in a signal handler.
CrashRegisters RegistersFromContext(const void* signal_context);

// The registers text: one line per four registers, each line starting with a tab, every
// value as 16 lower-case hex digits ("\tRax:0000000000000000 Rbx:... Rdx:...\n"); a line
// saying they are missing when they are. Returns the length. Safe in a signal handler.
size_t FormatRegisters(const CrashRegisters& registers, char* out, size_t capacity);

// Everything a report says.
struct CrashFacts {
  const char* build_stamp = kCrashBuildStamp;
  const char* file_text = kCrashHandlerFileText;
  int line = 0;
  uint32_t code = 0;
  uint64_t address = 0;  // where it happened: the instruction pointer
  const CrashRegisters* registers = nullptr;
  const CheckPointSite* check_point = nullptr;  // nullptr: none recorded yet
  const char* support_address = "";
  // The uncaught C++ exception that ended the program ("type: what"), or "".
  const char* cpp_exception = "";
};

// The report text, at most kCrashReportLimit characters (cut there), NUL-terminated in
// `out`; returns its length. Safe in a signal handler.
//   Compilation date: <stamp>\n
//   Program Error at File: <file text> Line: <line>\r\n
//   Unhandled Exception\r\n
//   Code: <code, lower-case hex> <name> at <address, 16 hex digits>:\r\n
//   [C++ exception: <type>: <what>\r\n]
//   Registers:\r\n<registers>\r\n\r\n
//   Last Check Point: <check-point text>\n
//   *** Please Contact Morvane tech support: <address> ***
size_t BuildCrashReport(const CrashFacts& facts, char* out, size_t capacity);

}  // namespace vnt::diag
