#include "app/headless/headless_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/headless/headless_search_view.h"
#include "core/settings_keys.h"
#include "events/script/platform_host.h"
#include "events/script/run_script_file.h"
#include "events/script_event.h"
#include "diag/check_point.h"
#include "diag/crash_handler.h"
#include "diag/trace.h"
#include "platform/clock.h"
#include "resources/ascii_text.h"
#include "resources/message_catalogue.h"
#include "platform/dynlib.h"
#include "scanner/parameter_list.h"
#include "scanner/parameter_tag.h"
#include "scanner/status_codes.h"

namespace vnt {
namespace {

using std::chrono::milliseconds;

std::string Word(const std::string& line) {
  return std::string(TrimAscii(line, kBlanksAndLineEnds));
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
    : options_(std::move(options)), context_(core_.context()), state_(context_.worker) {}

HeadlessHost::~HeadlessHost() = default;

int HeadlessHost::Run() {
  HeadlessUiPort port(stdout, stderr, [this] {
    std::lock_guard lock(core_.session_mutex());
    core_.session().Connect();
  });
  core_.SetUi(&port);
  port_ = &port;
  // Lives until the worker has ended: a search shows itself through it.
  HeadlessSearchView search_view(context_, [this](const std::string& found) {
    std::lock_guard lock(core_.session_mutex());
    core_.session().port_text = found;
  });
  core_.search().SetView(&search_view);
  // A file that cannot be opened or written ends the process with its message and status;
  // a failed library load has said everything in its boxes, and start-up returns its own
  // status.
  context_.fatal_exit.Install([](const FatalError& error) {
    if (!error.message.empty()) FatalExit::EndProcess(error);
  });
  int status = StartUp();
  if (status == kExitOk) {
    status = options_.action == HeadlessAction::kService ? RunService() : RunOneShot();
  }
  status = ShutDown(status);
  core_.search().SetView(nullptr);
  core_.SetUi(nullptr);
  port_ = nullptr;
  return status;
}

// The start-up sequence of the desktop program, less its windows, tray and hot keys.
int HeadlessHost::StartUp() {
  VNT_CHECK_POINT();
  diag::Trace("App Loading: Form Load");
  // The property editor's library belongs to the desktop program; the line keeps the
  // viewer's start-up sequence the same for both front ends.
  diag::Trace("Loading inspector.dll");
  if (!core_.LoadSettingsAndLibrary(options_.settings_file)) return kExitLibrary;
  // The console is the open main dialog: every status line is shown.
  state_.dialog_open.store(1);
  if (!core_.LoadDeliverySettings()) return kExitFileOpen;
  core_.StartWorker();
  VNT_CHECK_POINT();

  SettingsStore& settings = context_.settings;
  if (!options_.port.empty()) settings.WriteString(keys::kCom.name, options_.port);
  if (!options_.baud.empty()) settings.WriteString(keys::kComBaudRate.name, options_.baud);
  core_.session().LoadSelection();
  return kExitOk;
}

void HeadlessHost::ShowDialogStart() {
  UiPort& ui = context_.Ui();
  if (state_.auto_mode.load() == 1) ui.StatusLog(Msg(4528, "Waiting for CTS Signal..."));
  std::array<char, 2048 + 1> version{};
  core_.scl().Call(&CommLibrary::sclGetDllVersion, version.data(), 2048);
  ui.StatusLog("Comm. Lib Ver: " + std::string(version.data()) + "  " + core_.scl().FileName());
}

int HeadlessHost::RunService() {
  VNT_CHECK_POINT();
  if (context_.settings.Read(keys::kAutoMode) == 1) {
    std::lock_guard lock(core_.session_mutex());
    if (core_.session().ConnectWithStoredSettings() == 0) core_.session().EnterAutoMode();
  }
  if (context_.settings.Read(keys::kAutoMode) == 1) {
    state_.auto_mode.store(1);
    core_.session().PulseAutoModeAtStartup();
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
    std::lock_guard lock(core_.session_mutex());
    switch (command) {
      case kCmdRead:
        core_.session().ReadData();
        break;
      case kCmdClear:
        core_.session().ClearData();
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
    if (!core_.worker()->Running()) return kResultNone;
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
  core_.scl().Call(&CommLibrary::sclWakeUp);
  int32_t r = core_.scl().Call(&CommLibrary::sclSetTime, clock.data());
  if (r != 0) {
    context_.Ui().MessageBox(Msg(4524, "Error. Set Time Command Failed!"), "Set Time ...",
                    kMbOk | kMbIconError | kMbSystemModal);
  } else {
    context_.Ui().MessageBox(Msg(4525, "Scanner Time Set Successfully."), "Set Time.",
                    kMbOk | kMbIconInformation | kMbSystemModal);
  }
  return r;
}

int HeadlessHost::ParamCommand() {
  VNT_CHECK_POINT();
  const int number = options_.param_number;
  std::optional<uint8_t> byte;
  if (options_.action == HeadlessAction::kSetParam) {
    // A number, or a label of the parameter's list in the parameter file.
    byte = ParseParameterByte(options_.param_value);
    std::string labels;
    if (!byte) {
      ParameterList list = ReadParameterList(ProgramDirectory() + std::string(kParameterFileName));
      for (const ParameterRow& row : list.rows) {
        if (row.number != number) continue;
        const std::string tag = row.tag.empty() ? std::string(kEnableDisableTag) : row.tag;
        byte = EncodeParameter(options_.param_value, tag);
        for (const std::string& label : TagLabels(tag)) {
          labels += (labels.empty() ? "" : ", ") + label;
        }
        if (byte) break;
      }
    }
    if (!byte) {
      std::fprintf(stderr, "vantrel: '%s' is no value of parameter %d (a number 0 to 255%s%s)\n",
                   EscapeControlBytes(options_.param_value).c_str(), number,
                   labels.empty() ? "" : ", or one of: ", labels.c_str());
      return kExitParam;
    }
  }
  SclBinding& scl = core_.scl();
  scl.Call(&CommLibrary::sclWakeUp);
  std::array<unsigned char, 9> buffer{};
  int32_t r = 0;
  if (byte) {
    buffer[0] = *byte;
    r = scl.Call(&CommLibrary::sclSetParam, number, buffer.data(), 1);
    if (r != 0) {
      std::fprintf(stderr, "vantrel: sclSetParam Failed: %s\n", StatusName(r).c_str());
    }
  }
  if (r == 0) {
    buffer.fill(0);
    r = scl.Call(&CommLibrary::sclGetParam, number, buffer.data(), 1);
    if (r != 0) {
      std::fprintf(stderr, "vantrel: sclGetParam Failed: %s\n", StatusName(r).c_str());
    } else {
      std::printf("%d=%d\n", number, buffer[0]);
      std::fflush(stdout);
    }
  }
  scl.Call(&CommLibrary::sclPowerDown);
  if (r == 0 && byte && buffer[0] != *byte) return kExitParam;
  return r == 0 ? kExitOk : kExitParam;
}

int HeadlessHost::RunSearch() {
  ScannerSearch& search = core_.search();
  search.Prepare();
  AwaitCommand(kCmdSearch);
  if (search.outcome() != SearchOutcome::kFound) return kExitConnect;
  // The port on a line of its own, last, for scripts.
  context_.Ui().StatusLog(ComPortText(search.found_port()));
  return state_.connected.load() == 1 ? kExitOk : kExitConnect;
}

int HeadlessHost::RunOneShot() {
  VNT_CHECK_POINT();
  // The search opens the ports itself, one after the other.
  if (options_.action == HeadlessAction::kSearch) return RunSearch();
  {
    std::lock_guard lock(core_.session_mutex());
    if (core_.session().Connect() != 0) return kExitConnect;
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
        std::lock_guard lock(core_.session_mutex());
        core_.session().AutoReadMode();
      }
      WaitForEnd(false);
      return kExitOk;
    case HeadlessAction::kGetParam:
    case HeadlessAction::kSetParam:
      return ParamCommand();
    case HeadlessAction::kService:
    case HeadlessAction::kSearch:
      break;
  }
  return kExitOk;
}

bool HeadlessHost::ButtonEnabled(const std::string& word) const {
  std::optional<ScanButtons> set = port_ ? port_->Buttons() : std::nullopt;
  ScanButtons buttons;
  if (set) {
    buttons = *set;
  } else {
    // The states the main dialog opens with.
    const bool connected = state_.connected.load() == 1;
    const bool manual = state_.auto_mode.load() != 1;
    buttons = ScanButtons{!connected, connected, connected && manual, connected && manual};
  }
  if (word == "connect") return buttons.connect;
  if (word == "disconnect") return buttons.disconnect;
  if (word == "read") return buttons.read;
  if (word == "clear") return buttons.clear;
  return true;
}

void HeadlessHost::ConsoleCommand(const std::string& line) {
  VNT_CHECK_POINT();
  std::string word = Word(line);
  std::lock_guard lock(core_.session_mutex());
  if (!ButtonEnabled(word)) {
    // The dialog has this button greyed now (a read or clear running, auto mode, not
    // connected): the console refuses it as the dialog would.
    context_.Ui().StatusLog("'" + word + "' is not available now.");
    return;
  }
  if (word == "read") {
    core_.session().ReadData();
  } else if (word == "clear") {
    core_.session().ClearData();
  } else if (word == "auto") {
    core_.session().AutoReadMode();
  } else if (word == "manual") {
    core_.session().ManualReadMode();
  } else if (word == "connect") {
    core_.session().Connect();
  } else if (word == "disconnect") {
    core_.session().Disconnect();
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
        std::string word = Word(line);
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
  VNT_CHECK_POINT();
  if (!core_.StopWorker(std::chrono::milliseconds(300))) {
    // The worker is inside a long step (a download or a sink); the process ends around
    // it, as the desktop program ends a worker that does not answer.
    std::fprintf(stderr, "vantrel: the scanner worker did not end; leaving it behind\n");
    std::fflush(nullptr);
    _exit(status);
  }
  core_.ReleaseLibraries();
  std::fflush(nullptr);
  return status;
}

// `--run-script FILE [FUNCTION]`: the script runs through the same control as the script
// read actions, with the console's message boxes.
int RunScriptCommand(const HeadlessOptions& options) {
  ConsoleUiPort console(stdout, stderr);
  CoreContext context;
  context.SetUi(&console);
  std::unique_ptr<script::ScriptUi> ui = MakeUiPortScriptUi(context);
  script::ScriptHost host;
  host.ui = ui.get();
  const int status = script::RunScriptFile(options.run_script, options.script_function,
                                           script::WithPlatformServices(std::move(host)),
                                           std::cout, std::cerr);
  std::cout.flush();
  context.SetUi(nullptr);
  return status;
}

int HeadlessMain(int argc, char** argv) {
  // A crash is reported on standard error and in a crash file beside the settings; no
  // window is shown for it.
  diag::CrashHandlerOptions crash_options;
  crash_options.support_address = kSupportAddress;
  diag::InstallCrashHandler(crash_options);
  VNT_CHECK_POINT();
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
  if (!options->run_script.empty()) return RunScriptCommand(*options);
  if (!options->headless) {
    if (args.empty()) {
      std::fprintf(stderr,
                   "vantrel: this build has no window front end; run 'vantrel --headless' "
                   "(see --help)\n");
    } else {
      std::fprintf(stderr,
                   "vantrel: these options belong to the console host; run 'vantrel "
                   "--headless' (see --help)\n");
    }
    return kExitUsage;
  }
  diag::Trace("App Loading: WinMain");
  diag::Trace(keys::kVersionValue);
  VNT_CHECK_POINT();
  BlockTerminationSignals();
  HeadlessHost host(*options);
  return host.Run();
}

}  // namespace vnt
