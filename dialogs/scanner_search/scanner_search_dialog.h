#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QComboBox;
class QLabel;
class QPushButton;

namespace vnt {

class ScannerSearch;
class ScannerSearchView;

// "Scanner search tool ...": the port being tried, a progress text and Cancel, while the
// scanner worker runs the search. The worker closes the dialog when the search ends;
// Cancel (and closing the window, or Esc) stops the search before its next port. Every
// control's objectName is "id" followed by its control id.
class ScannerSearchDialog final : public QDialog {
 public:
  // How long the dialog keeps offering the search to a worker that is still busy.
  static constexpr int kHandOverMs = 5000;
  // How long Run waits, at most, for a cancelled search to finish the port in hand.
  static constexpr int kFinishMs = 15000;

  ScannerSearchDialog(ScannerSearch& search, ScannerSearchView& view, QWidget* parent = nullptr);
  ~ScannerSearchDialog() override;

  // Shows the dialog modally and hands the search to the worker; returns when the dialog
  // has closed and the worker has left the search.
  int Run();

  // The worker's calls, through the view (user-interface thread).
  void ShowPort(const QString& port);
  void ShowProgress(const QString& text);
  // The search has ended: the dialog closes without cancelling it.
  void Finish();

  void reject() override;

 private:
  void HandOver();

  ScannerSearch& search_;
  ScannerSearchView& view_;
  QComboBox* ports_ = nullptr;
  QLabel* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer hand_over_;
  QElapsedTimer offered_;
};

}  // namespace vnt
