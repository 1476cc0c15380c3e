/*
 * Runs the desktop tray program: DesktopHost ties the scanner core to the Qt event loop through a
 * UI port, a tray icon with its menu, global hot keys, a per-user instance socket and a signal
 * descriptor for SIGINT, SIGTERM and SIGHUP. DesktopMain parses the switches, blocks the end
 * signals for every thread, and stops if a running copy answers; otherwise Run calls StartUp,
 * which loads libraries, settings, tray, hot keys and splash in that order before starting the
 * worker and, unless minimized, the main dialog. The tray Exit, the dialog's exit action, the end
 * signals and fatal errors after start-up all go through ExitCommand, which waits until editor and
 * session are free, stops the worker and calls Destroy, which runs only once.
 */
#include "app/qt/desktop_host.h"

#include <pwd.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/qt/auto_start_pulses.h"
#include "app/qt/help_window.h"
#include "app/qt/main_dialog.h"
#include "dialogs/scanner_search/scanner_search_dialog.h"
#include "dialogs/scanner_search/scanner_search_view.h"
#include "core/settings_keys.h"
#include "dialogs/events/event_editor.h"
#include "diag/check_point.h"
#include "diag/crash_handler.h"
#include "diag/trace.h"
#include "dialogs/odbc_wizard/odbc_wizard.h"
#include "dialogs/settings/host_settings_dialog.h"
#include "libs/splash/splash.h"
#include "resources/message_catalogue.h"
#include "resources/help_topics.h"

