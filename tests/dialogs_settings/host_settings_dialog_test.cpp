/*
 * Checks the host settings dialog through its numbered controls. It should open from the in-memory
 * sink switches and the stored start-up and library choices, and show its help texts. Its sink and
 * start-up boxes must store at the click itself, and the library must be applied only on OK. The
 * test also covers how long the dialog counts as open, the wizard and event-editor hooks, and the
 * file and keystroke setup dialogs it opens. `Open` assembles `HostSettingsServices` from the
 * fixture's context and sinks and from callbacks that record what the dialog asks for.
 */
#include "dialogs/settings/host_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/settings_keys.h"
#include "dialogs/settings/file_setup_dialog.h"
#include "platform/registry.h"
#include "tests/dialogs_settings/settings_fixture.h"

namespace vnt {
namespace {

class HostSettingsDialogTest : public test::SettingsFixture {
 protected:
  std::unique_ptr<HostSettingsDialog> Open() {
    // `resets_` counts database sink resets, and `applied_` records each library text passed on.
    // Hot-key registration always succeeds here.
    HostSettingsServices services{
        .context = context_,
        .log_sink = log_sink_,
        .keystroke_sink = keystroke_sink_,
        .reset_database_sink_failure = [this] { ++resets_; },
        .apply_library =
            [this](const std::string& text) {
              applied_.push_back(text);
              return 1;
            },
        .register_hot_key = [](HotKeySlot, const std::string&) { return true; },
        .open_odbc_wizard = odbc_wizard_,
        .open_event_editor = event_editor_,
    };
    auto dialog = std::make_unique<HostSettingsDialog>(std::move(services));
    dialog->show();
    return dialog;
  }
  QCheckBox* Box(QWidget& d, int id) { return Control<QCheckBox>(d, id); }
  QPushButton* Button(QWidget& d, int id) { return Control<QPushButton>(d, id); }

