// Using the grid from the keyboard: moving between rows, editing, committing, cancelling,
// and what the program learns of an edit.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "tests/inspector/inspector_fixture.h"

namespace vnt::test {
namespace {

class GridKeyboardTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    lib.PropIns_AllocateSpace(10);
    lib.PropIns_Add_EDIT_Property("Window Name", "Notepad", "Enter name of window.");
    lib.PropIns_Add_COMBO_Property("Wait", "Wait for process", "Status of wait flag.",
                                   "Wait for process|Don't wait for process");
    lib.PropIns_Add_EDIT_Property("Locked", "fixed", "Cannot change.");
    lib.PropIns_SetReadOnly(2, 1);
    lib.PropIns_Add_FILE_Property("Script", "NONE", "Pick a script.", "VBS files (*.VBS)|*.VBS;");
    ASSERT_NE(Open(), nullptr);
    grid = Part<QAbstractItemView>("inspectorGrid");
    ASSERT_NE(grid, nullptr);
    QWidget* window = MainWidget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus();
    ASSERT_EQ(lib.PropIns_SetCurSelected(0), PROPINS_OK);
  }

  // The widget that has the keyboard: the grid, or the editor open in it.
  QWidget* Focus() const { return QApplication::focusWidget(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focus(), static_cast<Qt::Key>(key), modifiers);
  }
  void Type(const char* text) { QTest::keyClicks(Focus(), QString::fromUtf8(text)); }
  // Enter commits from the event loop, as the item views do.
  void Commit(int key = Qt::Key_Return) {
    Key(key);
    Pump();
  }

  QAbstractItemView* grid = nullptr;
};

TEST_F(GridKeyboardTest, ArrowsTabHomeAndEndMoveBetweenRows) {
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    int row;  // current row afterwards
  };
  const Step steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 1},       {Qt::Key_Down, Qt::NoModifier, 2},
      {Qt::Key_Up, Qt::NoModifier, 1},         {Qt::Key_Tab, Qt::NoModifier, 2},
      {Qt::Key_Backtab, Qt::ShiftModifier, 1}, {Qt::Key_End, Qt::NoModifier, 3},
      {Qt::Key_Down, Qt::NoModifier, 3},       {Qt::Key_Home, Qt::NoModifier, 0},
      {Qt::Key_Up, Qt::NoModifier, 0},         {Qt::Key_Right, Qt::NoModifier, 0},
  };
  for (const Step& step : steps) {
    Key(step.key, step.modifiers);
    EXPECT_EQ(lib.PropIns_GetCurSelected(), step.row) << "after key " << std::hex << step.key;
    EXPECT_EQ(grid->currentIndex().column(), 1);
  }
  // Tab on the last row leaves the grid for the buttons.
  Key(Qt::Key_End);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focus(), Part<QPushButton>("id2001"));
  // The description pane follows the current row.
  EXPECT_TRUE(Part<QLabel>("inspectorDescription")->text().contains("Pick a script."));
}

TEST_F(GridKeyboardTest, F2EditsEnterCommitsAndTheProgramIsTold) {
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(Focus());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Notepad");
  Type("Calculator");  // the whole old value is selected and replaced
  EXPECT_EQ(lib.Value(0), "Notepad");
  Commit();
  EXPECT_EQ(Focus(), grid);
  EXPECT_EQ(lib.Value(0), "Calculator");
  EXPECT_EQ(lib.PropIns_GetPropertyChangedFlag(0), 1);
  EXPECT_EQ(lib.PropIns_GetPropertyChangedFlag(1), 0);
  EXPECT_TRUE(grid->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
  Pump();
  EXPECT_EQ(
      Events(),
      (std::vector<RecordedEvent>{{PROPINS_EV_VALUE_CHANGED, PROPINS_KIND_TEXT, 0, "Calculator"}}));
}

TEST_F(GridKeyboardTest, EscapeCancelsTheEdit) {
  Key(Qt::Key_F2);
  Type("gone");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Focus(), grid);
  EXPECT_EQ(lib.Value(0), "Notepad");
  EXPECT_EQ(lib.PropIns_GetPropertyChangedFlag(0), 0);
  // Committing the same value is no change either.
  Key(Qt::Key_F2);
  Commit();
  EXPECT_EQ(lib.PropIns_GetPropertyChangedFlag(0), 0);
  Pump();
  EXPECT_TRUE(Events().empty());
}

