/*
 * Edits the manual read and erase hot keys and the keystroke data fields. The constructor builds
 * the controls, hides the opener and fills the controls from the settings store and the keystroke
 * sink; the destructor shows the opener again. On OK each hot key is registered through the
 * injected function and stored only if registration succeeds. The fields then go to both the live
 * sink and the store, while Cancel changes nothing.
 */
#include "dialogs/settings/keystroke_setup_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "delivery/keystroke_sink.h"
#include "dialogs/settings/dialog_units.h"
#include "dialogs/settings/help_topic.h"
#include "dialogs/settings/hot_key_edit.h"
#include "resources/help_topics.h"

namespace vnt {

KeystrokeSetupDialog::KeystrokeSetupDialog(const SettingsStore& settings,
                                           KeystrokeSink& keystroke_sink,
                                           RegisterHotKeyFn register_hot_key, QWidget* opener)
    : QDialog(nullptr),
      settings_(settings),
      keystroke_sink_(keystroke_sink),
      register_hot_key_(std::move(register_hot_key)),
      opener_(opener) {
  Build();
  // The opener stays hidden until this object is destroyed, not merely until it is closed, because
  // only the destructor shows it again.
  if (opener_) opener_->hide();
  fields_->setText(QString::fromStdString(keystroke_sink_.Settings().fields));
  HotKeyCombo combo;
  // The parse result is not checked: a string with fewer than four pieces leaves an empty combo,
  // shown as None. The same combo is reused safely because HotKeyFromString resets it first.
  HotKeyFromString(settings_.Read(keys::kReadHotKey), combo);
  read_key_->SetCombo(combo);
  HotKeyFromString(settings_.Read(keys::kEraseHotKey), combo);
  erase_key_->SetCombo(combo);
}

KeystrokeSetupDialog::~KeystrokeSetupDialog() {
  if (opener_) opener_->show();
}

void KeystrokeSetupDialog::Build() {
  setObjectName(QStringLiteral("keystrokeSetupDialog"));
  setWindowTitle(QStringLiteral("Keystroke setup..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  const DialogUnits du(font());
  setFixedSize(du.Rect(0, 0, 358, 107).size());

  auto* group = new QGroupBox(QStringLiteral("Manual read/clear activation:"), this);
  du.Place(group, -1, 10, 5, 340, 73);
  auto* icon = new QLabel(this);
  du.Place(icon, -1, 21, 25, 20, 20);
  const QRect icon_rect = du.Rect(0, 0, 20, 20);
  icon->setPixmap(style()
                      ->standardIcon(QStyle::SP_ComputerIcon)
                      .pixmap(std::min(icon_rect.width(), icon_rect.height())));
  auto* read_label =
      new QLabel(QStringLiteral("Select key combination to activate manual read:"), this);
  du.Place(read_label, -1, 50, 25, 154, 8);
  read_key_ = new HotKeyEdit(this);
  du.Place(read_key_, 1000, 210, 22, 97, 13);
  auto* erase_label =
      new QLabel(QStringLiteral("Select key combination to activate manual clear:"), this);
  du.Place(erase_label, -1, 49, 41, 155, 8);
  erase_key_ = new HotKeyEdit(this);
  du.Place(erase_key_, 1001, 210, 39, 97, 13);
  auto* fields_label = new QLabel(QStringLiteral("Data fields:  "), this);
  du.Place(fields_label, -1, 27, 59, 42, 8);
  fields_ = new QLineEdit(this);
  du.Place(fields_, 1002, 75, 56, 264, 15);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  du.Place(help, 2000, 98, 84, 50, 14);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  du.Place(ok, 2500, 153, 84, 50, 14);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  du.Place(cancel, 2501, 208, 84, 50, 14);

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { OpenHelpTopic(help::kKeystrokeSetup); });
}

void KeystrokeSetupDialog::Apply(HotKeyEdit* edit, HotKeySlot slot, std::string_view key_name) {
  const std::string text = HotKeyToString(edit->Combo());
  // Read before registering, because registering releases the slot's old key and this string is
  // needed to restore it.
  const std::string stored =
      settings_.ReadString(key_name, keys::kHotKeyNotSet, keys::kHotKeyCapacity);
  // Without a register function nothing is registered or stored, so the edited key is dropped.
  if (register_hot_key_ && register_hot_key_(slot, text)) {
    settings_.WriteString(key_name, text);
    return;
  }
  // Registering released the slot's key; it gets the stored key back, so that what works
  // and what the settings file says stay the same.
  if (register_hot_key_ && stored != text) register_hot_key_(slot, stored);
}

void KeystrokeSetupDialog::accept() {
  Apply(read_key_, HotKeySlot::kRead, keys::kReadHotKey.name);
  Apply(erase_key_, HotKeySlot::kErase, keys::kEraseHotKey.name);
  // Applied to a copy of the sink's current settings so its other members are kept, then written
  // to the store under the fields key.
  const std::string fields = fields_->text().toStdString();
  KeystrokeSettings current = keystroke_sink_.Settings();
  current.fields = fields;
  keystroke_sink_.SetSettings(std::move(current));
  settings_.WriteString(keys::kKeyFields.name, fields);
  QDialog::accept();
}

}  // namespace vnt
