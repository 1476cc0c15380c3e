/*
 * Builds the program's services on one CoreContext and runs start-up and shutdown for the front
 * ends. Start-up goes LoadSettingsAndLibrary, LoadDeliverySettings, then StartWorker. The worker
 * reaches the sinks, read events and search only through the hooks built here. Shutdown is
 * StopWorker, then ReleaseLibraries. The members are built in their declaration order in the
 * header, so the display and key injector exist before the sinks and script host that capture
 * them.
 */
#include "host/host_core.h"

#include <filesystem>

#include "core/settings_keys.h"
#include "db/connection_file.h"
#include "delivery/delivery_switches.h"
#include "diag/check_point.h"
#include "diag/crash_handler.h"
#include "diag/trace.h"
#include "events/activate_window_event.h"
#include "delivery/key_sender.h"
#include "events/script/platform_host.h"
#include "host/clock_from_environment.h"
#include "platform/dynlib.h"

namespace vnt {

HostCore::HostCore()
    : scl_(context_),
      db_(context_),
      log_sink_(context_),
      keystroke_sink_(context_,
                      [this]() -> KeyInjector* {
                        // Connects on demand; a failed X connection gives nullptr to the keystroke
                        // sink.
                        return key_injector_.Connect() ? &key_injector_ : nullptr;
                      }),
      db_sink_(context_, db_),
      read_events_(context_),
      script_ui_(MakeUiPortScriptUi(context_)),
      script_processes_(script::MakePosixProcessRunner()),
      script_runner_(context_, MakeScriptHost(),
                     [this] {
                       // When the script control is missing, only the post-read event's type is
                       // cleared; its other fields stay.
                       ReadEvent post = read_events_.Current(ReadMoment::kPost);
                       post.type = kEventNone;
                       read_events_.Set(ReadMoment::kPost, post);
                     }),
      session_(context_, SclCaller(scl_)),
      search_(context_, SclCaller(scl_), [this] { context_.Ui().RequestConnect(); }) {}

HostCore::~HostCore() = default;

void HostCore::SetUi(UiPort* port) {
  // The context always gets the wrapper, never the front end's port directly, so status lines pass
  // through the debug log; nullptr leaves the context with no port.
  diagnostic_ui_.SetInner(port);
  context_.SetUi(port ? &diagnostic_ui_ : nullptr);
}

void HostCore::UpdateDebugLogSwitch() {
  // The debug log is on only when DebugBuild returns exactly 1.
  debug_log_.SetEnabled(scl_.DebugBuild() == 1);
}

bool HostCore::LoadSettingsAndLibrary(const std::string& settings_file) {
  VNT_CHECK_POINT();
  // First, so every later reading of the clock already sees a fake time.
  InstallClockFromEnvironment();
  db_.SetDbErrorMode("MsgBox");
  diag::Trace("Loading SCL.Dll");
  if (settings_file.empty()) {
    context_.settings.ResolvePath();
  } else {
    context_.settings.SetPath(settings_file, ProgramDirectory());
  }
  // Crash files go beside the settings file from now on.
  const std::filesystem::path settings_folder =
      std::filesystem::path(context_.settings.Path()).parent_path();
  // A settings path with no folder part gives an empty parent, so crash files fall back to the
  // settings store's Directory().
  diag::SetCrashReportDirectory(settings_folder.empty() ? context_.settings.Directory()
                                                        : settings_folder.string());
  VNT_CHECK_POINT();
  library_loaded_ = scl_.LoadAtStartup() == 1;
  UpdateDebugLogSwitch();
  return library_loaded_;
}

bool HostCore::LoadDeliverySettings() {
  VNT_CHECK_POINT();
  diag::Trace("Get variables");
  SettingsStore& settings = context_.settings;
  // Before the first write, while the file is as the user left it.
  settings.ReportFileProblem(context_.Ui());
  settings.WriteString(keys::kVersion, keys::kVersionValue);
  VNT_CHECK_POINT();
  // A missing ODBCCON.TXT stops start-up before the read events and sinks are loaded.
  if (!LoadConnectionFile(context_, db_)) return false;
  VNT_CHECK_POINT();
  ReadEventRunners runners;
  // The runners are set before Load so the loaded events can reach the script and window runners.
  runners.script = [this](const std::string& path, const std::string& function) {
    return script_runner_.Run(path, function);
  };
  runners.activate_window = [this](const std::string& title) {
    return ActivateWindowEvent(display_, title);
  };
  read_events_.SetRunners(std::move(runners));
  read_events_.Load(settings);
  VNT_CHECK_POINT();
  keystroke_sink_.LoadSettings(settings);
  diag::Trace("Accessing reg info");
  VNT_CHECK_POINT();
  log_sink_.LoadSettings(settings);
  LoadDeliverySwitches(settings, context_.switches);
  VNT_CHECK_POINT();
  return true;
}

script::ScriptHost HostCore::MakeScriptHost() {
  script::ScriptHost host;
  host.ui = script_ui_.get();
  host.processes = script_processes_.get();
  host.activate_window = [this](const std::string& title) {
    return ActivateWindowByTitleMatch(display_, title) != 0;
  };
  // The wait flag is ignored; false only when the X connection cannot be made. Key delay and caps
  // check come from the keystroke sink's current settings.
  host.send_keys = [this](const std::string& keys, bool /*wait*/) {
    if (!key_injector_.Connect()) return false;
    const KeystrokeSettings settings = keystroke_sink_.Settings();
    TypeKeys(keys, settings.key_delay, settings.check_caps, key_injector_, context_.Ui());
    return true;
  };
  return script::WithPlatformServices(std::move(host));
}

SinkOutcome HostCore::Deliver(const BarcodeRecord& record) {
  RecordSinks sinks;
  sinks.log_file = [this](const BarcodeRecord& r) {
    return log_sink_.Write(r) ? SinkOutcome::kDelivered : SinkOutcome::kFailed;
  };
  sinks.keystrokes = [this](const BarcodeRecord& r) { return keystroke_sink_.Send(r); };
  sinks.database = [this](const BarcodeRecord& r) { return db_sink_.Store(r); };
  // The switch is read before delivery, so a database switched off at the start sends the row to
  // KeepSkippedRow, and Worse combines both outcomes.
  const bool database_on = context_.switches.database.load() == 1;
  SinkOutcome outcome = DeliverRecord(record, sinks, context_.switches);
  // A row the database sink did not get because it switched itself off goes to its
  // dead-letter file.
  if (!database_on) outcome = Worse(outcome, db_sink_.KeepSkippedRow(record));
  return outcome;
}

DownloadHooks HostCore::StandardDownloadHooks() {
  DownloadHooks hooks;
  hooks.run_event = [this](ReadMoment moment) { read_events_.Run(moment); };
  hooks.deliver = [this](const BarcodeRecord& record) { return Deliver(record); };
  hooks.not_ready = [this]() -> std::string {
    // An empty answer means ready; the keystroke sink is asked only while its switch is 1.
    if (context_.switches.keystroke.load() != 1) return {};
    return keystroke_sink_.NotReady();
  };
  hooks.begin_read = [this] { log_sink_.BeginRead(); };
  hooks.finish_barcode = [this] { log_sink_.FinishBarcode(); };
  return hooks;
}

void HostCore::StartWorker(ScannerWorker::Hooks extra) {
  VNT_CHECK_POINT();
  extra.download = StandardDownloadHooks();
  // A search hook given by the front end is kept; the standard download hooks always replace
  // extra.download.
  if (!extra.search) extra.search = [this] { search_.Run(); };
  worker_ = std::make_unique<ScannerWorker>(context_, SclCaller(scl_), std::move(extra));
  worker_->Start();
}

bool HostCore::StopWorker(std::chrono::milliseconds grace) {
  using std::chrono::milliseconds;
  VNT_CHECK_POINT();
  WorkerState& state = context_.worker;
  UiPort& ui = context_.Ui();
  // Set even when no worker was started, so a long operation still sees the abort.
  state.long_operation_abort.store(1);
  if (!worker_) return true;
  ui.Wait(milliseconds(100));
  state.RequestExit();
  state.wake.Pulse();
  // The worker may be inside a port call that the user-interface thread must handle
  // before it can end, so the wait lets the front end handle its events between slices.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // Joins in 10 ms slices; a grace of 2000 ms allows about 200 of them, with the front end's
  // events handled between each.
  while (!worker_->Join(milliseconds(10))) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // Past the deadline the worker is abandoned and the object is not reset, so nothing it uses
      // is released.
      worker_->Abandon();
      return false;
    }
    ui.Wait(milliseconds(0));
  }
  ui.Wait(milliseconds(50));
  worker_.reset();
  return true;
}

void HostCore::ReleaseLibraries() {
  VNT_CHECK_POINT();
  // The debug mode call is made only when the library loaded at start-up.
  if (library_loaded_) scl_.Call(&CommLibrary::sclSetDebugMode, 0);
  if (db_.HasConnectionHandle()) {
    // The error mode goes from MsgBox to NONE before the connection is closed.
    db_.SetDbErrorMode("NONE");
    db_.CloseConnection();
  }
  scl_.Unload();
}

}  // namespace vnt