namespace vnt {
namespace {

using std::chrono::milliseconds;

// Prefix of the per-user instance name; a user with no passwd entry and uid 1000 gets
// "VANTRELV2X-1000".
constexpr char kWindowClass[] = "VANTRELV2X";
// Exit status for a failed required library or failed settings-and-library load; in the settings
// case a status already set is kept.
constexpr int kExitFatalLibrary = 3;

// Catalogue text for id, or fallback when the catalogue has none, as a QString.
QString Text(int id, std::string_view fallback) {
  return QString::fromStdString(Msg(id, fallback));
}

// The running executable's file name, read from the /proc/self/exe link and handed to the atom
// table at construction; "vantrel" when the link cannot be read.
std::string ProgramFileName() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("vantrel") : self.filename().string();
}

// The box of a failed system call, titled as the program's other system-error boxes.
void SystemErrorBox(const QString& reason) {
  ShowMessageBox(reason, QStringLiteral("GetLastError"),
                 kMbOk | kMbIconError | kMbSystemModal | kMbSetForeground);
}

// The three end signals: DesktopMain blocks them in every thread and Run reads them from a
// signalfd instead of taking them in asynchronous handlers.
sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

// Wires the core to this host before anything runs: the auto pulses signal kCmdAutoMode to the
// worker, the port becomes the core's UI, and the search view forwards a found port to the main
// dialog only while one is open.
DesktopHost::DesktopHost(DesktopOptions options)
    : options_(std::move(options)), hot_keys_(core_.display()), atoms_(ProgramFileName()) {
  auto_pulses_ = std::make_unique<AutoStartPulses>(
      [this] { core_.context().worker.Signal(kCmdAutoMode); });
  core_.SetUi(&port_);
  search_view_ = std::make_unique<ScannerSearchView>([this](const QString& port) {
    if (MainDialog* d = port_.dialog()) d->ShowPortSelection(port);
  });
  core_.search().SetView(search_view_.get());
  // A connect request uses the dialog's own connect when the dialog is open; with no dialog it
  // connects the session only if its mutex is free, skipping rather than waiting when another
  // operation holds it.
  port_.SetConnectHandler([this] {
    if (MainDialog* d = port_.dialog()) {
      d->RunConnect();
      return;
    }
    std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
    if (lock.owns_lock()) core_.session().Connect();
  });
  // The message box is shown from whatever thread raises the error; the flag and status are then
  // set on the UI thread, and only the first error records its status because later ones find
  // fatal_ already set.
  core_.context().fatal_exit.Install([this](const FatalError& error) {
    if (!error.message.empty()) {
      port_.MessageBox(error.message, Msg(4452, "Error Report"),
                       kMbOk | kMbIconError | kMbSystemModal);
    }
    port_.OnUiThread([this, status = error.status] {
      if (fatal_) return;
      fatal_ = true;
      status_ = status;
      // During start-up the sequence notices the flag and returns; later the program
      // shuts down in order from its event loop.
      if (core_.context().worker.startup_complete.load() == 1) {
        // Queued rather than called, so the exit runs from the event loop after this lambda has
        // returned.
        QTimer::singleShot(0, this, [this] { ExitCommand(); });
      }
    });
  });
}

// Destroy does nothing when ExitCommand or Run already ran it; the core's UI pointer is cleared
// only after Destroy.
DesktopHost::~DesktopHost() {
  Destroy();
  core_.SetUi(nullptr);
}

// The window-class prefix joined by a dash to the login name, or to the numeric uid when getpwuid
// finds no entry, so each user has a separate instance name.
QString DesktopHost::InstanceName() {
  const passwd* user = getpwuid(getuid());
  const QString name = user ? QString::fromLocal8Bit(user->pw_name)
                            : QString::number(static_cast<unsigned long>(getuid()));
  return QStringLiteral("%1-%2").arg(QLatin1String(kWindowClass), name);
}

// True when a copy running for the same user answered within 3000 ms; DesktopMain then ends with
// status 0.
bool DesktopHost::AskRunningCopy() {
  // The running copy answers before it opens its dialog.
  return InstanceChannel::AskRunningCopy(InstanceName().toStdString(), milliseconds(3000));
}

void DesktopHost::StartInstanceServer() {
  // A socket file left behind by a copy that was killed answers nobody: AskRunningCopy
  // failed on it, so Listen replaces it.
  std::string error;
  if (!instance_.Listen(InstanceName().toStdString(), &error)) {
    std::fprintf(stderr, "vantrel: cannot listen as %s: %s\n", qPrintable(InstanceName()),
                 error.c_str());
    // Start-up goes on without the instance server.
    return;
  }
  // Owned by this object through the Qt parent and deleted in Destroy before the channel closes.
  instance_notifier_ = new QSocketNotifier(instance_.fd(), QSocketNotifier::Read, this);
  connect(instance_notifier_, &QSocketNotifier::activated, this, [this] {
    // A second copy has written its request before it waits for the answer.
    if (instance_.TakeRequests(milliseconds(200)) > 0) {
      // Queued so the dialog opens from the event loop and not inside the notifier's handler.
      QTimer::singleShot(0, this, [this] { OpenDialogFromTray(); });
    }
  });
}

// One line on standard error; the callers decide how often, the hot-key note being guarded by
// hot_keys_off_said_.
void DesktopHost::SayOnce(const QString& text) {
  std::fprintf(stderr, "vantrel: %s\n", qPrintable(text));
}

// Runs the program and returns its exit status; the signal descriptor only sees the signals
// because DesktopMain blocked them in every thread before any were started.
int DesktopHost::Run() {
  // SIGINT, SIGTERM and SIGHUP end the program as its Exit command does.
  sigset_t set = EndSignals();
  int sfd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  std::unique_ptr<QSocketNotifier> end_signals;
  if (sfd >= 0) {
    end_signals = std::make_unique<QSocketNotifier>(sfd, QSocketNotifier::Read);
    connect(end_signals.get(), &QSocketNotifier::activated, this, [this, sfd] {
      signalfd_siginfo info;
      // Drains every queued signal record so the notifier does not fire again for the same
      // signals; the descriptor is non-blocking, so the loop ends on the first short or failed
      // read.
      while (read(sfd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      ExitCommand();
    });
  }
  const bool started = StartUp();
  // A failed or fatal start-up never enters the event loop; when ExitCommand already ran, there is
  // nothing left to stop.
  if (!started || fatal_) {
    // The worker has not been started, or has nothing to finish yet.
    if (!exiting_) {
      exiting_ = true;
      // A worker that does not stop within 300 ms ends the process at once with the current
      // status, skipping Destroy.
      if (!core_.StopWorker(milliseconds(300))) std::_Exit(status_);
      Destroy();
    }
  } else if (!exiting_) {
    // Skipped when ExitCommand ran during start-up: its QCoreApplication::exit came before the
    // loop ran and would not end it.
    QApplication::exec();
  }
  end_signals.reset();
  // The notifier on the descriptor is deleted before the descriptor is closed.
  if (sfd >= 0) close(sfd);
  return status_;
}

// Start-up in a fixed order; false means the program ends without its event loop. The fatal hook
// can set fatal_ at any step, so the flag is checked again before the worker starts and before the
// dialog opens.
bool DesktopHost::StartUp() {
  VNT_CHECK_POINT();
  WorkerState& state = core_.context().worker;
  SettingsStore& settings = core_.context().settings;
  diag::Trace("App Loading: Form Load");
  // The splash library is optional: when it does not load, ShowSplash shows nothing.
  splash_ = LoadSharedLibrary(ProgramDirectory() + "libsplash.so");
  VNT_CHECK_POINT();
  StartInstanceServer();
  diag::Trace("Loading inspector.dll");
  if (!LoadInspector()) return false;
  VNT_CHECK_POINT();
  if (!core_.LoadSettingsAndLibrary(options_.settings_file)) {
    // A status already set, as by a fatal error raised during the load, is kept.
    if (status_ == 0) status_ = kExitFatalLibrary;
    return false;
  }
  VNT_CHECK_POINT();
  CreateTray();
  // No dialog is open yet; ShowTrayMenu and OpenDialogFromTray read this flag.
  state.dialog_open.store(0);
  if (!core_.LoadDeliverySettings() || fatal_) return false;
  VNT_CHECK_POINT();
  RegisterHotKeys();
  ShowSplash();
  VNT_CHECK_POINT();
  // Ended while the splash was up: no worker is started for a program that is going.
  if (fatal_ || exiting_) return !fatal_;
  // The editor needs the inspector table and exists before the worker starts, because the worker's
  // hooks call into it.
  editor_ = std::make_unique<ScannerPropertiesEditor>(
      core_.context(), core_.scl(), inspector_table_, ProgramDirectory() + "propeng.ini");
  ScannerWorker::Hooks editor_hooks;
  editor_hooks.editor_items_enabled = [this](bool on) { editor_->SetItemsEnabled(on); };
  editor_hooks.editor_reload = [this] { editor_->Reload(); };
  core_.StartWorker(std::move(editor_hooks));
  if (settings.Read(keys::kAutoMode) == 1) {
    std::lock_guard lock(core_.session_mutex());
    // Auto mode is entered only when the connect with stored settings returns 0; the held mutex
    // makes the connect handler and the hot keys skip their own connects meanwhile.
    if (core_.session().ConnectWithStoredSettings() == 0) core_.session().EnterAutoMode();
  }
  // The switch is read again after the connect, so the pulses start only if it is still 1.
  if (settings.Read(keys::kAutoMode) == 1) {
    state.auto_mode.store(1);
    auto_pulses_->Start();
  }
  if (fatal_ || exiting_) return !fatal_;
  // Minimized when /MINIMIZE was given or the stored minimize switch is 1.
  bool minimize = options_.minimize || settings.Read(keys::kMinimize) == 1;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Without a notification area a minimized program could not be reached at all.
    SayOnce(QStringLiteral("no system tray on this desktop; showing the main dialog"));
    minimize = false;
  }
  if (!minimize) {
    // Greyed because the dialog opens now; RunDialog returns only when the dialog has finished, so
    // start-up completes after that first dialog session.
    terminal_->setEnabled(false);
    RunDialog();
  }
  VNT_CHECK_POINT();
  // Until this is 1, OpenDialogFromTray refuses and the fatal hook leaves the ending to this
  // sequence.
  state.startup_complete.store(1);
  return !fatal_;
}

// Loads the required inspector library and binds its table through the port; without it the error
// box is shown, fatal_ is set and the status becomes kExitFatalLibrary.
bool DesktopHost::LoadInspector() {
  inspector_ = LoadSharedLibrary(ProgramDirectory() + "libinspector.so");
  if (inspector_) {
    inspector_table_ = BindInspector(port_, inspector_);
    return true;
  }
  Fatal(Msg(4451, "Error #1401 Please Contact Tech.Support at email: ") + kSupportAddress);
  status_ = kExitFatalLibrary;
  return false;
}

// Runs the read-event editor for the given moment with the core's context, its read events and the
// inspector library handle.
bool DesktopHost::EditReadEvent(QWidget* parent, ReadMoment moment) {
  EventEditorServices services{core_.context(), core_.read_events(), inspector_};
  return RunEventEditor(parent, moment, services);
}

// Shows its box directly and only raises the flag; unlike the fatal-exit hook it neither sets a
// status nor queues an exit, so the caller must return from start-up.
void DesktopHost::Fatal(const std::string& message) {
  ShowMessageBox(QString::fromStdString(message), Text(4452, "Error Report"),
                 kMbOk | kMbIconError | kMbSystemModal);
  fatal_ = true;
}

// Blocks in the library's modal splash; splash_showing_ tells Destroy, which can run from an event
// loop inside the splash, to leave the library loaded. A missing symbol shows nothing but the
// library is still freed.
void DesktopHost::ShowSplash() {
  if (!splash_) return;
  auto show = reinterpret_cast<SplashShowModalFn>(LibrarySymbol(splash_, "Splash_ShowModal"));
  splash_showing_ = true;
  if (show) show(nullptr, std::string(keys::kVersionValue).c_str());
  splash_showing_ = false;
  // The splash is shown once; its library is not needed again.
  FreeSharedLibrary(splash_);
  splash_ = nullptr;
}

void DesktopHost::CreateTray() {
  // The pictures made from tray.svg: PNG needs no icon-engine plugin at start.
  QIcon icon;
  for (int size : {16, 22, 32, 64}) {
    icon.addFile(QStringLiteral(":/vantrel/tray-%1.png").arg(size));
  }
  tray_ = new QSystemTrayIcon(icon, this);
  tray_->setObjectName(QStringLiteral("trayIcon"));
  // The tooltip is cut to its first 63 characters.
  tray_->setToolTip(Text(4447, "Host Driver For Vazoro PM-15 Scanner.").left(63));
  connect(tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // A left click and a context request open the same menu.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
              ShowTrayMenu();
            }
          });
  // Qt adds the icon again by itself when the tray host comes back. The icon goes up first,
  // its menu is built while the tray host embeds it.
  tray_->show();

