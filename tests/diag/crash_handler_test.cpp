// Children that crash on purpose: the report each writes to standard error and to its
// crash file, and how each ends.

#include "diag/crash_handler.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/crash_report_text.h"
#include "tests/support/temp_dir.h"

namespace vnt::diag {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A sanitizer runtime takes these signals over unless told not to; with these options the
// program's own handler runs in the AddressSanitizer build as well.
const std::string kSanitizerOptions =
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
    "handle_abort=0:detect_leaks=0";

// The crash child is built beside the program, so its path comes from the same
// VANTREL_PROGRAM_DIR.
std::string ChildPath() {
  return std::string(VANTREL_PROGRAM_DIR) + "/diag_crash_child";
}

// What a crashed child left behind.
struct Crash {
  // Empty when the child did not end within RunChild's 30 s wait; the child is then killed.
  std::optional<test::ExitStatus> status;
  std::string out;
  std::string err;
  std::vector<fs::path> files;  // crash files in its directory
};

// Runs diag_crash_child with the given fault and thread, sends its output streams to files in dir,
// and gathers what it left. DISPLAY is removed by default, so no box is started; a test that wants
// the box passes its own DISPLAY and an empty unset list.
Crash RunChild(const test::TempDir& dir, const std::string& fault, const std::string& thread,
               std::vector<std::string> extra_args = {}, std::vector<std::string> env = {},
               std::vector<std::string> unset_env = {"DISPLAY"}) {
  std::vector<std::string> args = {ChildPath(), "--dir",    dir.str(), "--fault",
                                   fault,       "--thread", thread};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  // Every child gets the sanitizer options, so its own handler catches the signal even in the
  // AddressSanitizer build.
  env.push_back(kSanitizerOptions);
  const fs::path out = dir / "child.out";
  const fs::path err = dir / "child.err";
  test::ChildProcess child;
  Crash crash;
  EXPECT_TRUE(child.Start(args, {.env = env,
                                 .unset_env = unset_env,
                                 .out = test::ChildStream::File(out.string()),
                                 .err = test::ChildStream::File(err.string())}))
      << child.error();
  crash.status = child.Wait(30s);
  // A child still running is killed so the test cannot hang; the output it wrote so far is still
  // read.
  if (!crash.status) child.Stop(SIGKILL);
  crash.out = test::ReadFile(out);
  crash.err = test::ReadFile(err);
  // Only names starting with "crash-" are counted, which keeps child.out and child.err out of the
  // list.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("crash-")) crash.files.push_back(entry.path());
  }
  return crash;
}

// One fault, the thread it is raised on, and what the exit status and the report must show for it.
struct FaultCase {
  const char* fault;
  const char* thread;
  int signal;        // how the child ends
  const char* code;  // as the report writes it
  const char* name;
  bool address_in_function;  // the address lies in the faulting function itself
};

// Gives names such as null_on_worker; fault plus thread is different in every row of kFaultCases.
std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
  return std::string(info.param.fault) + "_on_" + info.param.thread;
}

class CrashReportTest : public testing::TestWithParam<FaultCase> {};

