#include "dialogs/settings/hot_key_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "dialogs/settings/hot_key_edit.h"
#include "tests/dialogs_settings/settings_fixture.h"

namespace vnt {
namespace {

TEST(DescribeHotKeyTest, NamesModifiersInOrderAndTheKeyByItsCode) {
  const struct {
    const char* stored;
    const char* described;
  } cases[] = {
      {"1|1|0|0|82", "Ctrl + Alt + R"},
      {"0|0|1|0|13", "Shift + ASCII( 13)"},
      {"1|0|0|0|113", "Ctrl + F2"},
      {"0|1|0|0|48", "Alt + 0"},
      {"1|1|1|1|123", "Ctrl + Alt + Shift + Win + F12"},
      {"0|1|0|0|124", "Alt + ASCII( 124)"},
      {"0|1|0|0|96", "Alt + ASCII( 96)"},
      {"0|1|0|0|32", "Alt +  "},
      // Too short to hold a key code: code 0.
      {"", "ASCII( 0)"},
      {"1|1", "Ctrl + Alt + ASCII( 0)"},
      // A code that no control produces is shown as a number, whatever its size.
      {"0|1|0|0|99999999999999999999", "Alt + ASCII( 1E+20)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeHotKey(c.stored), c.described) << c.stored;
  }
}

TEST(HotKeyStringTest, ReadsPiecesAsNumbersAndWritesFiveFields) {
  const struct {
    const char* stored;
    bool set;
    HotKeyCombo combo;
    const char* written;
  } cases[] = {
      {"1|1|0|0|82", true, {.ctrl = true, .alt = true, .vk = 82}, "1|1|0|0|82"},
      {"0|0|1|1|37", true, {.shift = true, .win = true, .vk = 37}, "0|0|1|1|37"},
      {"0|0|0|0|0", true, {}, "0|0|0|0|0"},
      // Four pieces are enough; the missing code counts as 0, an empty control.
      {"1|1|0|0", true, {}, "0|0|0|0|0"},
      {"1|1|0", false, {}, "0|0|0|0|0"},
      {"", false, {}, "0|0|0|0|0"},
      // Only a piece equal to 1 sets its flag; the code keeps its low 8 bits.
      {"2|01|0|0|338", true, {.alt = true, .vk = 82}, "0|1|0|0|82"},
      {"0|1|0|0|x", true, {}, "0|0|0|0|0"},
  };
  for (const auto& c : cases) {
    HotKeyCombo combo{.ctrl = true, .vk = 1};
    EXPECT_EQ(HotKeyFromString(c.stored, combo), c.set) << c.stored;
    EXPECT_EQ(combo, c.combo) << c.stored;
    EXPECT_EQ(HotKeyToString(combo), c.written) << c.stored;
  }
}

TEST(HotKeyStringTest, StatusLinesSayWhichKeysAreSet) {
  EXPECT_EQ(HotKeyStatusLines("0|0|0|0|0", "1|0|0|0|113"),
            (std::vector<std::string>{" ", "Manual READ HotKey not set.",
                                      "Manual ERASE HotKey: Ctrl + F2"}));
  // Only the exact not-set string counts as not set.
  EXPECT_EQ(HotKeyStatusLines("", "0|0|0|0|0"),
            (std::vector<std::string>{" ", "Manual READ  HotKey: ASCII( 0)",
                                      "Manual ERASE HotKey not set."}));
}

TEST(HotKeyEditTest, KeysWithoutCtrlAltOrWinGetAltAndBackspaceEmpties) {
  test::App();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    HotKeyCombo combo;
    const char* label;
  } cases[] = {
      {Qt::Key_R, Qt::NoModifier, {.alt = true, .vk = 'R'}, "Alt + R"},
      {Qt::Key_R, Qt::ShiftModifier, {.alt = true, .shift = true, .vk = 'R'}, "Alt + Shift + R"},
      {Qt::Key_F5, Qt::ControlModifier, {.ctrl = true, .vk = 116}, "Ctrl + F5"},
      {Qt::Key_Left, Qt::MetaModifier, {.win = true, .vk = 37}, "Win + Left"},
      {Qt::Key_Exclam,
       Qt::ControlModifier | Qt::ShiftModifier,
       {.ctrl = true, .shift = true, .vk = '1'},
       "Ctrl + Shift + 1"},
      {Qt::Key_5,
       Qt::ControlModifier | Qt::KeypadModifier,
       {.ctrl = true, .vk = 101},
       "Ctrl + Num 5"},
      {Qt::Key_Colon,
       Qt::ControlModifier | Qt::ShiftModifier,
       {.ctrl = true, .shift = true, .vk = 186},
       "Ctrl + Shift + ;"},
      {Qt::Key_Delete,
       Qt::ControlModifier | Qt::AltModifier,
       {.ctrl = true, .alt = true, .vk = 46},
       "Ctrl + Alt + Delete"},
  };
  for (const auto& c : cases) {
    HotKeyEdit edit;
    QTest::keyClick(&edit, c.key, c.modifiers);
    EXPECT_EQ(edit.Combo(), c.combo) << c.label;
    EXPECT_EQ(edit.text().toStdString(), c.label);
  }

  HotKeyEdit edit;
  edit.SetCombo({.ctrl = true, .alt = true, .vk = 'R'});
  // A modifier alone, or a key without a code, changes nothing.
  QTest::keyClick(&edit, Qt::Key_Control, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Launch0, Qt::ControlModifier);
  // Enter and Esc alone belong to the dialog; with a modifier they are hot keys.
  QTest::keyClick(&edit, Qt::Key_Escape);
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(edit.text().toStdString(), "Ctrl + Alt + R");
  QTest::keyClick(&edit, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_EQ(edit.text().toStdString(), "Alt + Shift + Esc");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_TRUE(edit.Combo().empty());
  EXPECT_EQ(edit.text().toStdString(), "None");
}

}  // namespace
}  // namespace vnt