  tray_menu_ = std::make_unique<QMenu>();
  tray_menu_->setObjectName(QStringLiteral("trayMenu"));
  QAction* picture =
      tray_menu_->addAction(QIcon(QStringLiteral(":/vantrel/logo.svg")), QStringLiteral("VANTREL"));
  picture->setObjectName(QStringLiteral("id1001"));
  tray_menu_->addSeparator();
  // Kept as a member because its enabled state follows the main dialog.
  terminal_ = tray_menu_->addAction(Text(4448, "&Terminal..."));
  terminal_->setObjectName(QStringLiteral("id1003"));
  tray_menu_->addSeparator();
  QAction* about = tray_menu_->addAction(Text(4449, "&About"));
  about->setObjectName(QStringLiteral("id1002"));
  tray_menu_->addSeparator();
  QAction* exit = tray_menu_->addAction(Text(4450, "E&xit"));
  exit->setObjectName(QStringLiteral("id1005"));
  connect(picture, &QAction::triggered, this, [this] { OpenDialogFromTray(); });
  connect(terminal_, &QAction::triggered, this, [this] { OpenDialogFromTray(); });
  connect(about, &QAction::triggered, this, [this] { ShowAbout(); });
  connect(exit, &QAction::triggered, this, [this] { ExitCommand(); });
}