// Checks one report piece by piece: the fixed heading, the code line, the register block, the last
// check point and the closing support line. It then checks that the crash file holds the same text
// as standard error.
TEST_P(CrashReportTest, ReportsCodeAddressRegistersAndLastCheckPoint) {
  const FaultCase& c = GetParam();
  test::TempDir dir;
  const Crash crash = RunChild(dir, c.fault, c.thread);

  ASSERT_TRUE(crash.status.has_value()) << "the child did not end";
  EXPECT_EQ(crash.status->signal, c.signal) << crash.err;
  const std::string report = test::CrashReportIn(crash.err);
  ASSERT_FALSE(report.empty()) << crash.err;

  // Code, name and address.
  EXPECT_TRUE(
      report.starts_with("Compilation date: Sun Oct 16 15:54:26 2005\nProgram Error at "
                         "File: Unable to instal default handler.\r\nNo File/Line Info!\n"
                         " Line: 0\r\nUnhandled Exception\r\n"))
      << report;
  // The code line reads "<code> <name> at <address>:". Between returns the text after "Code: " up
  // to the first CRLF, or "" when either marker is absent.
  const std::string code_line = test::Between(report, "Code: ", "\r\n").value_or("");
  const std::string prefix = std::string(c.code) + " " + c.name + " at ";
  ASSERT_TRUE(code_line.starts_with(prefix)) << code_line;
  ASSERT_TRUE(code_line.ends_with(":")) << code_line;
  // With a prefix of length p and a line of length n, substr(p, n - p - 1) drops only the final
  // colon.
  const std::string address = code_line.substr(prefix.size(), code_line.size() - prefix.size() - 1);
  // Exactly 16 lower-case hex digits are required, which is a full 64-bit value.
  ASSERT_TRUE(test::IsLowerHex(address, 16)) << code_line;

  // Every general register, 16 digits each, and the address is the instruction pointer.
  const auto registers = test::CrashRegistersIn(report);
  ASSERT_TRUE(registers.has_value()) << report;
  const std::vector<std::string> names = {"Rax", "Rbx", "Rcx", "Rdx", "Rsi", "Rdi",
                                          "Rsp", "Rbp", "R8",  "R9",  "R10", "R11",
                                          "R12", "R13", "R14", "R15", "Rip", "EFlags"};
  // There are eighteen names in a fixed order. Index 16 is Rip, which must equal the address on
  // the code line.
  ASSERT_EQ(registers->size(), names.size()) << report;
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ((*registers)[i].first, names[i]);
  EXPECT_EQ((*registers)[16].second, address);
  // Checks the layout: Rip starts a tab-indented line and is followed by EFlags on that same line.
  EXPECT_NE(report.find("\n\tRip:" + address + " EFlags:"), std::string::npos)
      << "four registers a line, Rip and EFlags on the last";
  // The abort and exception rows are marked false, so their address is not compared with a
  // function.
  if (c.address_in_function) {
    const uint64_t function =
        std::stoull(test::Between(crash.out, "function ", "\n").value_or("0"), nullptr, 16);
    const uint64_t at = std::stoull(address, nullptr, 16);
    EXPECT_GE(at, function);
    // The faulting instruction must lie within 0x400 bytes of the printed function's start. For
    // overflow, the child prints Recurse, where the fault happens, not Overflow.
    EXPECT_LT(at, function + 0x400)
        << "address " << address << ", function " << std::hex << function;
  }

  // The check point recorded last, by the thread that crashed.
  const std::string check_point = test::Between(crash.out, "check point ", "\n").value_or("");
  ASSERT_NE(check_point.find(':'), std::string::npos) << crash.out;
  // The text is split at the first colon: the module comes before it, the line number after it.
  const std::string module = check_point.substr(0, check_point.find(':'));
  const std::string line = check_point.substr(check_point.find(':') + 1);
  EXPECT_TRUE(report.ends_with("\r\n\r\nLast Check Point: \r\n_____last_check_point:File:_" +
                               module + "__Line:_" + line +
                               "\r\n\n*** Please Contact Morvane tech support: "
                               "support@test.example ***"))
      << report;
  // The whole report must fit in 1024 bytes.
  EXPECT_LE(report.size(), 1024u);

  // The same report in a crash file of the child's, readable by its user only.
  ASSERT_EQ(crash.files.size(), 1u);
  EXPECT_TRUE(test::IsCrashFileName(crash.files[0].filename().string())) << crash.files[0];
  // The file holds the report followed by one newline.
  EXPECT_EQ(test::ReadFile(crash.files[0]), report + "\n");
  struct stat info {};
  ASSERT_EQ(stat(crash.files[0].c_str(), &info), 0);
  // Only the permission bits are compared; 0600 means read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(crash.err.find("Crash report saved to " + crash.files[0].string()), std::string::npos);
}

// Each fault runs on both threads, so the handler installed by InstallCrashHandlerForThread is
// checked as well as the main thread's. Overflow and the null write both end with SIGSEGV, but
// each must be reported with its own code and name.
const FaultCase kFaultCases[] = {
    {"null", "main", SIGSEGV, "c0000005", "Access Violation", true},
    {"null", "worker", SIGSEGV, "c0000005", "Access Violation", true},
    {"divide", "main", SIGFPE, "c0000094", "Int Divide By Zero", true},
    {"divide", "worker", SIGFPE, "c0000094", "Int Divide By Zero", true},
    {"abort", "main", SIGABRT, "e06d7363", "Unhandled Microsoft C++ Exception", false},
    {"abort", "worker", SIGABRT, "e06d7363", "Unhandled Microsoft C++ Exception", false},
    {"overflow", "main", SIGSEGV, "c00000fd", "Stack Overflow", true},
    {"overflow", "worker", SIGSEGV, "c00000fd", "Stack Overflow", true},
    {"exception", "main", SIGABRT, "e06d7363", "Unhandled Microsoft C++ Exception", false},
    {"exception", "worker", SIGABRT, "e06d7363", "Unhandled Microsoft C++ Exception", false},
};

INSTANTIATE_TEST_SUITE_P(Faults, CrashReportTest, testing::ValuesIn(kFaultCases), CaseName);

