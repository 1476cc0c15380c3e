#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "core/ui_port.h"

namespace vnt {

class MainDialog;

// The UI port of the desktop program. Every call reaches the user-interface thread: made
// there it runs at once; made on the scanner worker it is a blocking queued invocation, so
// the worker waits until the user-interface thread has handled it, as with a sent window
// message. The user-interface thread's own waits run a local event loop, so the worker's
// calls are handled while it waits and neither thread can stall the other.
//
// Status lines, buttons and labels go to the main dialog while one is open and are dropped
// otherwise.
class QtUiPort final : public QObject, public UiPort {
 public:
  QtUiPort();

  // The open main dialog (nullptr: none). Set and cleared on the user-interface thread.
  void SetDialog(MainDialog* dialog);
  MainDialog* dialog() const;
  // Runs the main dialog's Connect for the worker (auto mode). Set by the host.
  void SetConnectHandler(std::function<void()> handler) { connect_ = std::move(handler); }

  void StatusLog(std::string_view line) override;
  void ClearStatusList() override;
  void SetScanButtons(ScanButtons buttons) override;
  void SetLabel(UiLabel label, std::string_view text) override;
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
  void SetMenuItemEnabled(int item, bool enabled) override;
  void RequestConnect() override;
  bool IsOwnWindow(unsigned long window) override;
  void Wait(std::chrono::milliseconds duration) override;

  // Runs fn on the user-interface thread and returns when it has run.
  void OnUiThread(const std::function<void()>& fn);

 private:
  QPointer<MainDialog> dialog_;
  std::function<void()> connect_;
};

// A modal message box with the program's styles (icon, buttons, system-modal, foreground);
// returns the answer. User-interface thread only.
int ShowMessageBox(const QString& text, const QString& caption, unsigned style);

}  // namespace vnt
