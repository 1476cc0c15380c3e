/*
 * Checks the keystroke setup dialog. It should load the stored hot keys and the sink's template.
 * On OK it must register both keys through the supplied function and store the keys that ended up
 * registered. When a new key is refused it must fall back to the stored key. Cancel must change
 * nothing and bring back the hidden opener. `FakeRegistration` records every registration attempt
 * and refuses chosen strings, so the tests can check both the order of calls and what was stored.
 */
#include "dialogs/settings/keystroke_setup_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>

#include "dialogs/settings/hot_key_edit.h"
#include "tests/dialogs_settings/settings_fixture.h"

namespace vnt {
namespace {

// Stands in for the program's hot-key registration: remembers every call, refuses the
// strings in `taken`.
struct FakeRegistration {
  std::vector<std::pair<HotKeySlot, std::string>> calls;
  std::set<std::string> taken;
  // The lambda captures `this`. The fake is a fixture member, so it outlives every dialog a test
  // opens.
  RegisterHotKeyFn Fn() {
    return [this](HotKeySlot slot, const std::string& text) {
      // Every attempt is recorded before the check, so refused attempts also appear in `calls`.
      calls.emplace_back(slot, text);
      return !taken.contains(text);
    };
  }
};

class KeystrokeSetupDialogTest : public test::SettingsFixture {
 protected:
  // An opener, when one is given, is hidden while the dialog runs and shown again afterwards.
  std::unique_ptr<KeystrokeSetupDialog> Open(QWidget* opener = nullptr) {
    auto dialog = std::make_unique<KeystrokeSetupDialog>(context_.settings, keystroke_sink_,
                                                         registration_.Fn(), opener);
    dialog->show();
    return dialog;
  }

  FakeRegistration registration_;
};

// ERASEHOTKEY=1|0 has fewer than four pieces, so that control opens empty. The template comes from
// the sink, not from the file's KEYFIELDS.
TEST_F(KeystrokeSetupDialogTest, OpensWithTheStoredKeysAndTheSinksTemplate) {
  WriteIni("READHOTKEY=1|1|0|0|82\nERASEHOTKEY=1|0\nKEYFIELDS=from the file\n");
  keystroke_sink_.SetSettings({.fields = "BARCODE{TAB}"});
  auto d = Open();
  EXPECT_EQ(d->ReadKeyEdit()->text().toStdString(), "Ctrl + Alt + R");
  // The read-key control carries the same id-style object name as the other controls.
  EXPECT_EQ(d->ReadKeyEdit()->objectName(), QStringLiteral("id1000"));
  EXPECT_TRUE(d->EraseKeyEdit()->Combo().empty());
  EXPECT_EQ(Control<QLineEdit>(*d, 1002)->text(), QStringLiteral("BARCODE{TAB}"));
}

TEST_F(KeystrokeSetupDialogTest, OkRegistersBothKeysAndStoresWhatRegistered) {
  WriteIni("READHOTKEY=1|1|0|0|82\nERASEHOTKEY=1|1|0|0|69\n");
  auto d = Open();
  // Ctrl+F8 becomes "1|0|0|0|119": the Ctrl flag, then virtual-key code 119. Backspace empties the
  // erase control.
  QTest::keyClick(d->ReadKeyEdit(), Qt::Key_F8, Qt::ControlModifier);
  QTest::keyClick(d->EraseKeyEdit(), Qt::Key_Backspace);
  Control<QLineEdit>(*d, 1002)->setText(QStringLiteral("BARCODE{ENTER}"));
  // 2500 is this dialog's OK button and 2501 its Cancel button.
  Control<QPushButton>(*d, 2500)->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  using Calls = std::vector<std::pair<HotKeySlot, std::string>>;
  // A cleared control registers "not set", which releases the slot's key.
  EXPECT_EQ(registration_.calls,
            (Calls{{HotKeySlot::kRead, "1|0|0|0|119"}, {HotKeySlot::kErase, "0|0|0|0|0"}}));
  EXPECT_EQ(Stored("READHOTKEY"), "1|0|0|0|119");
  EXPECT_EQ(Stored("ERASEHOTKEY"), "0|0|0|0|0");
  EXPECT_EQ(Stored("KEYFIELDS"), "BARCODE{ENTER}");
  EXPECT_EQ(keystroke_sink_.Settings().fields, "BARCODE{ENTER}");
}

TEST_F(KeystrokeSetupDialogTest, KeyThatCannotBeRegisteredKeepsTheStoredOneWorking) {
  WriteIni("READHOTKEY=1|1|0|0|82\nERASEHOTKEY=1|1|0|0|69\n");
  registration_.taken = {"0|1|0|0|81"};
  auto d = Open();
  // Q pressed without Ctrl, Alt or Win gets Alt added, which gives "0|1|0|0|81".
  QTest::keyClick(d->ReadKeyEdit(), Qt::Key_Q);  // Alt + Q, held by another program
  Control<QPushButton>(*d, 2500)->click();
  using Calls = std::vector<std::pair<HotKeySlot, std::string>>;
  // When the new read key is refused, the stored read key is registered again. The erase key is
  // then registered unchanged, and the stored value stays as it was.
  EXPECT_EQ(registration_.calls, (Calls{{HotKeySlot::kRead, "0|1|0|0|81"},
                                        {HotKeySlot::kRead, "1|1|0|0|82"},
                                        {HotKeySlot::kErase, "1|1|0|0|69"}}));
  EXPECT_EQ(Stored("READHOTKEY"), "1|1|0|0|82");
  // The template is stored whatever became of the keys.
  EXPECT_NE(Stored("KEYFIELDS"), "<absent>");
}

TEST_F(KeystrokeSetupDialogTest, CancelChangesNothingAndTheOpenerComesBack) {
  const std::string ini = "[VANTREL]\nREADHOTKEY=1|1|0|0|82\n";
  test::WriteFile(dir_ / "vnt.ini", ini);
  keystroke_sink_.SetSettings({.fields = "BARCODE"});
  QWidget opener;
  opener.show();
  {
    // The block destroys the dialog before the opener's visibility is checked again.
    auto d = Open(&opener);
    EXPECT_FALSE(opener.isVisible()) << "the opener is hidden while the setup runs";
    QTest::keyClick(d->ReadKeyEdit(), Qt::Key_Z, Qt::ControlModifier);
    Control<QLineEdit>(*d, 1002)->setText(QStringLiteral("changed"));
    Control<QPushButton>(*d, 2501)->click();
    EXPECT_EQ(d->result(), QDialog::Rejected);
  }
  EXPECT_TRUE(opener.isVisible());
  EXPECT_TRUE(registration_.calls.empty());
  // The raw file bytes are unchanged, and no registration was attempted, because Cancel does
  // nothing before it closes.
  EXPECT_EQ(Ini(), ini);
  EXPECT_EQ(keystroke_sink_.Settings().fields, "BARCODE");
}

}  // namespace
}  // namespace vnt
