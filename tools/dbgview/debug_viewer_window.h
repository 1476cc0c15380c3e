#pragma once

#include <QFile>
#include <QMainWindow>

class QLabel;
class QTreeWidget;

namespace vnt::dbgview {

// The viewer's window: one row per trace line, with the time it arrived; Save writes them
// all to a text file ("hh:mm:ss.zzz<TAB>line" per line).
class DebugViewerWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `output`: when not empty, every line is also appended to that file as it arrives.
  explicit DebugViewerWindow(const QString& output = {}, QWidget* parent = nullptr);

 public slots:
  void AddLine(const QByteArray& line);

 private slots:
  void Save();
  void Clear();

 private:
  QTreeWidget* list_;
  QLabel* count_;
  QFile output_;
};

}  // namespace vnt::dbgview