  int resets_ = 0;
  std::vector<std::string> applied_;
  // These hooks stay empty unless a test assigns them before `Open`. With empty hooks the dialog
  // shows a message box instead, as `WindowHooksRunOrSayTheWindowIsNotInThisBuild` checks.
  std::function<void()> odbc_wizard_;
  std::function<void(QWidget*, ReadEventSide)> event_editor_;
};

// The sink boxes follow the switches in memory, not the file: the second case stores
// MULTI_ODBC_MODE=1, yet its database box opens unchecked. LIBVER 0 or absent gives "Version
// 1.3.5", 1 gives its DEBUG form, 2 gives "Version 1.2", and 3 or anything above, such as 7, gives
// "Version 1.2 DEBUG". RUN defaults to checked and MINIMIZE to unchecked.
TEST_F(HostSettingsDialogTest, OpensWithTheSwitchesInMemoryAndTheStoredChoices) {
  const struct {
    const char* ini;
    int file, keys, db;
    const char* library;
    bool run, minimize;
  } cases[] = {
      {"", 1, 0, 0, "Version 1.3.5", true, false},
      // The database sink switched itself off after a failure: the file still says 1.
      {"MULTI_ODBC_MODE=1\nLIBVER=1\nRUN=0\nMINIMIZE=1\n", 0, 1, 0, "Version 1.3.5 DEBUG", false,
       true},
      {"LIBVER=2\nRUN=1\n", 0, 0, 1, "Version 1.2", true, false},
      {"LIBVER=3\n", 1, 1, 1, "Version 1.2 DEBUG", true, false},
      {"LIBVER=7\n", 1, 1, 1, "Version 1.2 DEBUG", true, false},
  };
  for (const auto& c : cases) {
    WriteIni(c.ini);
    // The switches are set before `Open`, so that the dialog sees them as it builds its boxes.
    context_.switches.file.store(c.file);
    context_.switches.keystroke.store(c.keys);
    context_.switches.database.store(c.db);
    auto d = Open();
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(Box(*d, 611)->isChecked(), c.file == 1);
    EXPECT_EQ(Button(*d, 632)->isEnabled(), c.file == 1);
    EXPECT_EQ(Box(*d, 610)->isChecked(), c.db == 1);
    EXPECT_EQ(Button(*d, 630)->isEnabled(), c.db == 1);
    EXPECT_EQ(Box(*d, 612)->isChecked(), c.keys == 1);
    EXPECT_TRUE(Button(*d, 631)->isEnabled()) << "the hot keys are set up there too";
    EXPECT_EQ(Control<QComboBox>(*d, 1000)->currentText().toStdString(), c.library);
    EXPECT_EQ(Box(*d, 605)->isChecked(), c.run);
    EXPECT_EQ(Box(*d, 606)->isChecked(), c.minimize);
  }
}

// Only the three sink boxes and their three setup buttons carry help text; other controls, such as
// 605 and 1000, return an empty string.
TEST_F(HostSettingsDialogTest, ContextHelpNamesWhatTheSinkControlsDo) {
  auto d = Open();
  const struct {
    int id;
    const char* help;
  } cases[] = {
      {610, "Check box: activates/deactivates\nsending of barcodes to ODBC databases."},
      {611, "Check box: activates/deactivates\nsending of barcodes to files."},
      {612,
       "Check box: activates/deactivates\nsending of barcodes to windows applications as "
       "keystrokes."},
      {630, "Activates ODBC settings dialog."},
      {631, "Activates keystroke setup dialog."},
      {632, "Activates generic file naming dialog."},
      {605, ""},
      {1000, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Control<QWidget>(*d, c.id)->whatsThis().toStdString(), c.help) << c.id;
  }
  EXPECT_TRUE(d->windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST_F(HostSettingsDialogTest, SinkBoxesSwitchStoreAndEnableTheirButtonAtTheClick) {
  const struct {
    int box, button;
    std::atomic<int32_t>* sink_switch;
    const char* key;
  } cases[] = {
      {610, 630, &context_.switches.database, "MULTI_ODBC_MODE"},
      {611, 632, &context_.switches.file, "MULTI_FILE_MODE"},
      {612, 631, &context_.switches.keystroke, "MULTI_KEYB_MODE"},
  };
  // The file switch is cleared so that the first click on each box turns its sink on.
  context_.switches.file.store(0);
  auto d = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Each click updates the atomic switch, the ini key and the enabled state of the matching
    // button all at once. A second click undoes all three.
    Box(*d, c.box)->click();
    EXPECT_EQ(c.sink_switch->load(), 1);
    EXPECT_EQ(Stored(c.key), "1");
    EXPECT_TRUE(Button(*d, c.button)->isEnabled());
    Box(*d, c.box)->click();
    EXPECT_EQ(c.sink_switch->load(), 0);
    EXPECT_EQ(Stored(c.key), "0");
    EXPECT_FALSE(Button(*d, c.button)->isEnabled());
  }
  // Only the database sink keeps a failure state to forget.
  EXPECT_EQ(resets_, 2);
}

// The start-up and sink boxes are stored at the click and survive Cancel, while the library choice
// is applied only on OK.
TEST_F(HostSettingsDialogTest, StartUpBoxesStoreAtTheClickAndCancelKeepsThemButNotTheLibrary) {
  WriteIni("LIBVER=0\n");
  auto d = Open();
  Box(*d, 605)->click();  // off
  EXPECT_EQ(Stored("RUN"), "0");
  // Turning RUN off writes a single space to the registry run value. Turning it on writes a
  // command line that contains the quoted program name.
  EXPECT_EQ(RegistryRead(RegistryRoot::kLocalMachine, kRunKeyPath, keys::kRunValueName), " ");
  Box(*d, 605)->click();  // on again
  EXPECT_EQ(Stored("RUN"), "1");
  EXPECT_NE(
      RegistryRead(RegistryRoot::kLocalMachine, kRunKeyPath, keys::kRunValueName).find("vantrel\""),
      std::string::npos);
  Box(*d, 606)->click();
  EXPECT_EQ(Stored("MINIMIZE"), "1");
  Box(*d, 612)->click();
  Control<QComboBox>(*d, 1000)->setCurrentText(QStringLiteral("Version 1.2"));
  Button(*d, 2)->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  // A cancelled library change is neither applied nor stored, so LIBVER stays 0.
  EXPECT_TRUE(applied_.empty());
  EXPECT_EQ(Stored("LIBVER"), "0");
  EXPECT_EQ(Stored("MINIMIZE"), "1");
  EXPECT_EQ(Stored("MULTI_KEYB_MODE"), "1");
}

TEST_F(HostSettingsDialogTest, OkAppliesTheChosenLibrary) {
  WriteIni("LIBVER=1\n");
  auto d = Open();
  // OK applies the library even when it is unchanged: LIBVER=1 is passed on as "Version 1.3.5
  // DEBUG".
  Button(*d, 1)->click();
  auto again = Open();
  Control<QComboBox>(*again, 1000)->setCurrentText(QStringLiteral("Version 1.2 DEBUG"));
  Button(*again, 1)->click();
  EXPECT_EQ(applied_, (std::vector<std::string>{"Version 1.3.5 DEBUG", "Version 1.2 DEBUG"}));
  EXPECT_EQ(again->result(), QDialog::Accepted);
}

// The open mark follows the object's lifetime, not its visibility: it stays set after Cancel and
// clears only when the dialog is destroyed.
TEST_F(HostSettingsDialogTest, MarksItselfOpenForItsLifetime) {
  EXPECT_FALSE(HostSettingsDialog::IsOpen(context_));
  {
    auto d = Open();
    EXPECT_TRUE(HostSettingsDialog::IsOpen(context_));
    Button(*d, 2)->click();
    EXPECT_TRUE(HostSettingsDialog::IsOpen(context_));
  }
  EXPECT_FALSE(HostSettingsDialog::IsOpen(context_));
}

TEST_F(HostSettingsDialogTest, WindowHooksRunOrSayTheWindowIsNotInThisBuild) {
  {
    auto d = Open();
    // The database switch is off, so the wizard button is enabled by hand so that its click
    // reaches the handler.
    Button(*d, 630)->setEnabled(true);
    Button(*d, 630)->click();
    Button(*d, 633)->click();
    Button(*d, 634)->click();
    const auto boxes = context_.ui.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    // With empty hooks, each of the three clicks adds one message box, in click order.
    EXPECT_EQ(boxes[0].text,
              "The ODBC connection wizard is not part of this version of the program.");
    EXPECT_EQ(boxes[1].text, "The read event editor is not part of this version of the program.");
  }
  int wizard_runs = 0;
  bool hidden_meanwhile = false;
  std::vector<ReadEventSide> sides;
  // Set after `Open`, so that the hooks can compare against the live dialog.
  HostSettingsDialog* current = nullptr;
  odbc_wizard_ = [&] {
    ++wizard_runs;
    hidden_meanwhile = !current->isVisible();
  };
  event_editor_ = [&](QWidget* owner, ReadEventSide side) {
    EXPECT_EQ(owner, current);
    sides.push_back(side);
  };
  auto d = Open();
  current = d.get();
  Button(*d, 630)->setEnabled(true);
  Button(*d, 630)->click();
  Button(*d, 634)->click();
  Button(*d, 633)->click();
  EXPECT_EQ(wizard_runs, 1);
  EXPECT_TRUE(hidden_meanwhile);
  EXPECT_TRUE(d->isVisible());
  // Button 634 opens the post-read side and 633 the pre-read side.
  EXPECT_EQ(sides, (std::vector<ReadEventSide>{ReadEventSide::kPostRead, ReadEventSide::kPreRead}));
  // When the hooks are set, no further boxes are added to the three from the first block.
  EXPECT_EQ(context_.ui.Boxes().size(), 3u);
}

TEST_F(HostSettingsDialogTest, SetupButtonsOpenTheirDialogs) {
  WriteIni("LOG_FILE=old.txt\n");
  auto d = Open();
  std::vector<QString> titles;
  // The hook receives each setup dialog before it runs and decides its outcome. "id1001" is the
  // object name of the file-name box.
  d->before_setup_dialog = [&](QDialog& setup) {
    titles.push_back(setup.windowTitle());
    if (auto* file = setup.findChild<QLineEdit*>(QStringLiteral("id1001"))) {
      file->setText(QStringLiteral("new.txt"));
    }
    if (setup.windowTitle() == QStringLiteral("Keystroke setup...")) {
      EXPECT_FALSE(d->isVisible());
      setup.reject();
    } else {
      setup.accept();
    }
  };
  Button(*d, 632)->click();
  Button(*d, 631)->click();
  EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("File setup..."),
                                          QStringLiteral("Keystroke setup...")}));
  // Accepting the file setup stores the new name and hands it to the log sink straight away.
  EXPECT_EQ(Stored("LOG_FILE"), "new.txt");
  EXPECT_EQ(log_sink_.Settings()->file, "new.txt");
  // The host dialog is hidden during the keystroke setup and shown again once that dialog is
  // rejected.
  EXPECT_TRUE(d->isVisible());
}

}  // namespace
}  // namespace vnt