void DesktopHost::ShowTrayMenu() {
  // "&Terminal..." is greyed while the main dialog is open.
  terminal_->setEnabled(core_.context().worker.dialog_open.load() != 1);
  // The menu pops up at the pointer and is activated so that it takes the keyboard.
  tray_menu_->popup(QCursor::pos());
  tray_menu_->activateWindow();
}

// Called from the tray menu and for a second copy's request. An open dialog is brought to the
// front instead of opening another; while exiting or before start-up completes nothing happens.
void DesktopHost::OpenDialogFromTray() {
  WorkerState& state = core_.context().worker;
  if (exiting_) return;
  if (state.dialog_open.load() == 1) {
    if (MainDialog* d = port_.dialog()) {
      d->raise();
      d->activateWindow();
    }
    return;
  }
  if (state.startup_complete.load() != 1) return;
  RunDialog();
  // Greyed again after the dialog has finished; ShowTrayMenu sets the real state at the next
  // popup.
  if (terminal_) terminal_->setEnabled(false);
}

// Opens the main dialog and blocks in a nested event loop until it finishes; the port points at
// the dialog only for that span, so every port_.dialog() caller sees null before and after.
void DesktopHost::RunDialog() {
  MainDialogActions actions;
  // Queued so the exit runs from the event loop rather than inside the dialog's own action;
  // ExitCommand then rejects the dialog, which ends this loop.
  actions.exit_host_driver = [this] { QTimer::singleShot(0, this, [this] { ExitCommand(); }); };
  actions.about = [this] { ShowAbout(); };
  actions.help = [this] { OpenHelp(); };
  actions.host_settings = [this] { OpenHostSettings(); };
  actions.scanner_properties = [this] {
    if (editor_) editor_->Open(port_.dialog());
  };
  actions.search = [this] {
    // The search dialog lives on the stack, shares the host's search view and has the main dialog
    // as parent.
    ScannerSearchDialog search(core_.search(), *search_view_, port_.dialog());
    search.Run();
  };
  MainDialog dialog(core_, std::move(actions));
  port_.SetDialog(&dialog);
  dialog.Initialise();
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  // Not exec(): the dialog hides itself while Host Driver Settings runs, and hiding a dialog
  // ends its exec().
  QEventLoop loop;
  connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  // Quits on finished whatever the result, including the reject from ExitCommand.
  loop.exec(QEventLoop::DialogExec);
  port_.SetDialog(nullptr);
  // Dropped to 0 once the dialog has finished, so "&Terminal..." is enabled again at the next menu
  // popup.
  core_.context().worker.dialog_open.store(0);
}

