#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/core_context.h"
#include "db/db_link.h"
#include "delivery/key_x11_injector.h"
#include "delivery/db_sink.h"
#include "delivery/keystroke_sink.h"
#include "delivery/log_sink.h"
#include "diag/debug_log.h"
#include "events/read_event.h"
#include "events/script/host_services.h"
#include "events/script_event.h"
#include "platform/x11/x_display_service.h"
#include "host/debug_log_ui_port.h"
#include "scanner/download.h"
#include "scanner/scanner_search.h"
#include "scanner/scanner_session.h"
#include "scanner/scl_binding.h"
#include "scanner/worker.h"

namespace vnt {

// The program's core, as both front ends run it: the context and every subsystem service
// built on it, and the order-sensitive steps of start-up and shutdown. A front end owns
// one, installs its UI port and fatal-exit handler, calls the start-up steps in order and
// adds only what is its own (windows, tray, hot keys, or the console).
//
// All members are used from the user-interface thread except where a service says
// otherwise; the worker reaches the services through the hooks wired here.
class HostCore {
 public:
  HostCore();
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  CoreContext& context() { return context_; }
  // The one X connection of the program: keystrokes, window activation, hot keys.
  XDisplayService& display() { return display_; }
  // Installs the front end's UI port (nullptr: none) behind the host's diagnostics: every
  // status line records a check point and feeds the debug log while that is on. Front ends
  // install their port here, not on the context directly.
  void SetUi(UiPort* port);
  // The debug log's switch follows the loaded communication library: on for a debug build.
  // Called by start-up; call it again after the settings dialog reloads the library.
  void UpdateDebugLogSwitch();
  diag::DebugLog& debug_log() { return debug_log_; }
  SclBinding& scl() { return scl_; }
  DbLink& db() { return db_; }
  LogSink& log_sink() { return log_sink_; }
  KeystrokeSink& keystroke_sink() { return keystroke_sink_; }
  DbSink& db_sink() { return db_sink_; }
  ReadEvents& read_events() { return read_events_; }
  ScannerWorker* worker() { return worker_.get(); }

  // The main dialog's scanner operations. The worker may ask for a Connect (auto mode)
  // while the user-interface thread runs another operation, so every use goes through
  // this lock.
  std::mutex& session_mutex() { return session_mutex_; }
  ScannerSession& session() { return session_; }
  // The scanner search the worker runs as command 53; its connect at the end is the UI
  // port's RequestConnect. A front end sets its view before StartWorker.
  ScannerSearch& search() { return search_; }

  // Start-up, first part: the test clock hook, the database error mode, the settings path
  // (`settings_file` when given, else InstallPath or the program directory), then the
  // communication library chosen by LIBVER. Returns false when the library could not be
  // loaded (its boxes have been shown and the fatal exit requested).
  bool LoadSettingsAndLibrary(const std::string& settings_file);

  // Start-up, second part: "Version" written, ODBCCON.TXT, the read events with their
  // runners, the keystroke and log-file settings and the sink switches. Returns false when
  // ODBCCON.TXT could not be opened (fatal exit requested).
  bool LoadDeliverySettings();

  // Start-up, third part: the worker thread with the program's download hooks. `extra`
  // carries what the front end adds (the search, the property editor's hooks); its
  // `download` member is ignored.
  void StartWorker(ScannerWorker::Hooks extra = {});

  // The hooks that hand a download to the read events and the enabled sinks.
  DownloadHooks StandardDownloadHooks();

  // Shutdown: the long-operation abort, then the exit request with a pulse, and a wait of
  // up to `grace` for the worker to power the scanner down and close the port. Returns
  // false when the worker did not end; it is then left behind, and the caller must end the
  // process without releasing anything the worker may still use.
  bool StopWorker(std::chrono::milliseconds grace);
  // Shutdown after the worker has ended: debug mode off, the database connection closed,
  // the library freed.
  void ReleaseLibraries();

 private:
  SinkOutcome Deliver(const BarcodeRecord& record);
  // What scripts of read actions reach: message boxes through the UI port, processes,
  // windows and keys on the program's display, paths and registry of this system.
  script::ScriptHost MakeScriptHost();

  CoreContext context_;
  XDisplayService display_;
  X11KeyInjector key_injector_{display_};
  diag::DebugLog debug_log_;
  DebugLogUiPort diagnostic_ui_{context_.worker.dialog_open, debug_log_};
  SclBinding scl_;
  DbLink db_;
  LogSink log_sink_;
  KeystrokeSink keystroke_sink_;
  DbSink db_sink_;
  ReadEvents read_events_;
  std::unique_ptr<script::ScriptUi> script_ui_;
  std::unique_ptr<script::ProcessRunner> script_processes_;
  ScriptEventRunner script_runner_;
  std::mutex session_mutex_;
  ScannerSession session_;
  ScannerSearch search_;
  std::unique_ptr<ScannerWorker> worker_;
  bool library_loaded_ = false;
};

}  // namespace vnt
