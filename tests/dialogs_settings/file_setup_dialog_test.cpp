/*
 * Checks the file-setup dialog end to end through its numbered controls. It should open with the
 * stored or default folder, file name and field list, and with a halt-timer box. It should add
 * variables to whichever name box was last touched, and change the folder only when the picker
 * returns one. Cancel must leave the ini file and the log sink untouched, and OK must write the
 * texts exactly as typed. Each case opens a fresh dialog over the fixture's settings and log sink,
 * after `WriteIni` has set up the file.
 */
#include "dialogs/settings/file_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/dialogs_settings/settings_fixture.h"

namespace vnt {
namespace {

class FileSetupDialogTest : public test::SettingsFixture {
 protected:
  // The dialog is shown before it is returned, so that the focus, mouse and key simulations in the
  // tests act on a visible window.
  std::unique_ptr<FileSetupDialog> Open() {
    auto dialog = std::make_unique<FileSetupDialog>(context_.settings, log_sink_);
    dialog->show();
    return dialog;
  }
  QLineEdit* Edit(FileSetupDialog& d, int id) { return Control<QLineEdit>(d, id); }
  // Picks a variable from the drop-down as the user does.
  void Choose(FileSetupDialog& d, const QString& variable) {
    QComboBox* list = Control<QComboBox>(d, 1003);
    const int index = list->findText(variable);
    // A fatal assertion in a helper returns only from the helper, so a missing variable fails the
    // test without stopping the caller.
    ASSERT_GE(index, 0);
    list->setCurrentIndex(index);
    // `setCurrentIndex` does not emit `activated`, since Qt emits that signal only for user
    // interaction. It is emitted here so that the dialog's insert handler runs.
    Q_EMIT list->activated(index);
  }
};

// Only HALTTIMER values whose number reads as zero clear the box: "0", " 0" and "\t05" all do. An
// empty value or "yes" keeps the default, which is checked.
TEST_F(FileSetupDialogTest, OpensWithStoredOrDefaultTextsAndTheHaltTimerBox) {
  const struct {
    const char* ini;
    const char* dir;
    bool halt_checked;
  } cases[] = {
      {"", "C:\\VAZORO\\LOGFILE", true},
      {"LOG_DIR=/var/log/scans\nHALTTIMER=1\n", "/var/log/scans", true},
      {"HALTTIMER=0\n", "C:\\VAZORO\\LOGFILE", false},
      {"HALTTIMER= 0\n", "C:\\VAZORO\\LOGFILE", false},
      {"HALTTIMER=\t05\n", "C:\\VAZORO\\LOGFILE", false},
      {"HALTTIMER=\n", "C:\\VAZORO\\LOGFILE", true},
      {"HALTTIMER=yes\n", "C:\\VAZORO\\LOGFILE", true},
  };
  // Each case rewrites the ini file and opens a new dialog, so nothing carries over between cases.
  for (const auto& c : cases) {
    WriteIni(c.ini);
    auto d = Open();
    EXPECT_EQ(Edit(*d, 1000)->text().toStdString(), c.dir) << c.ini;
    EXPECT_EQ(Edit(*d, 1001)->text().toStdString(), "VNT_LOG.TXT") << c.ini;
    EXPECT_EQ(Edit(*d, 1004)->text().toStdString(), "BARCODE,CODTYPE,TIMESTAMP,SYSTIME,SCANNERID");
    EXPECT_EQ(Control<QCheckBox>(*d, 1005)->isChecked(), c.halt_checked) << c.ini;
    // The read's naming follows the file's HALTTIMER from this opening on.
    EXPECT_EQ(log_sink_.Settings()->KeepsPathForRead(), !c.halt_checked) << c.ini;
  }
  auto d = Open();
  QComboBox* list = Control<QComboBox>(*d, 1003);
  QStringList variables;
  for (int i = 0; i < list->count(); ++i) variables << list->itemText(i);
  EXPECT_EQ(variables.join(QLatin1Char(' ')),
            QStringLiteral("$YEAR $YEARDAY $MONTH $DAY $DAYNAME $HOUR $AM_PM $MINUTE $SECOND "
                           "$WEEKDAY $WEEK"));
  // Nothing is preselected, so the first user choice always raises `activated` with a real index.
  EXPECT_EQ(list->currentIndex(), -1);
}

TEST_F(FileSetupDialogTest, VariablesGoToTheEndOfTheNameBoxLastTouched) {
  auto d = Open();
  QLineEdit* dir = Edit(*d, 1000);
  QLineEdit* file = Edit(*d, 1001);
  Choose(*d, QStringLiteral("$YEAR"));
  // Before either box is touched, the folder box is the target.
  EXPECT_EQ(dir->text(), QStringLiteral("C:\\VAZORO\\LOGFILE$YEAR"));

  QTest::mouseClick(file, Qt::LeftButton, {}, QPoint(2, file->height() / 2));
  // The cursor is moved to the start to show that insertion ignores it: variables are still
  // appended to the end.
  file->setCursorPosition(0);
  Choose(*d, QStringLiteral("$YEAR"));
  Choose(*d, QStringLiteral("$MONTH"));
  EXPECT_EQ(file->text(), QStringLiteral("VNT_LOG.TXT$YEAR$MONTH"));
  EXPECT_EQ(dir->text(), QStringLiteral("C:\\VAZORO\\LOGFILE$YEAR"));

  // Typing in the folder box makes it the target again.
  dir->setFocus();
  QTest::keyClicks(dir, "/");
  Choose(*d, QStringLiteral("$DAY"));
  EXPECT_EQ(dir->text(), QStringLiteral("C:\\VAZORO\\LOGFILE$YEAR/$DAY"));
  EXPECT_EQ(file->text(), QStringLiteral("VNT_LOG.TXT$YEAR$MONTH"));
}

TEST_F(FileSetupDialogTest, FolderPickerReplacesTheFolderOnlyWhenOneIsChosen) {
  auto d = Open();
  QString answer;
  QString title;
  // The lambda captures by reference, so setting `answer` later changes what the second click
  // receives.
  d->SetFolderPicker([&](QWidget*, const QString& t) {
    title = t;
    return answer;
  });
  // The first click returns an empty string, which stands for a cancelled picker and leaves the
  // folder as it was.
  Control<QPushButton>(*d, 1002)->click();
  EXPECT_EQ(title, QStringLiteral("Select Default Folder"));
  EXPECT_EQ(Edit(*d, 1000)->text(), QStringLiteral("C:\\VAZORO\\LOGFILE"));
  answer = QStringLiteral("/srv/scans");
  Control<QPushButton>(*d, 1002)->click();
  EXPECT_EQ(Edit(*d, 1000)->text(), answer);
}

TEST_F(FileSetupDialogTest, CancelWritesNothingEvenAfterSetDefaults) {
  const std::string ini =
      "[VANTREL]\nLOG_DIR=/data\nLOG_FILE=a.txt\nLOG_FIELDS=BARCODE\nHALTTIMER=0\n";
  test::WriteFile(dir_ / "vnt.ini", ini);
  auto d = Open();
  // Set Defaults resets the texts in the controls, but not the halt box, which stays unchecked
  // from HALTTIMER=0.
  Control<QPushButton>(*d, 2001)->click();
  EXPECT_EQ(Edit(*d, 1000)->text(), QStringLiteral("C:\\VAZORO\\LOGFILE"));
  EXPECT_EQ(Edit(*d, 1001)->text(), QStringLiteral("VNT_LOG.TXT"));
  EXPECT_FALSE(Control<QCheckBox>(*d, 1005)->isChecked()) << "Set Defaults keeps the box";
  Control<QPushButton>(*d, 2)->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  // Comparing the whole file byte for byte, section header included, proves that neither Set
  // Defaults nor Cancel wrote anything.
  EXPECT_EQ(Ini(), ini);
  // The sink still holds the fallback folder, not /data, so opening and cancelling do not pass
  // stored values to it.
  EXPECT_EQ(log_sink_.Settings()->dir, std::string(keys::kLogDir.fallback));
}

TEST_F(FileSetupDialogTest, OkWritesTheTextsAsTypedAndHandsThemToTheSink) {
  WriteIni("HALTTIMER=1\n");
  auto d = Open();
  Edit(*d, 1000)->setText(QStringLiteral(" /data/$YEAR "));
  Edit(*d, 1001)->setText(QStringLiteral("scans.txt"));
  Edit(*d, 1004)->setText(QStringLiteral("BARCODE;SYSTIME"));
  // HALTTIMER=1 opened the box checked, so this click clears it and OK stores "0".
  Control<QCheckBox>(*d, 1005)->click();
  Control<QPushButton>(*d, 1)->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  // The raw file is searched so that the leading and trailing spaces are seen to be kept.
  EXPECT_NE(Ini().find("LOG_DIR= /data/$YEAR \n"), std::string::npos) << Ini();
  EXPECT_EQ(Stored("LOG_FILE"), "scans.txt");
  EXPECT_EQ(Stored("LOG_FIELDS"), "BARCODE;SYSTIME");
  EXPECT_EQ(Stored("HALTTIMER"), "0");
  const auto settings = log_sink_.Settings();
  EXPECT_EQ(settings->dir, " /data/$YEAR ");
  EXPECT_EQ(settings->file, "scans.txt");
  EXPECT_EQ(settings->fields, "BARCODE;SYSTIME");
  // The read's naming keeps the value it was opened with until the next opening.
  EXPECT_FALSE(settings->KeepsPathForRead());
  auto again = Open();
  EXPECT_TRUE(log_sink_.Settings()->KeepsPathForRead());
}

}  // namespace
}  // namespace vnt
