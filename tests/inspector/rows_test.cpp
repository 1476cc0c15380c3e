// Rows: room, adding and removing, per-row values, texts out, and refused arguments.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/inspector/inspector_fixture.h"

namespace vnt::test {
namespace {

using RowsTest = InspectorTest;

// A new library starts with room 0, so the first add is refused before any AllocateSpace.
TEST_F(RowsTest, RowsAreRefusedBeyondTheAllocatedSpace) {
  EXPECT_EQ(lib.PropIns_GetAllocSpace(), 0);
  EXPECT_EQ(lib.PropIns_Add_EDIT_Property("a", "", ""), PROPINS_E_SPACE);
  // AllocateSpace returns the room now granted; each add returns the new row's index, 0 then 1,
  // and the third finds no room.
  EXPECT_EQ(lib.PropIns_AllocateSpace(2), 2);
  EXPECT_EQ(lib.PropIns_Add_EDIT_Property("a", "", ""), 0);
  EXPECT_EQ(lib.PropIns_Add_COMBO_Property("b", "", "", "x|y"), 1);
  EXPECT_EQ(lib.PropIns_Add_EDIT_Property("c", "", ""), PROPINS_E_SPACE);
  EXPECT_EQ(lib.PropIns_GetCount(), 2);
  // The room cannot shrink below the rows present, nor grow past the maximum.
  EXPECT_EQ(lib.PropIns_AllocateSpace(1), PROPINS_E_SPACE);
  EXPECT_EQ(lib.PropIns_AllocateSpace(-1), PROPINS_E_ARG);
  EXPECT_EQ(lib.PropIns_AllocateSpace(PROPINS_MAX_ROWS + 1), PROPINS_E_ARG);
  EXPECT_EQ(lib.PropIns_GetAllocSpace(), 2);
  // Emptying keeps the room.
  EXPECT_EQ(lib.PropIns_ResetAll(), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_GetCount(), 0);
  EXPECT_EQ(lib.PropIns_GetAllocSpace(), 2);
}

TEST_F(RowsTest, AddedRowsKeepWhatWasGiven) {
  lib.PropIns_AllocateSpace(8);
  // The list kind carries its choices as one |-separated item string.
  EXPECT_EQ(lib.PropIns_AddProperty("Action Type", "Run VBScript File", PROPINS_KIND_LIST,
                                    "Defines Pre Read Action.",
                                    "No Action|Run VBScript File|Execute System Command"),
            0);
  // A file row keeps its filter string in the same items field that Items reads back.
  EXPECT_EQ(
      lib.PropIns_Add_FILE_Property("Select file", "NONE", "Pick one", "VBS files (*.VBS)|*.VBS;"),
      1);
  // A null description is stored as empty, as the Desc(2) check shows; row 4 likewise takes a null
  // value and description.
  EXPECT_EQ(lib.PropIns_Add_FONT_Property("Font", "DejaVu Sans, 10pt", nullptr), 2);
  EXPECT_EQ(lib.PropIns_Add_COLOR_Property("Colour", "#102030", ""), 3);
  EXPECT_EQ(lib.PropIns_Add_EDIT_Property("Käse", nullptr, nullptr), 4);

  EXPECT_EQ(lib.Name(0), "Action Type");
  EXPECT_EQ(lib.Value(0), "Run VBScript File");
  EXPECT_EQ(lib.Desc(0), "Defines Pre Read Action.");
  EXPECT_EQ(lib.Items(0), "No Action|Run VBScript File|Execute System Command");
  EXPECT_EQ(lib.Items(1), "VBS files (*.VBS)|*.VBS;");
  EXPECT_EQ(lib.Desc(2), "");
  EXPECT_EQ(lib.Name(4), "Käse");
  EXPECT_EQ(lib.Value(4), "");
  const int32_t kinds[] = {PROPINS_KIND_LIST, PROPINS_KIND_FILE, PROPINS_KIND_FONT,
                           PROPINS_KIND_COLOR, PROPINS_KIND_TEXT};
  // Each new row starts with the kind it was added as, unchanged, writable and with user data 0;
  // UserData's -12345 default makes that 0 a stored value.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lib.PropIns_GetPropertyItemType(i), kinds[i]) << i;
    EXPECT_EQ(lib.PropIns_GetPropertyChangedFlag(i), 0) << i;
    EXPECT_EQ(lib.PropIns_GetReadOnlyFlag(i), 0) << i;
    EXPECT_EQ(lib.UserData(i), 0) << i;
  }

  // The program's own changes set no changed flag and send no event.
  EXPECT_EQ(lib.PropIns_SetPropertyValue(4, "Gouda"), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetPropertyName(4, "Cheese"), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetPropertyDesc(4, "Kind of cheese"), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetPropertyCB_Items(4, "a|b"), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetPropertyItemTag(4, "0=Off|1=On"), PROPINS_OK);
  // INT32_MIN checks that the extreme value survives the round trip.
  EXPECT_EQ(lib.PropIns_SetPropertyUserData(4, INT32_MIN), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetReadOnly(4, 1), PROPINS_OK);
  EXPECT_EQ(lib.Value(4), "Gouda");
  EXPECT_EQ(lib.Name(4), "Cheese");
  EXPECT_EQ(lib.Desc(4), "Kind of cheese");
  EXPECT_EQ(lib.Items(4), "a|b");
  EXPECT_EQ(lib.Tag(4), "0=Off|1=On");
  EXPECT_EQ(lib.UserData(4), INT32_MIN);
  EXPECT_EQ(lib.PropIns_GetReadOnlyFlag(4), 1);
  EXPECT_EQ(lib.PropIns_GetPropertyChangedFlag(4), 0);
  // Pumping gives any posted event the chance to arrive, so the empty list shows none was posted.
  Pump();
  EXPECT_TRUE(Events().empty());

