/*
 * Turns key presses into hot-key combinations of modifier flags plus a virtual-key code, and names
 * such combinations for display. VirtualKeyForQtKey maps Qt key codes through the number-pad
 * rules, letters and digits, function keys and the kKeyCodes table. HotKeyLabel turns codes back
 * into names through kKeyNames, the pad-digit and F-key ranges, and finally DescribeHotKey. In
 * HotKeyEdit, event() decides which keys reach keyPressEvent, which builds the combo; SetCombo
 * stores it and refreshes the read-only text.
 */
#include "dialogs/settings/hot_key_edit.h"

#include <QKeyEvent>
#include <array>

namespace vnt {
namespace {

// One Qt key paired with a virtual-key code; several Qt keys share a code when they are the
// shifted and unshifted characters of one key.
struct KeyCode {
  int qt_key;
  int vk;
};

// Keys whose code is not their character. The shifted punctuation of a US keyboard maps to
// the key it sits on, since the key code names the key, not the character.
constexpr std::array kKeyCodes = {
    KeyCode{Qt::Key_Backspace, 8},     KeyCode{Qt::Key_Tab, 9},
    KeyCode{Qt::Key_Return, 13},       KeyCode{Qt::Key_Enter, 13},
    KeyCode{Qt::Key_Pause, 19},        KeyCode{Qt::Key_CapsLock, 20},
    KeyCode{Qt::Key_Escape, 27},       KeyCode{Qt::Key_Space, 32},
    KeyCode{Qt::Key_PageUp, 33},       KeyCode{Qt::Key_PageDown, 34},
    KeyCode{Qt::Key_End, 35},          KeyCode{Qt::Key_Home, 36},
    KeyCode{Qt::Key_Left, 37},         KeyCode{Qt::Key_Up, 38},
    KeyCode{Qt::Key_Right, 39},        KeyCode{Qt::Key_Down, 40},
    KeyCode{Qt::Key_Print, 44},        KeyCode{Qt::Key_Insert, 45},
    KeyCode{Qt::Key_Delete, 46},       KeyCode{Qt::Key_NumLock, 144},
    KeyCode{Qt::Key_ScrollLock, 145},  KeyCode{Qt::Key_Semicolon, 186},
    KeyCode{Qt::Key_Colon, 186},       KeyCode{Qt::Key_Equal, 187},
    KeyCode{Qt::Key_Plus, 187},        KeyCode{Qt::Key_Comma, 188},
    KeyCode{Qt::Key_Less, 188},        KeyCode{Qt::Key_Minus, 189},
    KeyCode{Qt::Key_Underscore, 189},  KeyCode{Qt::Key_Period, 190},
    KeyCode{Qt::Key_Greater, 190},     KeyCode{Qt::Key_Slash, 191},
    KeyCode{Qt::Key_Question, 191},    KeyCode{Qt::Key_QuoteLeft, 192},
    KeyCode{Qt::Key_AsciiTilde, 192},  KeyCode{Qt::Key_BracketLeft, 219},
    KeyCode{Qt::Key_BraceLeft, 219},   KeyCode{Qt::Key_Backslash, 220},
    KeyCode{Qt::Key_Bar, 220},         KeyCode{Qt::Key_BracketRight, 221},
    KeyCode{Qt::Key_BraceRight, 221},  KeyCode{Qt::Key_Apostrophe, 222},
    KeyCode{Qt::Key_QuoteDbl, 222},    KeyCode{Qt::Key_Exclam, '1'},
    KeyCode{Qt::Key_At, '2'},          KeyCode{Qt::Key_NumberSign, '3'},
    KeyCode{Qt::Key_Dollar, '4'},      KeyCode{Qt::Key_Percent, '5'},
    KeyCode{Qt::Key_AsciiCircum, '6'}, KeyCode{Qt::Key_Ampersand, '7'},
    KeyCode{Qt::Key_Asterisk, '8'},    KeyCode{Qt::Key_ParenLeft, '9'},
    KeyCode{Qt::Key_ParenRight, '0'},
};

// Names of the keys whose code is not their character.
struct KeyName {
  int vk;
  const char* name;
};
// Searched before the pad-digit and F-key ranges. The pad operators 106, 107 and 109 to 111 are
// named here because they fall outside the 96..105 digit range.
constexpr KeyName kKeyNames[] = {
    {8, "Backspace"}, {9, "Tab"},     {13, "Enter"},   {19, "Pause"},     {20, "Caps Lock"},
    {27, "Esc"},      {32, "Space"},  {33, "Page Up"}, {34, "Page Down"}, {35, "End"},
    {36, "Home"},     {37, "Left"},   {38, "Up"},      {39, "Right"},     {40, "Down"},
    {44, "Print"},    {45, "Insert"}, {46, "Delete"},  {106, "Num *"},    {107, "Num +"},
    {109, "Num -"},   {110, "Num ."}, {111, "Num /"},  {144, "Num Lock"}, {145, "Scroll Lock"},
    {186, ";"},       {187, "="},     {188, ","},      {189, "-"},        {190, "."},
    {191, "/"},       {192, "`"},     {219, "["},      {220, "\\"},       {221, "]"},
    {222, "'"},
};

}  // namespace

int VirtualKeyForQtKey(int qt_key, bool keypad) {
  if (keypad) {
    // Keypad digits map to 96..105, e.g. Key_7 with the keypad flag gives 96 + 7 = 103. Other
    // keypad keys, such as Enter, fall through to the ordinary rules below.
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return 96 + (qt_key - Qt::Key_0);
    switch (qt_key) {
      case Qt::Key_Asterisk:
        return 106;
      case Qt::Key_Plus:
        return 107;
      case Qt::Key_Minus:
        return 109;
      case Qt::Key_Period:
        return 110;
      case Qt::Key_Slash:
        return 111;
      default:
        break;
    }
  }
  // Qt's codes for A..Z and 0..9 equal the upper-case ASCII letters and digits, which are also
  // their virtual-key codes, so they pass through unchanged.
  if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) ||
      (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)) {
    return qt_key;
  }
  // F1..F24 become 112..135, e.g. F5 gives 112 + 4 = 116.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 112 + (qt_key - Qt::Key_F1);
  for (const KeyCode& code : kKeyCodes) {
    if (code.qt_key == qt_key) return code.vk;
  }
  // A modifier pressed alone and any key not listed above end here.
  return 0;
}

