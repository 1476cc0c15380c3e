#pragma once

#include <QLineEdit>

#include "dialogs/settings/hot_key_text.h"

namespace vnt {

// The virtual-key code of a Qt key (with the keypad flag for the number block); 0 when the
// key has none (modifiers alone, keys this program cannot register).
int VirtualKeyForQtKey(int qt_key, bool keypad);

// A key-combination control: pressing a key with its modifiers makes it the control's
// value, shown as "Ctrl + Alt + R". A key without modifiers and a key with Shift alone are
// not hot keys on their own (they would swallow ordinary typing), so the control adds Alt
// to them. Backspace alone empties the control; Tab, Enter and Esc alone do what they do in
// any dialog.
class HotKeyEdit final : public QLineEdit {
 public:
  explicit HotKeyEdit(QWidget* parent = nullptr);

  void SetCombo(const HotKeyCombo& combo);
  const HotKeyCombo& Combo() const { return combo_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void ShowCombo();

  HotKeyCombo combo_;
};

// The text the control shows for a value: modifiers and the key's name, "None" when empty.
QString HotKeyLabel(const HotKeyCombo& combo);

}  // namespace vnt