  // Removing row 1 shifts later rows down: "Font" moves from index 2 to 1 and the count drops from
  // 5 to 4.
  EXPECT_EQ(lib.PropIns_RemoveItem(1), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_GetCount(), 4);
  EXPECT_EQ(lib.Name(1), "Font");
}

TEST_F(RowsTest, TextsAreCutToTheBufferWithoutSplittingCharacters) {
  lib.PropIns_AllocateSpace(1);
  lib.PropIns_Add_EDIT_Property("Größe", "", "");  // "Gr", then two bytes for "ö"
  char buffer[8];
  // "Größe" is G, r, two bytes each for ö and ß, then e: 7 bytes; every call returns that full
  // length whatever the buffer size.
  EXPECT_EQ(lib.PropIns_GetPropertyName(0, nullptr, 0), 7);
  EXPECT_EQ(lib.PropIns_GetPropertyName(0, buffer, 4), 7);
  EXPECT_STREQ(buffer, "Gr");  // "Grö" needs 4 bytes and a terminator
  EXPECT_EQ(lib.PropIns_GetPropertyName(0, buffer, 5), 7);
  EXPECT_STREQ(buffer, "Grö");
  // A one-byte buffer holds only the terminator.
  EXPECT_EQ(lib.PropIns_GetPropertyName(0, buffer, 1), 7);
  EXPECT_STREQ(buffer, "");
  // Eight bytes fit all 7 plus the terminator.
  EXPECT_EQ(lib.PropIns_GetPropertyName(0, buffer, 8), 7);
  EXPECT_STREQ(buffer, "Größe");
}

TEST_F(RowsTest, BadArgumentsAreRefusedAndChangeNothing) {
  lib.PropIns_AllocateSpace(2);
  lib.PropIns_Add_EDIT_Property("a", "1", "");
  char buffer[16];
  int32_t data = 0;
  struct Case {
    const char* what;
    int32_t result;
    int32_t expected;
  };
  // All calls run while the array is built, in order, before any result is checked; the checks
  // after the loop prove none changed the one row or the selection.
  const Case cases[] = {
      {"add without name", lib.PropIns_AddProperty(nullptr, "v", 1, "", ""), PROPINS_E_ARG},
      {"add unknown kind", lib.PropIns_AddProperty("n", "v", 5, "", ""), PROPINS_E_ARG},
      {"add negative kind", lib.PropIns_AddProperty("n", "v", -1, "", ""), PROPINS_E_ARG},
      {"name of -1", lib.PropIns_GetPropertyName(-1, buffer, 16), PROPINS_E_INDEX},
      {"value past end", lib.PropIns_GetPropertyValue(1, buffer, 16), PROPINS_E_INDEX},
      {"negative size", lib.PropIns_GetPropertyValue(0, buffer, -1), PROPINS_E_ARG},
      {"null buffer", lib.PropIns_GetPropertyValue(0, nullptr, 16), PROPINS_E_ARG},
      {"set null value", lib.PropIns_SetPropertyValue(0, nullptr), PROPINS_E_ARG},
      {"set value past end", lib.PropIns_SetPropertyValue(7, "x"), PROPINS_E_INDEX},
      {"user data to null", lib.PropIns_GetPropertyUserData(0, nullptr), PROPINS_E_ARG},
      {"user data past end", lib.PropIns_GetPropertyUserData(1, &data), PROPINS_E_INDEX},
      {"read-only 2", lib.PropIns_SetReadOnly(0, 2), PROPINS_E_ARG},
      {"changed flag past end", lib.PropIns_GetPropertyChangedFlag(1), PROPINS_E_INDEX},
      {"kind past end", lib.PropIns_GetPropertyItemType(INT32_MAX), PROPINS_E_INDEX},
      {"remove past end", lib.PropIns_RemoveItem(1), PROPINS_E_INDEX},
      {"select without window", lib.PropIns_SetCurSelected(0), PROPINS_E_NO_WINDOW},
      {"row number 0", lib.PropIns_EnsureVisible(0), PROPINS_E_INDEX},
      {"colour too large", lib.PropIns_SetBK_Color(0x1000000), PROPINS_E_ARG},
      {"font too small", lib.PropIns_SetFont("Sans", 5), PROPINS_E_ARG},
      {"pane 0 percent", lib.PropIns_SetLeftPaneWidth(0, 1), PROPINS_E_ARG},
      {"pane 100 percent", lib.PropIns_SetLeftPaneWidth(100, 1), PROPINS_E_ARG},
      {"load null path", lib.PropIns_LoadFrom_Ini("PROPS", nullptr), PROPINS_E_ARG},
      {"save null section", lib.PropIns_SaveTo_Ini(nullptr, "/tmp/x.ini"), PROPINS_E_ARG},
      {"title without window", lib.PropIns_SetMainTitle("t"), PROPINS_E_NO_WINDOW},
      {"hide without window", lib.PropIns_Hide(), PROPINS_E_NO_WINDOW},
      {"auto height without window", lib.PropIns_AutoHeight(), PROPINS_E_NO_WINDOW},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(lib.PropIns_GetCount(), 1);
  EXPECT_EQ(lib.Value(0), "1");
  EXPECT_EQ(lib.PropIns_GetCurSelected(), PROPINS_NO_ROW);
}

}  // namespace
}  // namespace vnt::test
