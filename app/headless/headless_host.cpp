#include "app/headless/headless_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include "app/headless/headless_ui_port.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "db/connection_file.h"
#include "db/db_link.h"
#include "delivery/delivery_switches.h"
#include "delivery/keystroke_sink.h"
#include "delivery/log_sink.h"
#include "events/read_event.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "resources/message_catalogue.h"
#include "scanner/scl_binding.h"
#include "scanner/status_codes.h"

namespace vnt {
namespace {

using std::chrono::milliseconds;

void Sleep(int ms) {
  std::this_thread::sleep_for(milliseconds(ms));
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A test hook: VANTREL_FAKE_CLOCK="YYYY-MM-DDTHH:MM:SS[,STEP]" makes the program's clock
// start at that local time and advance STEP milliseconds at every reading (without STEP,
// with the real time). Tests of date-dependent file names use it instead of waiting for a
// minute to turn.
void InstallClockFromEnvironment() {
  const char* spec = std::getenv("VANTREL_FAKE_CLOCK");
  if (!spec || !*spec) return;
  std::tm tm{};
  int step = -1;
  int n = std::sscanf(spec, "%d-%d-%dT%d:%d:%d,%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                      &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &step);
  if (n < 6) {
    std::fprintf(stderr, "vantrel: ignoring VANTREL_FAKE_CLOCK '%s'\n", spec);
    return;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t start = std::mktime(&tm);
  const auto real_start = std::chrono::steady_clock::now();
  auto readings = std::make_shared<std::atomic<long long>>(0);
  SetClockSource([=] {
    long long ms = step >= 0 ? readings->fetch_add(1) * step
                             : std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - real_start)
                                   .count();
    return LocalTimeAt(start + static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
  });
}

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Takes a termination signal that is pending for the process, if one is. The signals are
// blocked in every thread, so one sent while a one-shot command runs waits to be taken here.
bool TakeTerminationSignal() {
  sigset_t set = TerminationSignals();
  timespec none{0, 0};
  return sigtimedwait(&set, nullptr, &none) > 0;
}

}  // namespace

void BlockTerminationSignals() {
  sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

HeadlessHost::HeadlessHost(HeadlessOptions options)
    : options_(std::move(options)), state_(SharedWorkerState()), session_(state_, Settings()) {}

HeadlessHost::~HeadlessHost() = default;

int HeadlessHost::Run() {
  HeadlessUiPort port(stdout, stderr, [this] {
    std::lock_guard lock(session_mutex_);
    session_.Connect();
  });
  SetUi(&port);
  int status = StartUp();
  if (status == kExitOk) {
    status = options_.action == HeadlessAction::kService ? RunService() : RunOneShot();
  }
  status = ShutDown(status);
  SetUi(nullptr);
  return status;
}

// The start-up sequence of the desktop program, less its windows, tray and hot keys.
int HeadlessHost::StartUp() {
  InstallClockFromEnvironment();
  Db().SetDbErrorMode("MsgBox");
  if (options_.settings_file.empty()) {
    Settings().ResolvePath();
  } else {
    Settings().SetPath(options_.settings_file, ProgramDirectory());
  }
  // The library's fatal exit ends start-up here; the host then ends with its own status.
  SetFatalExitHandler([] {});
  if (Scl().LoadAtStartup() != 1) return kExitLibrary;
  library_loaded_ = true;

  // The console is the open main dialog: every status line is shown.
  state_.dialog_open.store(1);
  Settings().WriteString(keys::kVersion, keys::kVersionValue);
  LoadConnectionFile();
  LoadReadEvents(Settings());
  LoadKeystrokeSettings(Settings());
  LoadLogSettings(Settings());
  LoadDeliverySwitches(Settings(), Switches());

  worker_ = std::make_unique<ScannerWorker>(state_, SclCaller(), ScannerWorker::Hooks{});
  SetProcessWorker(worker_.get());
  worker_->Start();

  if (!options_.port.empty()) Settings().WriteString(keys::kCom.name, options_.port);
  if (!options_.baud.empty()) Settings().WriteString(keys::kComBaudRate.name, options_.baud);
  session_.LoadSelection();
  return kExitOk;
}

void HeadlessHost::ShowDialogStart() {
  if (state_.auto_mode.load() == 1) Ui().StatusLog(Msg(4528, "Waiting for CTS Signal..."));
  std::array<char, 2048 + 1> version{};
  Scl().Call(&CommLibrary::sclGetDllVersion, version.data(), 2048);
  Ui().StatusLog("Comm. Lib Ver: " + std::string(version.data()) + "  " + Scl().FileName());
}

int HeadlessHost::RunService() {
  if (Settings().Read(keys::kAutoMode) == 1) {
    std::lock_guard lock(session_mutex_);
    if (session_.ConnectWithStoredSettings() == 0) session_.EnterAutoMode();
  }
  if (Settings().Read(keys::kAutoMode) == 1) {
    state_.auto_mode.store(1);
    session_.PulseAutoModeAtStartup();
  }
  ShowDialogStart();
  state_.startup_complete.store(1);
  WaitForEnd(true);
  return kExitOk;
}

int HeadlessHost::AwaitCommand(int32_t command) {
  // The worker takes a pulse only while it waits; it reaches its wait right after start
  // and after every command.
  if (!state_.wake.AwaitWaiters(1, milliseconds(10000))) return kResultNone;
  int32_t seen = state_.finished.load();
  state_.last_result.store(kResultNone);
  {
    std::lock_guard lock(session_mutex_);
    switch (command) {
      case kCmdRead:
        session_.ReadData();
        break;
      case kCmdClear:
        session_.ClearData();
        break;
      default:
        state_.Signal(command);
        break;
    }
  }
  // A signal ends the wait: a command held up by a read action that never ends, or by a
  // long download, must not keep the program from stopping. The command then counts as
  // failed, and the shutdown leaves a worker that does not answer behind.
  while (state_.AwaitFinished(seen, milliseconds(100)) == seen) {
    if (!worker_->Running()) return kResultNone;
    if (TakeTerminationSignal()) {
      std::fprintf(stderr, "vantrel: interrupted before the command finished\n");
      return kResultNone;
    }
  }
  return state_.last_result.load();
}

int HeadlessHost::SetTimeFromClock() {
  LocalTime now = Now();
  std::array<unsigned char, SCL_CLOCK_SIZE> clock = {
      static_cast<unsigned char>(now.second), static_cast<unsigned char>(now.minute),
      static_cast<unsigned char>(now.hour),   static_cast<unsigned char>(now.day),
      static_cast<unsigned char>(now.month),  static_cast<unsigned char>(now.year % 100)};
  Scl().Call(&CommLibrary::sclWakeUp);
  int32_t r = Scl().Call(&CommLibrary::sclSetTime, clock.data());
  if (r != 0) {
    Ui().MessageBox(Msg(4524, "Error. Set Time Command Failed!"), "Set Time ...",
                    kMbOk | kMbIconError | kMbSystemModal);
  } else {
    Ui().MessageBox(Msg(4525, "Scanner Time Set Successfully."), "Set Time.",
                    kMbOk | kMbIconInformation | kMbSystemModal);
  }
  return r;
}

int HeadlessHost::RunOneShot() {
  {
    std::lock_guard lock(session_mutex_);
    if (session_.Connect() != 0) return kExitConnect;
  }
  switch (options_.action) {
    case HeadlessAction::kRead:
      return AwaitCommand(kCmdRead) == 0 ? kExitOk : kExitRead;
    case HeadlessAction::kClear:
      return AwaitCommand(kCmdClear) == 0 ? kExitOk : kExitClear;
    case HeadlessAction::kGetTime:
      return AwaitCommand(kCmdGetTime) == 0 ? kExitOk : kExitClock;
    case HeadlessAction::kSetTime:
      return SetTimeFromClock() == 0 ? kExitOk : kExitClock;
    case HeadlessAction::kDefaults:
      return AwaitCommand(kCmdSetDefaults) == 0 ? kExitOk : kExitDefaults;
    case HeadlessAction::kAuto:
      state_.wake.AwaitWaiters(1, milliseconds(10000));
      {
        std::lock_guard lock(session_mutex_);
        session_.AutoReadMode();
      }
      WaitForEnd(false);
      return kExitOk;
    case HeadlessAction::kService:
      break;
  }
  return kExitOk;
}

void HeadlessHost::ConsoleCommand(const std::string& line) {
  std::string word = Trim(line);
  std::lock_guard lock(session_mutex_);
  if (word == "read") {
    session_.ReadData();
  } else if (word == "clear") {
    session_.ClearData();
  } else if (word == "auto") {
    session_.AutoReadMode();
  } else if (word == "manual") {
    session_.ManualReadMode();
  } else if (word == "connect") {
    session_.Connect();
  } else if (word == "disconnect") {
    session_.Disconnect();
  } else if (!word.empty()) {
    std::fprintf(stderr,
                 "vantrel: unknown console command '%s' (connect, disconnect, read, "
                 "clear, auto, manual, quit)\n",
                 word.c_str());
  }
}

void HeadlessHost::WaitForEnd(bool console) {
  sigset_t set = TerminationSignals();
  int sfd = signalfd(-1, &set, SFD_CLOEXEC);
  bool stdin_open = console;
  std::string pending;
  for (;;) {
    pollfd fds[2] = {{sfd, POLLIN, 0}, {stdin_open ? 0 : -1, POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) break;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[512];
      ssize_t n = read(0, buffer, sizeof buffer);
      if (n <= 0) {
        stdin_open = false;  // end of input: keep running until a signal
        continue;
      }
      pending.append(buffer, static_cast<size_t>(n));
      size_t nl;
      bool quit = false;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        std::string word = Trim(line);
        if (word == "quit" || word == "exit") {
          quit = true;
          break;
        }
        ConsoleCommand(line);
      }
      if (quit) break;
    }
  }
  if (sfd >= 0) close(sfd);
}

// The exit command and the main window's destruction: the worker is asked to end (it
// powers the scanner down and closes the port), then the libraries are let go.
int HeadlessHost::ShutDown(int status) {
  state_.long_operation_abort.store(1);
  if (worker_) {
    Sleep(100);
    state_.RequestExit();
    state_.wake.Pulse();
    bool ended = worker_->Join(milliseconds(300));
    Sleep(50);
    if (!ended) {
      // The worker is inside a long step (a download or a sink); the process ends around
      // it, as the desktop program ends a worker that does not answer.
      std::fprintf(stderr, "vantrel: the scanner worker did not end; leaving it behind\n");
      worker_->Abandon();
      std::fflush(nullptr);
      _exit(status);
    }
    SetProcessWorker(nullptr);
  }
  if (library_loaded_) Scl().Call(&CommLibrary::sclSetDebugMode, 0);
  if (Db().HasConnectionHandle()) {
    Db().SetDbErrorMode("NONE");
    Db().CloseConnection();
  }
  Scl().Unload();
  std::fflush(nullptr);
  return status;
}

int HeadlessMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = ParseHeadlessOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "vantrel: %s\nTry 'vantrel --help' for more information.\n",
                 error.c_str());
    return kExitUsage;
  }
  if (options->help) {
    std::fputs(HeadlessUsage().c_str(), stdout);
    return kExitOk;
  }
  if (options->version) {
    std::printf("vantrel %s\n", std::string(keys::kVersionValue).c_str());
    return kExitOk;
  }
  if (!options->headless) {
    std::fprintf(stderr,
                 "vantrel: this build has no window front end yet; run 'vantrel --headless' "
                 "(see --help)\n");
    return kExitUsage;
  }
  BlockTerminationSignals();
  HeadlessHost host(*options);
  return host.Run();
}

}  // namespace vnt