bool DesktopHost::OpenOdbcWizard(QWidget* settings_dialog) {
  OdbcWizardServices services{core_.context(), core_.db()};
  return RunOdbcWizard(settings_dialog, services);
}

// Does nothing while exiting or while a settings dialog is already open. The services let the
// dialog reload the scanner library list, re-register hot keys and open the wizard and the event
// editor without reaching the host directly.
void DesktopHost::OpenHostSettings() {
  if (exiting_ || HostSettingsDialog::IsOpen(core_.context())) return;
  HostSettingsServices services{
      .context = core_.context(),
      .log_sink = core_.log_sink(),
      .keystroke_sink = core_.keystroke_sink(),
      .reset_database_sink_failure = [this] { core_.db_sink().ResetFailure(); },
      .apply_library =
          [this](const std::string& list_text) {
            // The count the reload returns goes back to the dialog after the debug-log switch has
            // been updated.
            const int loaded = core_.scl().Reload(list_text);
            core_.UpdateDebugLogSwitch();
            return loaded;
          },
      .register_hot_key = [this](HotKeySlot slot,
                                 const std::string& text) { return RegisterSlotHotKey(slot, text); },
      // The settings dialog hides itself while the wizard runs; the wizard has no owner.
      .open_odbc_wizard = [this] { OpenOdbcWizard(nullptr); },
      .open_event_editor =
          [this](QWidget* owner, ReadEventSide side) {
            // The dialog's pre-read side maps to the pre moment, any other side to the post
            // moment.
            EditReadEvent(owner, side == ReadEventSide::kPreRead ? ReadMoment::kPre
                                                                 : ReadMoment::kPost);
          },
  };
  HostSettingsDialog dialog(std::move(services));
  dialog.Run();
}

// Picks the read or erase atom member, which RegisterHotKey updates in place.
bool DesktopHost::RegisterSlotHotKey(HotKeySlot slot, const std::string& text) {
  return RegisterHotKey(slot == HotKeySlot::kRead ? read_slot_ : erase_slot_, text);
}

