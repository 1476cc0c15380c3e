#include "diag/crash_handler.h"

#include <cxxabi.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "diag/check_point.h"
#include "diag/crash_report.h"
#include "diag/exception_codes.h"
#include "diag/fixed_text.h"
#include "platform/dynlib.h"

extern char** environ;

namespace vnt::diag {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// An alternate stack smaller than this (one someone else set up) is replaced by ours.
constexpr size_t kMinimumAltStack = 32 * 1024;
constexpr size_t kAltStackSize = 128 * 1024;
// A report that cannot be finished within this time (standard error blocked, a hung file
// system) ends the process anyway.
constexpr unsigned kReportSeconds = 10;

// What the handler reads. A signal handler is a C callback with no other way in, so this is
// process-wide. Texts are published whole through atomic pointers and kept for the whole
// run: the handler may be reading an old one while a new one is set.
struct HandlerState {
  std::atomic<const char*> support_address{""};
  std::atomic<const char*> report_directory{nullptr};
  std::atomic<const char*> box_program{nullptr};
  std::atomic<bool> show_box{false};
  // The thread that is writing the report (its kernel thread id), 0 while none is.
  std::atomic<long> reporting_thread{0};
  posix_spawnattr_t box_attributes;
  std::atomic<bool> box_attributes_ready{false};
  // The uncaught C++ exception that is ending the program, described by the terminate
  // handler before it aborts.
  char cpp_exception[256] = {};
  std::atomic<bool> cpp_exception_set{false};
  // Every text published above; only KeepText touches it.
  std::mutex kept_mutex;
  std::vector<std::unique_ptr<char[]>> kept;
};

HandlerState& State() {
  static HandlerState* state = new HandlerState;  // never destroyed: a crash may come late
  return *state;
}

// A copy of `text` that lives as long as the process (the same copy for the same text).
const char* KeepText(std::string_view text) {
  HandlerState& state = State();
  std::lock_guard lock(state.kept_mutex);
  for (const auto& kept : state.kept) {
    if (text == kept.get()) return kept.get();
  }
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  state.kept.push_back(std::move(copy));
  return state.kept.back().get();
}

// Where the calling thread's stack ends; read by the handler, so it must be reachable
// without the dynamic TLS allocator.
struct ThreadStack {
  uintptr_t low = 0;
};
thread_local ThreadStack thread_stack __attribute__((tls_model("initial-exec")));

// The calling thread's alternate signal stack, with a guard page below it; released when
// the thread ends.
class AltStack {
 public:
  ~AltStack() {
    if (base_ == nullptr) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(base_) + page_) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(base_, page_ + kAltStackSize);
  }

  bool Ensure() {
    if (base_ != nullptr) return true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= kMinimumAltStack) {
      return true;  // one set up by someone else (a sanitizer runtime) will do
    }
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* base = mmap(nullptr, page_ + kAltStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return false;
    mprotect(base, page_, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(base) + page_;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(base, page_ + kAltStackSize);
      return false;
    }
    base_ = base;
    return true;
  }

 private:
  void* base_ = nullptr;
  size_t page_ = 0;
};

thread_local AltStack alt_stack;

void RecordThreadStack() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* address = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
    thread_stack.low = reinterpret_cast<uintptr_t>(address);
  }
  pthread_attr_destroy(&attributes);
}

void PrepareBoxAttributes() {
  HandlerState& state = State();
  if (state.box_attributes_ready.load()) return;
  posix_spawnattr_t& attributes = state.box_attributes;
  if (posix_spawnattr_init(&attributes) != 0) return;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : kCrashSignals) sigaddset(&defaults, signal);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGALRM}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Its own session: the box stays up when the terminal or the process group of the
  // crashed program is signalled.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  state.box_attributes_ready.store(true);
}

// --- The handler and what it calls: async-signal-safe only. ---

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const char* text) {
  return WriteAll(fd, text, std::strlen(text));
}

bool HasDisplay() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "DISPLAY=", 8) == 0) return (*entry)[8] != '\0';
  }
  return false;
}

// Writes the report to a new file in the report directory; its path goes to `path`.
bool WriteCrashFile(const char* report, size_t size, char* path, size_t capacity) {
  const char* directory = State().report_directory.load();
  if (directory == nullptr || directory[0] == '\0') return false;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char name[96];
  CrashFileName(now.tv_sec, static_cast<long>(getpid()), name, sizeof name);
  FixedText text(path, capacity);
  text.Append(directory);
  if (text.view().back() != '/') text.Append('/');
  text.Append(name);
  if (text.truncated()) return false;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, report, size) && WriteAll(fd, "\n");
  return close(fd) == 0 && written;
}

// Starts the box program with the report on a pipe; it is not waited for.
void ShowBox(const char* report, size_t size, const char* saved_path) {
  HandlerState& state = State();
  const char* program = state.box_program.load();
  if (program == nullptr || !state.box_attributes_ready.load()) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The report is far smaller than a pipe's buffer, so this never blocks.
  WriteAll(fds[1], report, size);
  close(fds[1]);
  fcntl(fds[0], F_SETFD, 0);  // the one descriptor the box inherits on purpose
  char fd_text[24];
  FixedText(fd_text, sizeof fd_text).AppendDecimal(fds[0]);
  char option_fd[] = "--report-fd";
  char option_file[] = "--file";
  char* argv[] = {const_cast<char*>(program), option_fd, fd_text, nullptr, nullptr, nullptr};
  if (saved_path != nullptr) {
    argv[3] = option_file;
    argv[4] = const_cast<char*>(saved_path);
  }
  pid_t pid = 0;
  posix_spawn(&pid, program, nullptr, &state.box_attributes, argv, environ);
  close(fds[0]);
}