// A thrown std::runtime_error must appear with its type and message just before the register
// block, on either thread.
TEST(CrashReportExtrasTest, UncaughtExceptionNamesItsTypeAndMessage) {
  for (const char* thread : {"main", "worker"}) {
    test::TempDir dir;
    const Crash crash = RunChild(dir, "exception", thread);
    EXPECT_NE(
        test::CrashReportIn(crash.err).find("\r\nC++ exception: std::runtime_error: scanner table "
                                            "corrupt\r\nRegisters:\r\n"),
        std::string::npos)
        << thread << ": " << crash.err;
  }
}

// A plain std::abort shares its code and name with the exception rows, but it must not produce a
// C++ exception line.
TEST(CrashReportExtrasTest, PlainAbortNamesNoException) {
  test::TempDir dir;
  const Crash crash = RunChild(dir, "abort", "main");
  EXPECT_EQ(test::CrashReportIn(crash.err).find("C++ exception"), std::string::npos) << crash.err;
}

// The report directory does not exist. The report must still reach standard error, along with a
// line saying it could not be saved. No --thread is passed, so the child faults on main.
TEST(CrashReportExtrasTest, UnwritableDirectoryStillReportsOnStandardError) {
  test::TempDir dir;
  const fs::path missing = dir / "missing";
  test::ChildProcess child;
  const fs::path err = dir / "child.err";
  ASSERT_TRUE(child.Start({ChildPath(), "--dir", missing.string(), "--fault", "null"},
                          {.env = {kSanitizerOptions},
                           .unset_env = {"DISPLAY"},
                           .out = test::ChildStream::Null(),
                           .err = test::ChildStream::File(err.string())}));
  const auto status = child.Wait(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGSEGV);
  const std::string text = test::ReadFile(err);
  EXPECT_NE(test::CrashReportIn(text).find("Code: c0000005 Access Violation at "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("The crash report could not be saved in " + missing.string()),
            std::string::npos)
      << text;
}

// With a display, the box program is started with the report on a descriptor and the
// saved file's path; the crashed process does not wait for it.
TEST(CrashReportExtrasTest, BoxProgramGetsTheReportWhenADisplayIsSet) {
  test::TempDir dir;
  const fs::path box = dir / "box.sh";
  // The script copies the report from descriptor $2, which is the value after --report-fd, and
  // records its arguments. Writing report.tmp and then renaming it means report.txt appears only
  // once it is complete.
  test::WriteFile(box,
                  "#!/bin/sh\n"
                  "cat \"/dev/fd/$2\" > \"$BOX_OUT/report.tmp\"\n"
                  "echo \"$@\" > \"$BOX_OUT/args.txt\"\n"
                  "mv \"$BOX_OUT/report.tmp\" \"$BOX_OUT/report.txt\"\n");
  fs::permissions(box, fs::perms::owner_all);
  test::TempDir box_out;
  // DISPLAY is set and unset_env is empty, so the child keeps DISPLAY. The script never opens the
  // display, so no X server is needed.
  const Crash crash = RunChild(dir, "null", "worker", {"--box", box.string()},
                               {"DISPLAY=:99", "BOX_OUT=" + box_out.str()}, {});
  ASSERT_TRUE(crash.status.has_value());
  EXPECT_EQ(crash.status->signal, SIGSEGV);
  // The crashed process does not wait for the box, so the test polls every 20 ms, for up to 10 s,
  // for the renamed file.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(box_out / "report.txt") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(box_out / "report.txt")) << crash.err;
  // The box must receive exactly the report that went to standard error.
  EXPECT_EQ(test::ReadFile(box_out / "report.txt"), test::CrashReportIn(crash.err));
  ASSERT_EQ(crash.files.size(), 1u);
  const std::string args = test::ReadFile(box_out / "args.txt");
  // The descriptor number can differ between runs, so it is read from the arguments and only
  // checked to be all digits.
  const std::string fd = test::Between(args, "--report-fd ", " ").value_or("");
  EXPECT_TRUE(test::IsDigits(fd, fd.size())) << args;
  // The exact argument line: the descriptor, then --file with the saved crash file's path, then
  // the newline added by echo.
  EXPECT_EQ(args, "--report-fd " + fd + " --file " + crash.files[0].string() + "\n");
}

// RunChild removes DISPLAY by default, so the box script must not run even though --box is given.
TEST(CrashReportExtrasTest, NoBoxWithoutADisplay) {
  test::TempDir dir;
  const fs::path box = dir / "box.sh";
  const fs::path ran = dir / "box-ran";
  test::WriteFile(box, "#!/bin/sh\ntouch " + ran.string() + "\n");
  fs::permissions(box, fs::perms::owner_all);
  const Crash crash = RunChild(dir, "null", "main", {"--box", box.string()});
  ASSERT_TRUE(crash.status.has_value());
  EXPECT_EQ(crash.status->signal, SIGSEGV);
  // The short wait gives a box started late time to create the marker file.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(ran));
}

}  // namespace
}  // namespace vnt::diag