void DesktopHost::ShowAbout() {
  QMessageBox box;
  box.setObjectName(QStringLiteral("id104"));
  box.setWindowTitle(QStringLiteral("About ") + Text(4444, "VANTREL"));
  box.setIconPixmap(QIcon(QStringLiteral(":/vantrel/logo.svg")).pixmap(64, 64));
  box.setText(QStringLiteral("<b>%1 %2</b><br>%3")
                  .arg(Text(4444, "VANTREL"),
                       QString::fromLatin1(std::string(keys::kVersionValue).c_str()),
                       Text(4447, "Host Driver For Vazoro PM-15 Scanner.")));
  box.setInformativeText(
      QStringLiteral("This program is provided as is, without warranty of any kind.\n"
                     "Support: %1")
          .arg(QLatin1String(kSupportAddress)));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  // The main dialog, if open, is raised and activated again after the modal box.
  if (MainDialog* d = port_.dialog()) {
    d->raise();
    d->activateWindow();
  }
}

// Opens the contents topic from the program directory in the desktop's HTML viewer when there is
// one, else in the built-in help window.
void DesktopHost::OpenHelp() {
  OpenHelpTopic(QString::fromStdString(ProgramDirectory()),
                QString::fromLatin1(help::kContents.data(),
                                    static_cast<qsizetype>(help::kContents.size())),
                DesktopHasHtmlViewer() ? HelpViewer::kDesktop : HelpViewer::kBuiltIn);
}

// A stored text that parses to no key registers nothing and leaves its slot free.
void DesktopHost::RegisterHotKeys() {
  const SettingsStore& settings = core_.context().settings;
  RegisterHotKey(read_slot_, settings.Read(keys::kReadHotKey));
  RegisterHotKey(erase_slot_, settings.Read(keys::kEraseHotKey));
}

// Replaces the key held by slot: the old key is unregistered first, then the text is parsed, and
// text that parses to no key counts as success with nothing held. On success slot holds the atom
// that Dispatch later reports for this key.
bool DesktopHost::RegisterHotKey(uint16_t& slot, const std::string& text) {
  VNT_CHECK_POINT();
  if (slot != 0) UnregisterHotKey(slot);
  std::optional<HotKey> key = ParseHotKey(text);
  if (!key) return true;
  const QString caption = Text(4444, "VANTREL");
  const uint16_t atom = atoms_.Add(atoms_.NextName());
  // An atom of 0 means no name could be added; both boxes are shown and nothing is registered.
  if (atom == 0) {
    ShowMessageBox(Text(4505, "Setup Hotkeys failed! [GlobalAddAtom]"), caption,
                   kMbOk | kMbIconInformation);
    SystemErrorBox(QStringLiteral("The hot-key name table is full."));
    return false;
  }
  slot = atom;
  const HotKeyStatus status = hot_keys_.Register(atom, *key);
  if (status == HotKeyStatus::kNoDisplay) {
    // No X server: the program runs without hot keys, and the key holds no slot.
    if (!hot_keys_off_said_) {
      hot_keys_off_said_ = true;
      SayOnce(QStringLiteral("no X display; the hot keys are off"));
    }
    atoms_.Delete(atom);
    slot = 0;
    return false;
  }
  if (status != HotKeyStatus::kOk) {
    ShowMessageBox(Text(4506, "Setup Hotkeys failed! [RegisterHotKey]"), caption,
                   kMbOk | kMbIconInformation);
    SystemErrorBox(QString::fromUtf8(HotKeyStatusText(status).data(),
                                     static_cast<qsizetype>(HotKeyStatusText(status).size())));
    return false;
  }
  // One notifier on the event descriptor serves both keys; it is created with the first successful
  // registration and kept until Destroy.
  if (!hot_key_notifier_ && hot_keys_.EventFd() >= 0) {
    hot_key_notifier_ = new QSocketNotifier(hot_keys_.EventFd(), QSocketNotifier::Read, this);
    connect(hot_key_notifier_, &QSocketNotifier::activated, this, [this] { HotKeyEvents(); });
  }
  // Events read from the connection while grabbing wait in its queue.
  QTimer::singleShot(0, this, [this] { HotKeyEvents(); });
  return true;
}

