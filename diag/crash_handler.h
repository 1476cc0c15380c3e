#pragma once

#include <string>
#include <string_view>

namespace vnt::diag {

// The program that shows a crash report in a window, in the program directory.
inline constexpr const char* kCrashBoxProgram = "vantrel-crashbox";

struct CrashHandlerOptions {
  // Named in the report's last line.
  std::string support_address;
  // Where crash files go; may be left empty and set later (SetCrashReportDirectory).
  std::string report_directory;
  // Whether a report is also shown in a window, by a fresh process, when DISPLAY is set.
  bool show_box = false;
  // That program; empty: kCrashBoxProgram in the program directory.
  std::string box_program;
};

// Installs the crash handler for the process: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// (and std::terminate, so that an uncaught C++ exception is reported as one) run it on an
// alternate signal stack; the calling thread gets its alternate stack here. Call it first
// thing on the user-interface thread; calling it again replaces the options. Returns false
// when a signal could not be taken over.
//
// A report is built without allocating or locking (the heap may be what broke), written to
// standard error and to `crash-<UTC time>-<pid>.txt`, mode 0600, in the report directory;
// then, with show_box and a display, the box program is started with the report
// ("--report-fd N --file PATH": the report on descriptor N, and where it was saved); then
// the process ends with the signal's default action (a core file where the system keeps
// them). Nothing else runs on the way: no sink, no scanner command, no exit-time code.
bool InstallCrashHandler(const CrashHandlerOptions& options);

// Gives the calling thread its alternate signal stack, so that a stack overflow on it is
// reported too; the stack is released when the thread ends. Call it as a long-lived thread
// starts. Returns false when the stack could not be set up (the handler still runs for
// every other fault of that thread).
bool InstallCrashHandlerForThread();

// Where later crash files go (the settings directory, once it is known).
void SetCrashReportDirectory(std::string_view directory);

// The name of a crash file for a time (seconds since the epoch, as UTC) and a process:
// "crash-20240131T235959Z-4242.txt". Safe in a signal handler; returns the length.
size_t CrashFileName(long long epoch_seconds, long pid, char* out, size_t capacity);

}  // namespace vnt::diag
