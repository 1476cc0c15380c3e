/*
 * Carries the worker's search calls over to the user-interface thread. Each method first turns its
 * UTF-8 text into a QString, then runs a lambda through OnUiThread. OnUiThread runs the lambda
 * directly on the object's own thread and otherwise blocks the caller until the UI thread has run
 * it. The dialog is reached through a QPointer, so calls arriving after the dialog is detached or
 * destroyed change nothing.
 */
#include "dialogs/scanner_search/scanner_search_view.h"

#include <QMessageBox>
#include <QThread>

#include "core/ui_port.h"
#include "dialogs/common/message_box.h"
#include "dialogs/scanner_search/scanner_search_dialog.h"

namespace vnt {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int ShowSearchBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) {
  QMessageBox box(owner);
  box.setObjectName(QStringLiteral("searchBox"));
  return ExecMessageBox(box, text, caption, style);
}

ScannerSearchView::ScannerSearchView(std::function<void(const QString&)> found)
    : found_(std::move(found)) {}

void ScannerSearchView::Attach(ScannerSearchDialog* dialog) {
  dialog_ = dialog;
}

void ScannerSearchView::OnUiThread(const std::function<void()>& fn) {
  // A blocking queued call made from the object's own thread would wait on itself, so the lambda
  // is run directly instead.
  if (QThread::currentThread() == thread()) {
    fn();
    return;
  }
  // The lambdas capture locals by reference; the blocking call keeps those locals alive until the
  // lambda has run.
  QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void ScannerSearchView::ShowPort(std::string_view port) {
  const QString text = ToQString(port);
  OnUiThread([&] {
    if (dialog_) dialog_->ShowPort(text);
  });
}

void ScannerSearchView::ShowProgress(std::string_view text) {
  const QString value = ToQString(text);
  OnUiThread([&] {
    if (dialog_) dialog_->ShowProgress(value);
  });
}

int ScannerSearchView::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  const QString body = ToQString(text);
  const QString title = ToQString(caption);
  int answer = kIdOk;
  // With no dialog attached, data() is null and the box opens without an owner.
  OnUiThread([&] { answer = ShowSearchBox(dialog_.data(), body, title, style); });
  return answer;
}

void ScannerSearchView::Found(std::string_view port) {
  const QString text = ToQString(port);
  OnUiThread([&] {
    if (found_) found_(text);
  });
}

void ScannerSearchView::Close() {
  OnUiThread([&] {
    if (dialog_) dialog_->Finish();
  });
}

}  // namespace vnt
