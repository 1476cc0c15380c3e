// A program that crashes on purpose, for the crash handler's tests:
//   diag_crash_child --dir DIR --fault null|divide|abort|overflow|exception
//                    --thread main|worker [--box PROGRAM]
// It installs the handler (crash files in DIR; the box program only with --box), records a
// check point on the main thread, then on the chosen thread records another and prints
//   check point <module>:<line>
//   function <lowest address of the faulting function, hex>
// before the fault.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "diag/check_point.h"
#include "diag/crash_handler.h"

namespace {

// The faults are written so that neither the optimiser nor a sanitizer turns them into
// something else: the processor must raise them.
#define VNT_RAW_FAULT __attribute__((noinline, no_sanitize("address", "undefined")))

int* volatile null_target = nullptr;
volatile int divisor = 0;
volatile int dividend = 7;
volatile int sink = 0;

VNT_RAW_FAULT void NullWrite() {
  *null_target = 42;
}

VNT_RAW_FAULT void DivideByZero() {
  sink = dividend / divisor;
}

VNT_RAW_FAULT int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == INT_MAX) return 0;
  return Recurse(depth + 1) + frame[0];
}

void Abort() {
  std::abort();
}

void Throw() {
  throw std::runtime_error("scanner table corrupt");
}

using Fault = void (*)();

void Overflow() {
  sink = Recurse(0);
}

struct FaultEntry {
  const char* name;
  Fault run;
  const void* function;  // where the fault is raised
};

const FaultEntry kFaults[] = {
    {"null", NullWrite, reinterpret_cast<const void*>(&NullWrite)},
    {"divide", DivideByZero, reinterpret_cast<const void*>(&DivideByZero)},
    {"abort", Abort, reinterpret_cast<const void*>(&Abort)},
    {"overflow", Overflow, reinterpret_cast<const void*>(&Recurse)},
    {"exception", Throw, reinterpret_cast<const void*>(&Throw)},
};

void CrashHere(const FaultEntry& fault) {
  VNT_CHECK_POINT();
  const vnt::diag::CheckPointSite* site = vnt::diag::LastCheckPoint();
  std::printf("check point %s:%d\nfunction %p\n", site->module, site->line, fault.function);
  std::fflush(stdout);
  fault.run();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::string fault_name;
  std::string thread = "main";
  std::string box;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dir") dir = argv[i + 1];
    if (option == "--fault") fault_name = argv[i + 1];
    if (option == "--thread") thread = argv[i + 1];
    if (option == "--box") box = argv[i + 1];
  }
  const FaultEntry* fault = nullptr;
  for (const FaultEntry& entry : kFaults) {
    if (fault_name == entry.name) fault = &entry;
  }
  if (fault == nullptr) {
    std::fprintf(stderr, "unknown fault '%s'\n", fault_name.c_str());
    return 2;
  }
  vnt::diag::CrashHandlerOptions options;
  options.support_address = "support@test.example";
  options.report_directory = dir;
  options.show_box = !box.empty();
  options.box_program = box;
  if (!vnt::diag::InstallCrashHandler(options)) {
    std::fprintf(stderr, "crash handler not installed\n");
    return 3;
  }
  VNT_CHECK_POINT();
  if (thread == "worker") {
    std::thread worker([fault] {
      vnt::diag::InstallCrashHandlerForThread();
      CrashHere(*fault);
    });
    worker.join();
  } else {
    CrashHere(*fault);
  }
  return 0;  // not reached
}
