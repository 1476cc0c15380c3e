/*
 * Checks the crash report text that BuildCrashReport writes from a CrashFacts record into a fixed
 * buffer. It covers the full layout, the empty check-point block, cutting at kCrashReportLimit or
 * at the buffer size, and the text for missing registers. It also checks the crash file name built
 * from UTC seconds and a process id.
 */
#include "diag/crash_report.h"

#include <gtest/gtest.h>

#include <string>

#include "diag/crash_handler.h"
#include "diag/exception_codes.h"

namespace vnt::diag {
namespace {

// Fills each register with one repeated hex digit so every slot can be told apart in the text. i %
// 15 + 1 runs 1..15 and then wraps: index 0 gives 1111…, index 14 gives ffff…, index 15 (R15)
// wraps back to 1111…, and index 17 (EFlags) gives 3333….
CrashRegisters CountingRegisters() {
  CrashRegisters registers;
  registers.present = true;
  for (int i = 0; i < CrashRegisters::kCount; ++i)
    registers.values[i] = 0x1111111111111111ULL * (i % 15 + 1);
  // Index 16 is printed as Rip. It is set to the same value as the fault address below, so both
  // lines show it.
  registers.values[16] = 0x00007f00deadbeefULL;
  return registers;
}

TEST(CrashReportTest, WholeReport) {
  const CrashRegisters registers = CountingRegisters();
  static constexpr CheckPointSite site{"host_core.cpp", 57};
  CrashFacts facts;
  facts.code = kAccessViolation;
  facts.address = 0x00007f00deadbeefULL;
  facts.registers = &registers;
  facts.check_point = &site;
  facts.support_address = "support@vantrel.example";
  char out[kCrashBufferSize];
  const size_t size = BuildCrashReport(facts, out, sizeof out);
  // Register lines end in \n while the other lines end in \r\n, so the expected text must keep
  // each ending exactly as it is.
  EXPECT_EQ(
      std::string(out, size),
      "Compilation date: Sun Oct 16 15:54:26 2005\n"
      "Program Error at File: Unable to instal default handler.\r\nNo File/Line Info!\n"
      " Line: 0\r\n"
      "Unhandled Exception\r\n"
      "Code: c0000005 Access Violation at 00007f00deadbeef:\r\n"
      "Registers:\r\n"
      "\tRax:1111111111111111 Rbx:2222222222222222 Rcx:3333333333333333 Rdx:4444444444444444\n"
      "\tRsi:5555555555555555 Rdi:6666666666666666 Rsp:7777777777777777 Rbp:8888888888888888\n"
      "\tR8:9999999999999999 R9:aaaaaaaaaaaaaaaa R10:bbbbbbbbbbbbbbbb R11:cccccccccccccccc\n"
      "\tR12:dddddddddddddddd R13:eeeeeeeeeeeeeeee R14:ffffffffffffffff R15:1111111111111111\n"
      "\tRip:00007f00deadbeef EFlags:3333333333333333\n"
      "\r\n\r\n"
      "Last Check Point: \r\n_____last_check_point:File:_host_core.cpp__Line:_57\r\n"
      "\n*** Please Contact Morvane tech support: support@vantrel.example ***");
}

TEST(CrashReportTest, BeforeAnyCheckPointTheCheckPointIsEmpty) {
  const CrashRegisters registers = CountingRegisters();
  CrashFacts facts;
  facts.code = kStackOverflow;
  facts.registers = &registers;
  char out[kCrashBufferSize];
  const std::string report(out, BuildCrashReport(facts, out, sizeof out));
  // The address is never set here, so it is zero, and it is still printed as sixteen hex digits.
  EXPECT_NE(report.find("Code: c00000fd Stack Overflow at 0000000000000000:\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("\r\n\r\nLast Check Point: \n*** Please"), std::string::npos) << report;
}

TEST(CrashReportTest, CutAtTheLimit) {
  const CrashRegisters registers = CountingRegisters();
  // A 2000-character support address pushes the report past kCrashReportLimit, so the cut falls
  // inside that address and its last ten characters are all x.
  const std::string long_address(2000, 'x');
  CrashFacts facts;
  facts.code = kCppException;
  facts.registers = &registers;
  facts.support_address = long_address.c_str();
  char out[kCrashBufferSize];
  const size_t size = BuildCrashReport(facts, out, sizeof out);
  EXPECT_EQ(size, kCrashReportLimit);
  EXPECT_EQ(out[size], '\0');
  EXPECT_EQ(std::string(out, size).substr(size - 10), std::string(10, 'x'));
  // A small buffer cuts earlier, and stays terminated.
  char small[64];
  // With a 64-byte buffer the report keeps 63 characters and puts the terminating NUL in the last
  // byte.
  EXPECT_EQ(BuildCrashReport(facts, small, sizeof small), 63u);
  EXPECT_EQ(small[63], '\0');
}

TEST(CrashReportTest, MissingRegistersAreSaidSo) {
  CrashRegisters none;
  char out[256];
  FormatRegisters(none, out, sizeof out);
  EXPECT_STREQ(out, "\tRegisters are not available on this processor.\n");
}

TEST(CrashFileNameTest, UtcTimeAndProcess) {
  struct Row {
    long long seconds;
    long pid;
    const char* name;
  };
  // The rows cover the epoch, one second before it, a century leap day, the last second of a leap
  // day, a second count above the signed 32-bit range and the largest 32-bit pid.
  const Row rows[] = {
      {0, 1, "crash-19700101T000000Z-1.txt"},
      {951782400, 77, "crash-20000229T000000Z-77.txt"},  // a leap day of a century
      {1709251199, 4242, "crash-20240229T235959Z-4242.txt"},
      {4102444800, 2147483647, "crash-21000101T000000Z-2147483647.txt"},
      {-1, 5, "crash-19691231T235959Z-5.txt"},
  };
  for (const Row& row : rows) {
    char out[96];
    const size_t size = CrashFileName(row.seconds, row.pid, out, sizeof out);
    EXPECT_EQ(std::string(out, size), row.name) << row.seconds;
  }
}

}  // namespace
}  // namespace vnt::diag