// Unregisters the key and deletes its atom; slot becomes 0 only when both succeed, and a slot
// already at 0 is success with nothing to do.
bool DesktopHost::UnregisterHotKey(uint16_t& slot) {
  if (slot == 0) return true;
  const QString caption = Text(4444, "VANTREL");
  const HotKeyStatus status = hot_keys_.Unregister(slot);
  if (status != HotKeyStatus::kOk) {
    ShowMessageBox(Text(4507, "Setup Hotkeys failed! [HCDeActivateHotkey->UnregisterHotKey]"),
                   caption, kMbOk | kMbIconInformation);
    SystemErrorBox(QString::fromUtf8(HotKeyStatusText(status).data(),
                                     static_cast<qsizetype>(HotKeyStatusText(status).size())));
    return false;
  }
  if (atoms_.Delete(slot)) slot = 0;
  if (slot != 0) {
    ShowMessageBox(Text(4508, "Setup Hotkeys failed! [HCDeActivateHotkey->GlobalDeleteAtom]"),
                   caption, kMbOk | kMbIconInformation);
    SystemErrorBox(QStringLiteral("The hot-key name was not in the table."));
    return false;
  }
  return true;
}

// Dispatches pending hot-key events and runs the read or erase key for each id that matches a held
// slot; an id of 0 never matches, so a free slot ignores events, and nothing runs after Destroy.
void DesktopHost::HotKeyEvents() {
  if (destroyed_) return;
  for (int id : hot_keys_.Dispatch()) {
    if (id != 0 && id == read_slot_) {
      ReadKey();
    } else if (id != 0 && id == erase_slot_) {
      EraseKey();
    }
  }
}

// Read hot key: ignored in auto mode, while exiting and during a port search. When not connected
// it tries the stored settings, but gives up silently if the session is busy; with the dialog
// open, its menu items and scan buttons are disabled and a status line shown before the command
// goes to the worker.
void DesktopHost::ReadKey() {
  WorkerState& state = core_.context().worker;
  if (state.auto_mode.load() == 1 || exiting_) return;
  // The search opens and closes ports on the worker; a connect from here would be closed
  // under it.
  if (core_.search().Running()) return;
  VNT_CHECK_POINT();
  if (state.connected.load() != 1) {
    std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
    if (!lock.owns_lock()) return;
    core_.session().ConnectWithStoredSettings();
  }
  if (state.dialog_open.load() == 1) {
    UiPort& ui = core_.context().Ui();
    ui.SetMenuItemEnabled(kMenuScannerProperties, false);
    ui.SetMenuItemEnabled(kMenuHostDriverSettings, false);
    ui.StatusLog(Msg(4446, "Requesting Data ..."));
    ui.SetScanButtons({});
  }
  HandToWorker(core_, kCmdRead, state.Signal(kCmdRead));
}

// Same gate and connect as ReadKey; with the dialog open the scan buttons are cleared, a status
// line shown and the stored auto-mode switch written as "0" before the clear command goes to the
// worker.
void DesktopHost::EraseKey() {
  WorkerState& state = core_.context().worker;
  if (state.auto_mode.load() == 1 || exiting_) return;
  // The search opens and closes ports on the worker; a connect from here would be closed
  // under it.
  if (core_.search().Running()) return;
  VNT_CHECK_POINT();
  if (state.connected.load() != 1) {
    std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
    if (!lock.owns_lock()) return;
    core_.session().ConnectWithStoredSettings();
  }
  if (state.dialog_open.load() == 1) {
    UiPort& ui = core_.context().Ui();
    ui.SetScanButtons({});
    ui.StatusLog(Msg(4534, "Sending Clear Command..."));
    core_.context().settings.WriteString(keys::kAutoMode.name, "0");
  }
  HandToWorker(core_, kCmdClear, state.Signal(kCmdClear));
}

