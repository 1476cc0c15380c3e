#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "dialogs/settings/keystroke_setup_dialog.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace vnt {

class CoreContext;
class KeystrokeSink;
class LogSink;

enum class ReadEventSide { kPreRead, kPostRead };

// What the Host Driver Settings dialog acts on. The hooks are wired by the front end; an
// empty window hook makes its button say that the window is not part of this build.
struct HostSettingsServices {
  CoreContext& context;
  LogSink& log_sink;
  KeystrokeSink& keystroke_sink;
  // The user switched the database sink: rows it skips from now on are not failures.
  std::function<void()> reset_database_sink_failure;
  // Applies the library list's text: stores LIBVER and reloads the library when it names
  // another build (debug mode on for a debug build). 1 on success, 0 after a failed load
  // (the program then ends through its fatal exit).
  std::function<int(const std::string& list_text)> apply_library;
  RegisterHotKeyFn register_hot_key;
  std::function<void()> open_odbc_wizard;
  // Opens the pre-read or post-read action editor, owned by `owner` (this dialog).
  std::function<void(QWidget* owner, ReadEventSide side)> open_event_editor;
};

// "Host Driver Settings": switches the three sinks, opens each sink's setup, the read-event
// editors, the start-with-the-session and start-minimized choices and the communication
// library. Every check box takes effect and is stored at the click, so Cancel undoes none
// of them; OK applies the library choice. While it exists the context's settings-open flag
// is set, so that it is never opened twice.
class HostSettingsDialog final : public QDialog {
 public:
  explicit HostSettingsDialog(HostSettingsServices services, QWidget* parent = nullptr);
  ~HostSettingsDialog() override;

  // Whether a settings dialog is open now (its openers then do nothing).
  static bool IsOpen(const CoreContext& context);

  // Shows the dialog application-modal and returns when it ends. Unlike exec(), the
  // dialog may hide itself meanwhile (the setup dialogs hide it while they run).
  int Run();

  // The setup dialogs open from here; hooks for tests, which drive them before they run.
  std::function<void(QDialog& dialog)> before_setup_dialog;

  void accept() override;

 private:
  void Build();
  void Load();
  void SwitchSink(int id, bool checked);
  void OpenFileSetup();
  void OpenKeystrokeSetup();
  void OpenOdbcWizard();
  void OpenEventEditor(ReadEventSide side);
  void NotInThisBuild(const char* what);
  void RunSetup(QDialog& dialog);

  HostSettingsServices services_;
  QCheckBox* odbc_ = nullptr;
  QCheckBox* file_ = nullptr;
  QCheckBox* keys_ = nullptr;
  QPushButton* odbc_button_ = nullptr;
  QPushButton* file_button_ = nullptr;
  QPushButton* keys_button_ = nullptr;
  QCheckBox* run_ = nullptr;
  QCheckBox* minimize_ = nullptr;
  QComboBox* library_ = nullptr;
};

}  // namespace vnt
