#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

class QLineEdit;

namespace vnt {

class HotKeyEdit;
class KeystrokeSink;
class SettingsStore;

enum class HotKeySlot { kRead, kErase };

// Registers a hot-key string for a slot, replacing the slot's earlier key. true when it is
// registered or the string means "not set"; false after a failure, having told the user.
using RegisterHotKeyFn = std::function<bool(HotKeySlot slot, const std::string& text)>;

// "Keystroke setup...": the manual read and clear hot keys and the keystroke sink's template.
// OK registers each hot key and stores it only when that worked; a key that could not be
// registered gives its slot back its stored key, so the slot keeps working as the settings
// file says. The template is always stored and handed to the sink. Cancel changes nothing.
// The dialog it was opened from (if any) is hidden while it runs.
class KeystrokeSetupDialog final : public QDialog {
 public:
  KeystrokeSetupDialog(const SettingsStore& settings, KeystrokeSink& keystroke_sink,
                       RegisterHotKeyFn register_hot_key, QWidget* opener = nullptr);
  ~KeystrokeSetupDialog() override;

  HotKeyEdit* ReadKeyEdit() const { return read_key_; }
  HotKeyEdit* EraseKeyEdit() const { return erase_key_; }

  void accept() override;

 private:
  void Build();
  void Apply(HotKeyEdit* edit, HotKeySlot slot, std::string_view key_name);

  const SettingsStore& settings_;
  KeystrokeSink& keystroke_sink_;
  RegisterHotKeyFn register_hot_key_;
  QPointer<QWidget> opener_;
  HotKeyEdit* read_key_ = nullptr;
  HotKeyEdit* erase_key_ = nullptr;
  QLineEdit* fields_ = nullptr;
};

}  // namespace vnt