// Ends the program in order, retrying every 100 ms while the properties editor is busy or the
// session mutex is held; exiting_ is set only once both are free.
void DesktopHost::ExitCommand() {
  if (exiting_) return;
  // A pass of the properties editor stops at its next row, its set-time dialog closes, and
  // the exit follows.
  core_.context().worker.long_operation_abort.store(1);
  if (editor_ && editor_->Busy()) {
    editor_->Abort();
    QTimer::singleShot(100, this, [this] { ExitCommand(); });
    return;
  }
  // A dialog operation in one of its waits holds the session; the exit follows it.
  std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) {
    QTimer::singleShot(100, this, [this] { ExitCommand(); });
    return;
  }
  VNT_CHECK_POINT();
  exiting_ = true;
  // Rejecting the dialog ends the nested loop in RunDialog.
  if (MainDialog* d = port_.dialog()) d->reject();
  if (!core_.StopWorker(milliseconds(300))) {
    // The worker is inside a long step; the process ends around it without releasing
    // what it may still use.
    std::fprintf(stderr, "vantrel: the scanner worker did not end; leaving it behind\n");
    std::fflush(nullptr);
    std::_Exit(status_);
  }
  // Everything is released before the event loop is told to end with status_.
  Destroy();
  QCoreApplication::exit(status_);
}

// Releases everything once, in a fixed order; afterwards HotKeyEvents does nothing. The hot keys
// go before their notifier, the core's libraries before the editor, and the editor before the
// inspector library.
void DesktopHost::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  VNT_CHECK_POINT();
  core_.context().worker.long_operation_abort.store(1);
  auto_pulses_->Stop();
  CloseHelpWindow();
  UnregisterHotKey(read_slot_);
  UnregisterHotKey(erase_slot_);
  delete hot_key_notifier_;
  hot_key_notifier_ = nullptr;
  if (tray_) tray_->hide();
  core_.ReleaseLibraries();
  // The editor's window belongs to the inspector library: closed before the library goes.
  editor_.reset();
  // The bound table is cleared before its library is unloaded.
  inspector_table_ = InspectorLibrary{};
  if (inspector_) FreeSharedLibrary(inspector_);
  inspector_ = nullptr;
  // A splash still on the screen (the program ended from its event loop) is running code
  // of its library; ShowSplash releases it once the splash has returned.
  if (splash_ && !splash_showing_) {
    FreeSharedLibrary(splash_);
    splash_ = nullptr;
  }
  // The instance notifier is deleted before its channel closes.
  delete instance_notifier_;
  instance_notifier_ = nullptr;
  instance_.Close();
}

// Entry point of the desktop program: installs the crash handler, reads the switches, refuses to
// run without a display, then either leaves a running copy to answer or runs the host. Returns 2
// without a display and 0 when a running copy answered.
int DesktopMain(int argc, char** argv) {
  diag::CrashHandlerOptions crash_options;
  crash_options.support_address = kSupportAddress;
  crash_options.show_box = true;
  diag::InstallCrashHandler(crash_options);
  VNT_CHECK_POINT();
  DesktopOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The switch counts anywhere in an argument, and only as written.
    if (arg.find("/MINIMIZE") != std::string::npos) options.minimize = true;
    // "--settings=/etc/v.ini" gives "/etc/v.ini"; the separate form takes the next argument and
    // skips over it.
    if (arg.starts_with("--settings=")) options.settings_file = arg.substr(11);
    if (arg == "--settings" && i + 1 < argc) options.settings_file = argv[++i];
  }
  // Any one of the three variables counts as a display; with none set the message points to the
  // headless mode.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "vantrel: no display to show the tray program on; run 'vantrel --headless' "
                 "(see --help)\n");
    return 2;
  }
  // The worker and every later thread inherit the mask; the host takes the end_signals itself.
  sigset_t set = EndSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A write to a closed socket then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  QApplication app(argc, argv);
  // Closing the main dialog must not end the program; it keeps running in the tray.
  QApplication::setQuitOnLastWindowClosed(false);
  diag::Trace("App Loading: WinMain");
  // Checked after QApplication exists and before the host is built, so a second copy never makes
  // its own tray or worker.
  if (DesktopHost::AskRunningCopy()) return 0;
  diag::Trace(keys::kVersionValue);
  DesktopHost host(options);
  return host.Run();
}

}  // namespace vnt