TEST_F(GridKeyboardTest, TypingStartsAnEditAndTabCommitsAndMovesOn) {
  Type("W");
  ASSERT_NE(qobject_cast<QLineEdit*>(Focus()), nullptr);
  Type("ord");
  Key(Qt::Key_Tab);
  EXPECT_EQ(lib.Value(0), "Word");
  EXPECT_EQ(lib.PropIns_GetCurSelected(), 1);
  // The next row's editor is open: a list of its choices, chosen by typing.
  auto* combo = qobject_cast<QComboBox*>(Focus());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 2);
  Type("D");
  EXPECT_EQ(combo->currentText(), "Don't wait for process");
  Commit(Qt::Key_Enter);
  EXPECT_EQ(lib.Value(1), "Don't wait for process");
  Pump();
  EXPECT_EQ(Events(),
            (std::vector<RecordedEvent>{
                {PROPINS_EV_VALUE_CHANGED, PROPINS_KIND_TEXT, 0, "Word"},
                {PROPINS_EV_VALUE_CHANGED, PROPINS_KIND_LIST, 1, "Don't wait for process"}}));
}

TEST_F(GridKeyboardTest, ReadOnlyRowsDoNotEdit) {
  lib.PropIns_SetCurSelected(2);
  Key(Qt::Key_F2);
  EXPECT_EQ(Focus(), grid);
  Type("x");
  EXPECT_EQ(Focus(), grid);
  EXPECT_EQ(lib.Value(2), "fixed");
  EXPECT_EQ(lib.PropIns_GetPropertyChangedFlag(2), 0);
}

TEST_F(GridKeyboardTest, FileRowsEditAsTextWithAChooser) {
  lib.PropIns_EnsureVisible(4);  // row number 4 is index 3
  EXPECT_EQ(lib.PropIns_GetCurSelected(), 3);
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(Focus());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->actions().size(), 1);  // the "choose" button
  Type("/opt/scripts/read.vbs");
  Commit();
  EXPECT_EQ(lib.Value(3), "/opt/scripts/read.vbs");
  Pump();
  EXPECT_EQ(Events(), (std::vector<RecordedEvent>{{PROPINS_EV_VALUE_CHANGED, PROPINS_KIND_FILE, 3,
                                                   "/opt/scripts/read.vbs"}}));
}

TEST_F(GridKeyboardTest, ProgramMayRebuildTheRowsFromTheEditEvent) {
  // The event editor rebuilds its page when the first row changes; the edit that caused
  // it is over by then.
  static InspectorLibrary* current = nullptr;
  static int rebuilds = 0;
  current = &lib;
  rebuilds = 0;
  lib.PropIns_RegisterCallbackFunc([](int32_t event, int32_t, int32_t control, const char*) {
    if (event == PROPINS_EV_VALUE_CHANGED && control == 0 && rebuilds++ == 0) {
      current->PropIns_ResetAll();
      current->PropIns_Toolbar_DeInitilize(0);
      current->PropIns_Add_EDIT_Property("Rebuilt", "", "");
    }
    return 0;
  });
  Key(Qt::Key_F2);
  Type("changed");
  Key(Qt::Key_Tab);  // commits and opens the next row's editor
  Pump();
  ASSERT_EQ(lib.PropIns_GetCount(), 1);
  EXPECT_EQ(lib.Name(0), "Rebuilt");
  // The keyboard stays in the grid when the editor it was in goes with the old rows.
  EXPECT_EQ(Focus(), grid);
  Key(Qt::Key_Down);
  Key(Qt::Key_F2);
  Type("fine");
  Commit();
  EXPECT_EQ(lib.Value(0), "fine");
}

}  // namespace
}  // namespace vnt::test
