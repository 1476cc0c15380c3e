/*
 * Forwards each core UI request to the main dialog on the user-interface thread. Each method
 * converts its text to QString on the calling thread, then hands a lambda to OnUiThread, which
 * runs it at once on that thread or blocks the caller on a queued invocation until it has run.
 * dialog_ is a QPointer, so calls after the dialog is destroyed see null and are dropped. Wait
 * runs a local event loop, so queued calls keep being served.
 */
#include "app/qt/qt_ui_port.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "app/qt/main_dialog.h"
#include "dialogs/common/message_box.h"
#include "resources/ascii_text.h"

// The icons are compiled into the static library; its resources are registered by hand.
static void InitDesktopResources() {
  Q_INIT_RESOURCE(desktop);
}

namespace vnt {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int ShowMessageBox(const QString& text, const QString& caption, unsigned style) {
  QMessageBox box;
  return ExecMessageBox(box, text, caption, style);
}

QtUiPort::QtUiPort() {
  InitDesktopResources();
}

void QtUiPort::SetDialog(MainDialog* dialog) {
  dialog_ = dialog;
}

MainDialog* QtUiPort::dialog() const {
  return dialog_.data();
}

void QtUiPort::OnUiThread(const std::function<void()>& fn) {
  // thread() is the thread this object lives in. Calling fn directly here is required, because a
  // blocking queued invocation aimed at the caller's own thread would deadlock.
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void QtUiPort::StatusLog(std::string_view line) {
  // Control bytes of a barcode are shown escaped (\x1B), as on the console.
  const QString text = ToQString(EscapeControlBytes(line));
  // Capturing text by reference works because OnUiThread returns only after the lambda has run.
  OnUiThread([&] {
    if (dialog_) dialog_->AppendStatus(text);
  });
}

void QtUiPort::ClearStatusList() {
  OnUiThread([&] {
    if (dialog_) dialog_->ClearStatus();
  });
}

void QtUiPort::SetScanButtons(ScanButtons buttons) {
  OnUiThread([&] {
    if (dialog_) dialog_->SetButtons(buttons);
  });
}

void QtUiPort::SetLabel(UiLabel label, std::string_view text) {
  const QString value = ToQString(text);
  OnUiThread([&] {
    if (dialog_) dialog_->SetLabelText(label, value);
  });
}

int QtUiPort::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  int answer = kIdOk;
  const QString body = ToQString(text);
  const QString title = ToQString(caption);
  OnUiThread([&] { answer = ShowMessageBox(body, title, style); });
  return answer;
}

void QtUiPort::SetMenuItemEnabled(int item, bool enabled) {
  OnUiThread([&] {
    if (dialog_) dialog_->SetMenuEnabled(item, enabled);
  });
}

void QtUiPort::RequestConnect() {
  OnUiThread([&] {
    if (connect_) connect_();
  });
}

bool QtUiPort::IsOwnWindow(unsigned long window) {
  bool own = false;
  OnUiThread([&] {
    if (!dialog_) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // A zero id means the widget has no native window yet, so it is never matched.
      if (w->isVisible() && w->internalWinId() != 0 &&
          static_cast<unsigned long>(w->internalWinId()) == window) {
        own = true;
      }
    }
  });
  return own;
}

void QtUiPort::Wait(std::chrono::milliseconds duration) {
  // The event loop keeps running: the tray, the windows and the worker's port calls are
  // handled while the user-interface thread waits.
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace vnt
