#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "scanner/scanner_search.h"

class QWidget;

namespace vnt {

class ScannerSearchDialog;

// How the worker's search reaches the windows: every call runs on the user-interface
// thread (a blocking queued call from the worker), on the search dialog while one is open.
// It lives as long as the worker, longer than any search dialog: a search keeps running
// for a moment after its dialog was cancelled, and its calls then change nothing.
class ScannerSearchView final : public QObject, public SearchView {
 public:
  // `found` runs on the user-interface thread with the port found ("COM3"); the tray
  // program shows it in the main dialog's port list there.
  explicit ScannerSearchView(std::function<void(const QString&)> found = {});

  // The open search dialog (nullptr: none). User-interface thread.
  void Attach(ScannerSearchDialog* dialog);
  ScannerSearchDialog* dialog() const { return dialog_.data(); }

  void ShowPort(std::string_view port) override;
  void ShowProgress(std::string_view text) override;
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
  void Found(std::string_view port) override;
  void Close() override;

 private:
  void OnUiThread(const std::function<void()>& fn);

  QPointer<ScannerSearchDialog> dialog_;
  std::function<void(const QString&)> found_;
};

// A modal box over `owner` (nullptr: none) with the program's box styles (buttons, icon,
// kept on top when system-modal); returns the answer (kIdOk, kIdYes, ...).
int ShowSearchBox(QWidget* owner, const QString& text, const QString& caption, unsigned style);

}  // namespace vnt