// Ends the report: the signal's default action is taken as soon as the handler returns.
void EndWithDefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  // Blocked while the handler runs: it stays pending and ends the process on return,
  // before the faulting instruction could run again.
  raise(signal);
}

void StartWatchdog() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm(kReportSeconds);
}

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
  HandlerState& state = State();
  const long self = syscall(SYS_gettid);
  long expected = 0;
  if (!state.reporting_thread.compare_exchange_strong(expected, self)) {
    if (expected == self) {
      // A fault while reporting: end without a report.
      EndWithDefaultAction(signal);
      return;
    }
    // Another thread is reporting and will end the process.
    for (;;) pause();
  }
  StartWatchdog();

  const CrashRegisters registers = RegistersFromContext(context);
  SignalFacts signal_facts;
  signal_facts.signal = signal;
  signal_facts.code = info != nullptr ? info->si_code : 0;
  signal_facts.fault_address = info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  signal_facts.stack_pointer = registers.present ? registers.values[6] : 0;
  signal_facts.stack_low = thread_stack.low;

  CrashFacts facts;
  facts.code = ExceptionCodeForSignal(signal_facts);
  facts.address = registers.present ? registers.values[16] : signal_facts.fault_address;
  facts.registers = &registers;
  facts.check_point = LastCheckPoint();
  facts.support_address = state.support_address.load();
  if (signal == SIGABRT && state.cpp_exception_set.load()) {
    facts.cpp_exception = state.cpp_exception;
  }
  char report[kCrashBufferSize];
  const size_t size = BuildCrashReport(facts, report, sizeof report);

  WriteAll(STDERR_FILENO, "\n");
  WriteAll(STDERR_FILENO, report, size);
  WriteAll(STDERR_FILENO, "\n");
  char path[PATH_MAX];
  const bool saved = WriteCrashFile(report, size, path, sizeof path);
  if (saved) {
    WriteAll(STDERR_FILENO, "Crash report saved to ");
    WriteAll(STDERR_FILENO, path);
    WriteAll(STDERR_FILENO, "\n");
  } else if (const char* directory = state.report_directory.load(); directory != nullptr) {
    WriteAll(STDERR_FILENO, "The crash report could not be saved in ");
    WriteAll(STDERR_FILENO, directory);
    WriteAll(STDERR_FILENO, "\n");
  }
  if (state.show_box.load() && HasDisplay()) ShowBox(report, size, saved ? path : nullptr);
  EndWithDefaultAction(signal);
}

// --- std::terminate: an uncaught C++ exception, described before the abort. ---

void DescribeCurrentException(FixedText& text) {
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  const std::type_info* type = abi::__cxa_current_exception_type();
  const char* mangled = type != nullptr ? type->name() : "unknown type";
  int status = -1;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  text.Append(status == 0 && readable != nullptr ? readable : mangled);
  std::free(readable);
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    text.Append(": ");
    text.Append(error.what());
  } catch (...) {
  }
}

[[noreturn]] void OnTerminate() {
  HandlerState& state = State();
  if (!state.cpp_exception_set.load()) {
    // Kept short so that the check point at the end of the report is never cut off.
    constexpr size_t kDescription = 160;
    static_assert(kDescription < sizeof(HandlerState::cpp_exception));
    FixedText text(state.cpp_exception, kDescription);
    DescribeCurrentException(text);
    if (text.size() > 0) state.cpp_exception_set.store(true);
  }
  std::abort();
}

}  // namespace

size_t CrashFileName(long long epoch_seconds, long pid, char* out, size_t capacity) {
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  long long days = epoch_seconds / 86400;
  long long seconds = epoch_seconds % 86400;
  if (seconds < 0) {
    seconds += 86400;
    days -= 1;
  }
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long day_of_era = days - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long mp = (5 * day_of_year + 2) / 153;
  const long long day = day_of_year - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

  FixedText text(out, capacity);
  auto two = [&text](long long value) {
    if (value < 10) text.Append('0');
    text.AppendDecimal(value);
  };
  text.Append("crash-");
  text.AppendDecimal(year);
  two(month);
  two(day);
  text.Append('T');
  two(seconds / 3600);
  two(seconds / 60 % 60);
  two(seconds % 60);
  text.Append("Z-");
  text.AppendDecimal(pid);
  text.Append(".txt");
  return text.size();
}

bool InstallCrashHandler(const CrashHandlerOptions& options) {
  HandlerState& state = State();
  state.support_address.store(KeepText(options.support_address));
  if (!options.report_directory.empty()) SetCrashReportDirectory(options.report_directory);
  state.box_program.store(KeepText(
      options.box_program.empty() ? ProgramDirectory() + kCrashBoxProgram : options.box_program));
  state.show_box.store(options.show_box);
  PrepareBoxAttributes();
  std::set_terminate(OnTerminate);

  bool installed = true;
  struct sigaction action {};
  action.sa_sigaction = OnCrashSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kCrashSignals) {
    if (sigaction(signal, &action, nullptr) != 0) installed = false;
  }
  return InstallCrashHandlerForThread() && installed;
}

bool InstallCrashHandlerForThread() {
  RecordThreadStack();
  return alt_stack.Ensure();
}

void SetCrashReportDirectory(std::string_view directory) {
  State().report_directory.store(KeepText(directory));
}

}  // namespace vnt::diag
