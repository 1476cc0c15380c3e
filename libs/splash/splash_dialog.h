#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

namespace vnt::splash {

// The start-up picture: a dark panel with a barcode, the product name and the version,
// drawn in code. Closes itself after `duration_ms`.
class SplashDialog : public QDialog {
 public:
  SplashDialog(QWidget* owner, const QString& version, int duration_ms);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QString version_;
  QTimer timer_;
};

}  // namespace vnt::splash
