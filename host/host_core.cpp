#include "host/host_core.h"

#include "core/settings_keys.h"
#include "db/connection_file.h"
#include "delivery/delivery_switches.h"
#include "delivery/key_injector.h"
#include "events/activate_window_event.h"
#include "host/clock_from_environment.h"
#include "platform/dynlib.h"

namespace vnt {

HostCore::HostCore()
    : scl_(context_),
      db_(context_),
      log_sink_(context_),
      keystroke_sink_(context_, [] { return SystemKeyInjector(); }),
      db_sink_(context_, db_),
      read_events_(context_),
      session_(context_, SclCaller(scl_)) {}

HostCore::~HostCore() = default;

bool HostCore::LoadSettingsAndLibrary(const std::string& settings_file) {
  InstallClockFromEnvironment();
  db_.SetDbErrorMode("MsgBox");
  if (settings_file.empty()) {
    context_.settings.ResolvePath();
  } else {
    context_.settings.SetPath(settings_file, ProgramDirectory());
  }
  library_loaded_ = scl_.LoadAtStartup() == 1;
  return library_loaded_;
}

bool HostCore::LoadDeliverySettings() {
  SettingsStore& settings = context_.settings;
  // Before the first write, while the file is as the user left it.
  settings.ReportFileProblem(context_.Ui());
  settings.WriteString(keys::kVersion, keys::kVersionValue);
  if (!LoadConnectionFile(context_, db_)) return false;
  ReadEventRunners runners;
  runners.activate_window = [](const std::string& title) { return ActivateWindowEvent(title); };
  read_events_.SetRunners(std::move(runners));
  read_events_.Load(settings);
  keystroke_sink_.LoadSettings(settings);
  log_sink_.LoadSettings(settings);
  LoadDeliverySwitches(settings, context_.switches);
  return true;
}

void HostCore::Deliver(const BarcodeRecord& record) {
  RecordSinks sinks;
  sinks.log_file = [this](const BarcodeRecord& r) { log_sink_.Write(r); };
  sinks.keystrokes = [this](const BarcodeRecord& r) { keystroke_sink_.Send(r); };
  sinks.database = [this](const BarcodeRecord& r) { db_sink_.Store(r); };
  const bool database_on = context_.switches.database.load() == 1;
  DeliverRecord(record, sinks, context_.switches);
  // A row the database sink did not get because it switched itself off goes to its
  // dead-letter file.
  if (!database_on) db_sink_.KeepSkippedRow(record);
}

DownloadHooks HostCore::StandardDownloadHooks() {
  DownloadHooks hooks;
  hooks.run_event = [this](ReadMoment moment) { read_events_.Run(moment); };
  hooks.deliver = [this](const BarcodeRecord& record) { Deliver(record); };
  hooks.begin_read = [this] { log_sink_.BeginRead(); };
  hooks.finish_barcode = [this] { log_sink_.FinishBarcode(); };
  return hooks;
}

void HostCore::StartWorker(ScannerWorker::Hooks extra) {
  extra.download = StandardDownloadHooks();
  worker_ = std::make_unique<ScannerWorker>(context_, SclCaller(scl_), std::move(extra));
  worker_->Start();
}

bool HostCore::StopWorker(std::chrono::milliseconds grace) {
  using std::chrono::milliseconds;
  WorkerState& state = context_.worker;
  UiPort& ui = context_.Ui();
  state.long_operation_abort.store(1);
  if (!worker_) return true;
  ui.Wait(milliseconds(100));
  state.RequestExit();
  state.wake.Pulse();
  // The worker may be inside a port call that the user-interface thread must handle
  // before it can end, so the wait lets the front end handle its events between slices.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!worker_->Join(milliseconds(10))) {
    if (std::chrono::steady_clock::now() >= deadline) {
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
  if (library_loaded_) scl_.Call(&CommLibrary::sclSetDebugMode, 0);
  if (db_.HasConnectionHandle()) {
    db_.SetDbErrorMode("NONE");
    db_.CloseConnection();
  }
  scl_.Unload();
}

}  // namespace vnt