QString HotKeyLabel(const HotKeyCombo& combo) {
  if (combo.empty()) return QStringLiteral("None");
  QString text;
  if (combo.ctrl) text += QStringLiteral("Ctrl + ");
  if (combo.alt) text += QStringLiteral("Alt + ");
  if (combo.shift) text += QStringLiteral("Shift + ");
  if (combo.win) text += QStringLiteral("Win + ");
  // Named keys are tried first, then pad digits (99 gives Num 3) and F keys (116 gives F5).
  // Letters and digits fall through to DescribeHotKey, and its all-zero flags keep the modifier
  // names from being added a second time.
  for (const KeyName& key : kKeyNames) {
    if (key.vk == combo.vk) return text + QLatin1String(key.name);
  }
  if (combo.vk >= 96 && combo.vk <= 105) return text + QStringLiteral("Num %1").arg(combo.vk - 96);
  if (combo.vk >= 112 && combo.vk <= 135) return text + QStringLiteral("F%1").arg(combo.vk - 111);
  const std::string described = DescribeHotKey("0|0|0|0|" + std::to_string(combo.vk));
  return text + QString::fromStdString(described);
}

HotKeyEdit::HotKeyEdit(QWidget* parent) : QLineEdit(parent) {
  // Read-only and without a context menu, so typing and pasting cannot change the text; it changes
  // only through ShowCombo.
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
  ShowCombo();
}

void HotKeyEdit::SetCombo(const HotKeyCombo& combo) {
  combo_ = combo;
  ShowCombo();
}

void HotKeyEdit::ShowCombo() {
  setText(HotKeyLabel(combo_));
}

// Takes key presses ahead of QLineEdit's own handling and ShortcutOverride ahead of the window's
// shortcuts. Accepting a ShortcutOverride makes Qt deliver the combination to this control as a
// key press instead of firing a matching shortcut. Escape, Return and Enter are left unaccepted so
// the dialog still sees them.
bool HotKeyEdit::event(QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
    return QLineEdit::event(event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad flag is dropped so that a keypad key counts as unmodified in the Tab and dialog-key
  // tests.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  // Tab and Shift+Tab move the focus, as in any dialog.
  if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
      (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    return QLineEdit::event(event);
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Every other combination is the control's to take, not a shortcut of the window.
    const bool dialog_key =
        mods == Qt::NoModifier && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
                                   key->key() == Qt::Key_Enter);
    if (!dialog_key) key->accept();
    return true;
  }
  // Every key press other than Tab and Shift+Tab goes straight to this class's keyPressEvent.
  keyPressEvent(key);
  return true;
}

void HotKeyEdit::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Plain means no modifier except the keypad flag, so the pad's Enter counts as Enter here.
  const bool plain = (mods & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && event->key() == Qt::Key_Backspace) {
    SetCombo(HotKeyCombo{});
    return;
  }
  // Enter and Esc on their own stay the dialog's OK and Cancel.
  if (plain && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
                event->key() == Qt::Key_Enter)) {
    // Ignored so the press propagates to the dialog, which treats it as OK or Cancel.
    event->ignore();
    return;
  }
  const int vk = VirtualKeyForQtKey(event->key(), mods & Qt::KeypadModifier);
  // Keys with no code, such as a lone modifier, are swallowed and leave the value unchanged.
  if (vk == 0) {
    event->accept();
    return;
  }
  HotKeyCombo combo;
  combo.ctrl = mods & Qt::ControlModifier;
  combo.alt = mods & Qt::AltModifier;
  combo.shift = mods & Qt::ShiftModifier;
  combo.win = mods & Qt::MetaModifier;
  combo.vk = vk;
  // With none of Ctrl, Alt or Win held, Alt is added: R gives Alt + R, and Shift+R gives Alt +
  // Shift + R.
  if (!combo.ctrl && !combo.alt && !combo.win) combo.alt = true;
  SetCombo(combo);
  event->accept();
}

void HotKeyEdit::keyReleaseEvent(QKeyEvent* event) {
  // Releases are swallowed so the line edit never sees them.
  event->accept();
}

}  // namespace vnt
