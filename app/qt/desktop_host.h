#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

class QWidget;

#include "app/qt/qt_ui_port.h"
#include "dialogs/settings/keystroke_setup_dialog.h"
#include "dialogs/scanner_properties/property_grid_library.h"
#include "dialogs/scanner_properties/scanner_properties_editor.h"
#include "host/host_core.h"
#include "platform/dynlib.h"
#include "platform/instance_channel.h"
#include "platform/x11/atom_table.h"
#include "platform/x11/global_hot_keys.h"

class QAction;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;
class QWidget;

namespace vnt {

class AutoStartPulses;
class MainDialog;
class ScannerSearchView;

struct DesktopOptions {
  bool minimize = false;      // "/MINIMIZE" on the command line
  std::string settings_file;  // empty: the usual vnt.ini
};

// The tray program: the start-up sequence with the splash, the tray icon and its menu, the
// main dialog, the global hot keys and the single-instance server, then the event loop,
// and the orderly shutdown. Lives on the user-interface thread.
class DesktopHost final : public QObject {
 public:
  explicit DesktopHost(DesktopOptions options);
  ~DesktopHost() override;

  // The instance server's name: the window class and the user.
  static QString InstanceName();
  // Asks a running copy to open its main dialog; true when one answered.
  static bool AskRunningCopy();

  // Start-up, event loop and shutdown; returns the exit status.
  int Run();

  // Opens the main dialog modally (tray "&Terminal...", a second copy), when none is open
  // and start-up is complete.
  void OpenDialogFromTray();
  // The ODBC connection wizard (the Host Driver Settings dialog's "Configure ODBC ..."):
  // `settings_dialog` is hidden while it runs. True when it was finished and saved.
  bool OpenOdbcWizard(QWidget* settings_dialog);
  // The exit command: the worker hand-shake, then the destruction steps.
  void ExitCommand();
  // The hot-key actions (ignored in auto mode).
  void ReadKey();
  void EraseKey();
  // The pre-read or post-read action editor, owned by `parent` (the settings dialog opens
  // it with its two read-action buttons); true when a save wrote the settings.
  bool EditReadEvent(QWidget* parent, ReadMoment moment);
  // "Host Driver Settings", opened from the main dialog's menu; nothing while one is open.
  void OpenHostSettings();
  // The keystroke setup's registration: the read or clear slot's key replaced by `text`.
  bool RegisterSlotHotKey(HotKeySlot slot, const std::string& text);

  HostCore& core() { return core_; }
  QSystemTrayIcon* tray() const { return tray_; }
  QMenu* tray_menu() const { return tray_menu_.get(); }
  MainDialog* dialog() const { return port_.dialog(); }

 private:
  bool StartUp();
  bool LoadInspector();
  void Fatal(const std::string& message);
  void CreateTray();
  void ShowTrayMenu();
  void StartInstanceServer();
  void RegisterHotKeys();
  bool RegisterHotKey(uint16_t& slot, const std::string& text);
  bool UnregisterHotKey(uint16_t& slot);
  void HotKeyEvents();
  void ShowSplash();
  void RunDialog();
  void ShowAbout();
  void OpenHelp();
  void Destroy();
  void SayOnce(const QString& text);

  DesktopOptions options_;
  // Outlives the worker, whose search shows itself through it.
  std::unique_ptr<ScannerSearchView> search_view_;
  HostCore core_;
  QtUiPort port_;
  LibraryHandle splash_ = nullptr;
  LibraryHandle inspector_ = nullptr;
  InspectorLibrary inspector_table_;
  std::unique_ptr<ScannerPropertiesEditor> editor_;
  QSystemTrayIcon* tray_ = nullptr;
  std::unique_ptr<QMenu> tray_menu_;
  QAction* terminal_ = nullptr;
  InstanceChannel instance_;
  QSocketNotifier* instance_notifier_ = nullptr;
  std::unique_ptr<AutoStartPulses> auto_pulses_;
  GlobalHotKeys hot_keys_;
  AtomTable atoms_;
  uint16_t read_slot_ = 0;
  uint16_t erase_slot_ = 0;
  QSocketNotifier* hot_key_notifier_ = nullptr;
  bool hot_keys_off_said_ = false;
  bool splash_showing_ = false;
  bool fatal_ = false;
  bool exiting_ = false;
  bool destroyed_ = false;
  int status_ = 0;
};

// `vantrel` without --headless: the tray program.
int DesktopMain(int argc, char** argv);

}  // namespace vnt
