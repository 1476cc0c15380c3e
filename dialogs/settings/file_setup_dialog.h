#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vnt {

class LogSink;
class SettingsStore;

// "File setup...": the log-file sink's folder and file name (with their date variables), the
// template of one log line and "Pause timer while reading barcodes." (HALTTIMER). Nothing is
// written before OK; OK writes the settings file and hands the three texts to the sink, so
// they apply from the next barcode on.
class FileSetupDialog final : public QDialog {
 public:
  // Asks for a folder under a title; an empty answer means none was chosen.
  using FolderPicker = std::function<QString(QWidget* parent, const QString& title)>;

  FileSetupDialog(const SettingsStore& settings, LogSink& log_sink, QWidget* parent = nullptr);

  // Replaces the desktop's folder picker (tests).
  void SetFolderPicker(FolderPicker picker) { pick_folder_ = std::move(picker); }

  // The name box a chosen variable is appended to: the folder box or the file box, whichever
  // the user last touched.
  QLineEdit* InsertionTarget() const { return target_; }

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void Load();
  void AppendVariable(int index);
  void PickFolder();
  void SetDefaults();

  const SettingsStore& settings_;
  LogSink& log_sink_;
  FolderPicker pick_folder_;
  QLineEdit* dir_ = nullptr;
  QLineEdit* file_ = nullptr;
  QLineEdit* fields_ = nullptr;
  QComboBox* variables_ = nullptr;
  QCheckBox* halt_timer_ = nullptr;
  QLineEdit* target_ = nullptr;
};

}  // namespace vnt
