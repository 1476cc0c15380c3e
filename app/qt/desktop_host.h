#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "app/qt/qt_ui_port.h"
#include "host/host_core.h"
#include "platform/dynlib.h"
#include "platform/instance_channel.h"
#include "platform/x11/atom_table.h"
#include "platform/x11/global_hot_keys.h"

class QAction;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;

namespace vnt {

class AutoStartPulses;
class MainDialog;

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
  // The exit command: the worker hand-shake, then the destruction steps.
  void ExitCommand();
  // The hot-key actions (ignored in auto mode).
  void ReadKey();
  void EraseKey();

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
  HostCore core_;
  QtUiPort port_;
  LibraryHandle splash_ = nullptr;
  LibraryHandle inspector_ = nullptr;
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
