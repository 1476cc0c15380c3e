// The inspector window: handles, child items, buttons, the toolbar and the callback.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <string>
#include <vector>

#include "tests/inspector/inspector_fixture.h"

namespace vnt::test {
namespace {

using WindowTest = InspectorTest;

TEST_F(WindowTest, ShowGivesTheNativeWindowAndReusesItForTheSameOwner) {
  // Opened with no owner, the window gets the given title and a 550 by 300 size, and its handle is
  // the main handle.
  PropInsWindow window = Open("Loading scanner properties, please wait...");
  ASSERT_NE(window, nullptr);
  QWidget* widget = QWidget::find(reinterpret_cast<WId>(window));
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle(), "Loading scanner properties, please wait...");
  EXPECT_EQ(widget->size(), QSize(550, 300));
  EXPECT_EQ(lib.PropIns_GetMainHwnd(), window);

  // Opening again with the same owner keeps the handle and only retitles the window.
  EXPECT_EQ(Open("Again"), window);
  EXPECT_EQ(widget->windowTitle(), "Again");
  EXPECT_EQ(lib.PropIns_SetMainTitle("Reading: 50%"), PROPINS_OK);
  // SetMainTitle changes the same text that the handle function reads.
  EXPECT_EQ(lib.WindowText(window), "Reading: 50%");

  // Another owner closes the first window, which reports it.
  QWidget owner;
  owner.show();
  PropInsWindow owned = Open("Owned", reinterpret_cast<PropInsWindow>(owner.winId()));
  ASSERT_NE(owned, nullptr);
  EXPECT_NE(owned, window);
  EXPECT_EQ(QWidget::find(reinterpret_cast<WId>(owned))->parentWidget(), &owner);
  // The first handle is refused as soon as the second window replaces it; its close is posted and
  // arrives on Pump.
  EXPECT_EQ(lib.PropInsWnd_IsVisible(window), PROPINS_E_HANDLE);
  Pump();
  EXPECT_EQ(Events(), (std::vector<RecordedEvent>{{PROPINS_EV_CLOSED, 0, 0, ""}}));
}

TEST_F(WindowTest, HandleFunctionsWorkOnTheWindowAndItsParts) {
  PropInsWindow window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(lib.PropInsWnd_Move(window, 200, 100, 600, 380), PROPINS_OK);
  // Move's width and height show up as the widget's size.
  EXPECT_EQ(MainWidget()->size(), QSize(600, 380));
  EXPECT_EQ(lib.PropInsWnd_Center(window), PROPINS_OK);
  EXPECT_EQ(lib.PropInsWnd_SetTopMost(window, 1), PROPINS_OK);
  // Keeping the window on top keeps its handle.
  EXPECT_EQ(lib.PropIns_GetMainHwnd(), window);
  EXPECT_TRUE(MainWidget()->windowFlags() & Qt::WindowStaysOnTopHint);
  // Both the widget's flag and its native window's flag are checked, so the hint reached the
  // platform window too.
  EXPECT_TRUE(MainWidget()->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(lib.PropInsWnd_Raise(window), PROPINS_OK);
  EXPECT_EQ(lib.PropInsWnd_Show(window, PROPINS_WND_HIDE), PROPINS_OK);
  EXPECT_EQ(lib.PropInsWnd_IsVisible(window), 0);
  EXPECT_EQ(lib.PropInsWnd_Show(window, PROPINS_WND_SHOW), PROPINS_OK);
  EXPECT_EQ(lib.PropInsWnd_IsVisible(window), 1);
  // PropIns_Hide hides the window without closing it, so the handle stays valid.
  EXPECT_EQ(lib.PropIns_Hide(), PROPINS_OK);
  EXPECT_EQ(lib.PropInsWnd_IsVisible(window), 0);
  EXPECT_EQ(lib.PropIns_GetMainHwnd(), window);
  // 7 is not a known show command and is refused.
  EXPECT_EQ(lib.PropInsWnd_Show(window, 7), PROPINS_E_ARG);
  EXPECT_EQ(lib.PropInsWnd_SetTopMost(window, 0), PROPINS_OK);
  EXPECT_FALSE(MainWidget()->windowFlags() & Qt::WindowStaysOnTopHint);
  // Shown again with the flag: on top again, the same window.
  EXPECT_EQ(lib.PropIns_ShowEx(nullptr, "t", 0, 0, 300, 200, PROPINS_SHOW_TOPMOST, 0), window);
  EXPECT_TRUE(MainWidget()->windowHandle()->flags() & Qt::WindowStaysOnTopHint);

  PropInsWindow desc = lib.PropIns_GetDescHwnd();
  ASSERT_NE(desc, nullptr);
  // Text set as markup comes back exactly as given.
  EXPECT_EQ(lib.PropInsWnd_SetText(desc, "<b>not bold</b>"), PROPINS_OK);
  EXPECT_EQ(lib.WindowText(desc), "<b>not bold</b>");
  PropInsWindow list = lib.PropIns_GetListHwnd();
  ASSERT_NE(list, nullptr);
  // The list handle refers to the grid, so disabling it disables the grid widget.
  EXPECT_EQ(lib.PropInsWnd_Enable(list, 0), PROPINS_OK);
  EXPECT_FALSE(Part<QAbstractItemView>("inspectorGrid")->isEnabled());
}

TEST_F(WindowTest, ChildItemsAreSaveCancelAndToolbar) {
  ASSERT_NE(Open(), nullptr);
  PropInsWindow save = lib.PropIns_GetChildItemHWND(PROPINS_CHILD_SAVE);
  PropInsWindow cancel = lib.PropIns_GetChildItemHWND(PROPINS_CHILD_CANCEL);
  PropInsWindow toolbar = lib.PropIns_GetChildItemHWND(PROPINS_CHILD_TOOLBAR);
  ASSERT_NE(save, nullptr);
  ASSERT_NE(cancel, nullptr);
  ASSERT_NE(toolbar, nullptr);
  EXPECT_NE(save, cancel);
  EXPECT_NE(cancel, toolbar);
  EXPECT_EQ(lib.PropIns_GetChildItemHWND(1), save);  // the same handle every time
  // Only the three children have handles; 0 and 4 give null.
  EXPECT_EQ(lib.PropIns_GetChildItemHWND(0), nullptr);
  EXPECT_EQ(lib.PropIns_GetChildItemHWND(4), nullptr);

  // As the scanner editor does while it reads: Save and the toolbar off, Cancel named.
  QWidget* save_button = Part<QPushButton>("id2001");
  QWidget* cancel_button = Part<QPushButton>("id2002");
  QWidget* tools = Part<QToolBar>("inspectorToolbar");
  EXPECT_EQ(lib.PropInsWnd_Enable(save, 0), PROPINS_OK);
  EXPECT_EQ(lib.PropInsWnd_SetText(cancel, "Cancel"), PROPINS_OK);
  EXPECT_EQ(lib.PropInsWnd_Enable(toolbar, 0), PROPINS_OK);
  EXPECT_FALSE(save_button->isEnabled());
  EXPECT_EQ(lib.PropInsWnd_IsEnabled(save), 0);
  // Disabling Save leaves Cancel enabled: each handle acts only on its own widget.
  EXPECT_TRUE(cancel_button->isEnabled());
  EXPECT_FALSE(tools->isEnabled());
  EXPECT_EQ(lib.WindowText(cancel), "Cancel");
  EXPECT_EQ(lib.PropInsWnd_Enable(save, 1), PROPINS_OK);
  EXPECT_EQ(lib.PropInsWnd_Enable(toolbar, 1), PROPINS_OK);
  EXPECT_TRUE(save_button->isEnabled());
  EXPECT_EQ(lib.PropInsWnd_IsEnabled(toolbar), 1);
}

TEST_F(WindowTest, SaveAndCancelReportTheirIdsAndCloseUnlessRefused) {
  struct Case {
    const char* button;
    int32_t id;
    int32_t answer;
    bool stays_open;
  };
  // Each button is tried with both answers: PROPINS_REFUSE keeps the window open, 0 lets it close.
  const Case cases[] = {
      {"id2001", PROPINS_ID_SAVE, PROPINS_REFUSE, true},
      {"id2001", PROPINS_ID_SAVE, 0, false},
      {"id2002", PROPINS_ID_CANCEL, PROPINS_REFUSE, true},
      {"id2002", PROPINS_ID_CANCEL, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " answered " + std::to_string(c.answer));
    PropInsWindow window = Open();
    ASSERT_NE(window, nullptr);
    // Taken before the click so the closing cases can check that a part's handle goes stale with
    // the window.
    PropInsWindow child = lib.PropIns_GetChildItemHWND(PROPINS_CHILD_SAVE);
    // Drops the previous case's events, such as the close from its window.
    Events().clear();
    CallbackRecorder::Answer() = c.answer;
    Part<QPushButton>(c.button)->click();
    EXPECT_TRUE(Events().empty());  // delivered from the event loop, not from the click
    Pump();
    const std::string label = c.id == PROPINS_ID_SAVE ? "Save" : "Cancel";
    std::vector<RecordedEvent> expected{{PROPINS_EV_BUTTON, 0, c.id, label}};
    // A closing case reports the button first, then the close.
    if (!c.stays_open) expected.push_back({PROPINS_EV_CLOSED, 0, 0, ""});
    EXPECT_EQ(Events(), expected);
    if (c.stays_open) {
      EXPECT_EQ(lib.PropIns_GetMainHwnd(), window);
      EXPECT_EQ(lib.PropInsWnd_IsVisible(window), 1);
      // Closed by hand so the next case opens a new window rather than reusing this one.
      lib.PropInsWnd_Close(window);
      Pump();
    } else {
      // Closed: the window and its parts are gone, their handles refused.
      EXPECT_EQ(lib.PropIns_GetMainHwnd(), nullptr);
      EXPECT_EQ(lib.PropInsWnd_IsVisible(window), PROPINS_E_HANDLE);
      EXPECT_EQ(lib.PropInsWnd_Enable(child, 1), PROPINS_E_HANDLE);
      EXPECT_EQ(QWidget::find(reinterpret_cast<WId>(window)), nullptr);
    }
  }
}

TEST_F(WindowTest, ClosingTheWindowKeepsTheRowsAndStoppedCallbacksGetNothing) {
  lib.PropIns_AllocateSpace(1);
  lib.PropIns_Add_EDIT_Property("a", "1", "");
  PropInsWindow window = Open();
  // The two returns, 0 here and 1 below, match the setting in force before each call.
  EXPECT_EQ(lib.PropIns_StopCallback(1), 0);
  // With callbacks stopped, clicking Save still closes the window but records nothing.
  Part<QPushButton>("id2001")->click();
  Pump();
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(lib.PropIns_GetMainHwnd(), nullptr);  // no answer closes like answer 0
  EXPECT_EQ(lib.PropIns_StopCallback(0), 1);
  // Closing the window leaves the rows as they were.
  EXPECT_EQ(lib.Value(0), "1");

  window = Open();
  EXPECT_EQ(lib.PropInsWnd_Close(window), PROPINS_OK);
  Pump();
  // With callbacks back on, closing by handle reports a single close.
  EXPECT_EQ(Events(), (std::vector<RecordedEvent>{{PROPINS_EV_CLOSED, 0, 0, ""}}));
}

TEST_F(WindowTest, ToolbarButtonsFireTheirIds) {
  ASSERT_NE(Open(), nullptr);
  // The scanner editor's toolbar.
  ASSERT_EQ(lib.PropIns_Toolbar_Initilize(5), PROPINS_OK);
  // Room for five entries: the two unlabelled entries with third argument 1 return PROPINS_OK
  // rather than an id yet use room, so the three labelled buttons fill it and the sixth call is
  // refused.
  EXPECT_EQ(lib.PropIns_Toolbar_AddSTDButton(0, 4, 1, nullptr), PROPINS_OK);
  // Labelled buttons get ids counting up from 3000 in the order added, whatever their first
  // argument (3, 4 and 10 here).
  EXPECT_EQ(lib.PropIns_Toolbar_AddSTDButton(3, 4, 0, "Set Time..."), 3000);
  EXPECT_EQ(lib.PropIns_Toolbar_AddSTDButton(4, 4, 0, "Get Time"), 3001);
  EXPECT_EQ(lib.PropIns_Toolbar_AddSTDButton(0, 4, 1, nullptr), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_Toolbar_AddSTDButton(10, 4, 0, "Set Defaults"), 3002);
  EXPECT_EQ(lib.PropIns_Toolbar_AddSTDButton(1, 4, 0, "No room"), PROPINS_E_SPACE);
  QToolBar* toolbar = Part<QToolBar>("inspectorToolbar");
  ASSERT_NE(toolbar, nullptr);
  // The toolbar stays hidden until Toolbar_Show.
  EXPECT_FALSE(toolbar->isVisible());
  EXPECT_EQ(lib.PropIns_Toolbar_Show(), PROPINS_OK);
  EXPECT_TRUE(toolbar->isVisible());

  const std::pair<int32_t, const char*> buttons[] = {
      {3000, "Set Time..."}, {3001, "Get Time"}, {3002, "Set Defaults"}};
  std::vector<RecordedEvent> expected;
  for (const auto& [id, label] : buttons) {
    // Each button is looked up as "id" followed by its id, like the Save and Cancel buttons.
    auto* button = Part<QToolButton>(("id" + std::to_string(id)).c_str());
    ASSERT_NE(button, nullptr) << id;
    EXPECT_FALSE(button->icon().isNull()) << id;
    // Clicks only post their events; all three arrive in click order on the Pump below.
    button->click();
    expected.push_back({PROPINS_EV_BUTTON, 0, id, label});
  }
  Pump();
  EXPECT_EQ(Events(), expected);
  EXPECT_NE(lib.PropIns_GetMainHwnd(), nullptr);  // toolbar buttons never close

  // A button added without the enabled state is disabled; the ids start again.
  ASSERT_EQ(lib.PropIns_Toolbar_Initilize(1), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_Toolbar_AddSTDButton(99, 0, 0, "Off"), 3000);
  lib.PropIns_Toolbar_Show();
  auto* off = Part<QToolButton>("id3000");
  ASSERT_NE(off, nullptr);
  EXPECT_FALSE(off->isEnabled());
  EXPECT_EQ(Part<QToolButton>("id3001"), nullptr);

  // DeInitilize accepts only 0; it hides and empties the toolbar and leaves no room, so the next
  // add is a space error.
  EXPECT_EQ(lib.PropIns_Toolbar_DeInitilize(1), PROPINS_E_ARG);
  EXPECT_EQ(lib.PropIns_Toolbar_DeInitilize(0), PROPINS_OK);
  EXPECT_FALSE(toolbar->isVisible());
  EXPECT_TRUE(toolbar->actions().isEmpty());
  EXPECT_EQ(lib.PropIns_Toolbar_AddSTDButton(1, 4, 0, "x"), PROPINS_E_SPACE);
  // Room 0 and anything above PROPINS_MAX_TOOLBAR are argument errors.
  EXPECT_EQ(lib.PropIns_Toolbar_Initilize(0), PROPINS_E_ARG);
  EXPECT_EQ(lib.PropIns_Toolbar_Initilize(PROPINS_MAX_TOOLBAR + 1), PROPINS_E_ARG);
}

TEST_F(WindowTest, ToolbarDescribedBeforeTheWindowOpensAppearsWithIt) {
  // The toolbar is described with no window open; opening the window afterwards builds and shows
  // it.
  lib.PropIns_Toolbar_Initilize(2);
  lib.PropIns_Toolbar_AddSTDButton(7, 4, 0, "Refresh");
  lib.PropIns_Toolbar_Show();
  ASSERT_NE(Open(), nullptr);
  QToolBar* toolbar = Part<QToolBar>("inspectorToolbar");
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(toolbar->isVisible());
  EXPECT_NE(Part<QToolButton>("id3000"), nullptr);
}

TEST_F(WindowTest, BadAndStaleHandlesAreRefused) {
  PropInsWindow window = Open();
  ASSERT_NE(window, nullptr);
  PropInsWindow part = lib.PropIns_GetChildItemHWND(PROPINS_CHILD_CANCEL);
  lib.PropInsWnd_Close(window);
  Pump();
  char text[16];
  // Null, a made-up value, all bits set, the closed window and a part of it: every handle function
  // must refuse each one.
  const PropInsWindow bad[] = {nullptr, reinterpret_cast<PropInsWindow>(0x1234),
                               reinterpret_cast<PropInsWindow>(~uintptr_t{0}), window, part};
  for (PropInsWindow h : bad) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
    EXPECT_EQ(lib.PropInsWnd_Enable(h, 1), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_IsEnabled(h), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_SetText(h, "x"), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_GetText(h, text, sizeof text), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_Move(h, 0, 0, 10, 10), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_Center(h), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_Show(h, 1), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_IsVisible(h), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_Raise(h), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_SetTopMost(h, 1), PROPINS_E_HANDLE);
    EXPECT_EQ(lib.PropInsWnd_Close(h), PROPINS_E_HANDLE);
    // A null owner is valid for ShowEx, so only non-null handles are tried as owners or parents.
    if (h) {
      EXPECT_EQ(lib.PropIns_ShowEx(h, "owned by nothing", 0, 0, 10, 10, 0, 0), nullptr);
      EXPECT_EQ(lib.PropIns_Show_as_MDI(h, "inside nothing", 0, 0, 10, 10), nullptr);
    }
  }
  // Embedding needs a parent; without one nothing is created.
  EXPECT_EQ(lib.PropIns_Show_as_MDI(nullptr, "no parent", 0, 0, 10, 10), nullptr);
  // After the close, the child, list and description handles are all null.
  EXPECT_EQ(lib.PropIns_GetChildItemHWND(1), nullptr);
  EXPECT_EQ(lib.PropIns_GetListHwnd(), nullptr);
  EXPECT_EQ(lib.PropIns_GetDescHwnd(), nullptr);

  // The window cannot be made its own owner.
  window = Open();
  // Passing the open window as its own owner is refused, and that window stays the main one.
  EXPECT_EQ(lib.PropIns_ShowEx(window, "self", 0, 0, 10, 10, 0, 0), nullptr);
  EXPECT_EQ(lib.PropIns_GetMainHwnd(), window);
}

TEST_F(WindowTest, EmbeddedInspectorLivesInsideItsParent) {
  QWidget host;
  host.resize(400, 300);
  host.show();
  // Embedded in a parent, the inspector is a child widget at exactly the given geometry, not a
  // top-level window.
  PropInsWindow inner = lib.PropIns_Show_as_MDI(reinterpret_cast<PropInsWindow>(host.winId()),
                                                "inner", 5, 5, 300, 200);
  ASSERT_NE(inner, nullptr);
  QWidget* widget = host.findChild<QWidget*>(QStringLiteral("inspectorWindow"));
  ASSERT_NE(widget, nullptr);
  EXPECT_FALSE(widget->isWindow());
  EXPECT_EQ(widget->geometry(), QRect(5, 5, 300, 200));
  EXPECT_EQ(lib.PropIns_GetMainHwnd(), inner);
  // Closing the embedded inspector reports a close and clears the main handle, as for a top-level
  // window.
  EXPECT_EQ(lib.PropInsWnd_Close(inner), PROPINS_OK);
  Pump();
  EXPECT_EQ(Events(), (std::vector<RecordedEvent>{{PROPINS_EV_CLOSED, 0, 0, ""}}));
  EXPECT_EQ(lib.PropIns_GetMainHwnd(), nullptr);
}

TEST_F(WindowTest, LookAndHeightFollowTheProgram) {
  lib.PropIns_AllocateSpace(30);
  // Twenty rows, with row 1 read-only so the read-only text colour can be checked on it.
  for (int i = 0; i < 20; ++i) lib.PropIns_Add_EDIT_Property("row", "value", "description");
  lib.PropIns_SetReadOnly(1, 1);
  PropInsWindow window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(lib.PropIns_SetLeftPaneWidth(50, 1), PROPINS_OK);
  // Colours are 0xRRGGBB values, read back as a QColor built from the same number.
  EXPECT_EQ(lib.PropIns_SetBK_Color(0xEEEEEE), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetRightBK_Color(0xFFFFFF), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetText_Color(0x000080), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetText_ReadOnly(0x808000), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetBK_HIGHLIGHT(0x3060C0), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetText_HIGHLIGHT(0xFFFFFF), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_SetFont("DejaVu Sans", 11), PROPINS_OK);
  EXPECT_EQ(lib.PropIns_EnableTooltips(1), PROPINS_OK);
  auto* grid = Part<QAbstractItemView>("inspectorGrid");
  ASSERT_NE(grid, nullptr);
  const QAbstractItemModel* model = grid->model();
  // The left background goes to column 0, the right background and text colour to column 1, and
  // the read-only text colour to row 1's value cell.
  EXPECT_EQ(model->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xEEEEEE));
  EXPECT_EQ(model->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFFFFFF));
  EXPECT_EQ(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(0x000080));
  EXPECT_EQ(model->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(0x808000));
  // With tooltips on, a value cell's tooltip is its row's description.
  EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString(), "description");
  EXPECT_EQ(grid->palette().color(QPalette::Highlight), QColor(0x3060C0));
  EXPECT_EQ(grid->font().pointSize(), 11);
  // A read-only row's value cell cannot be edited.
  EXPECT_FALSE(model->flags(model->index(1, 1)) & Qt::ItemIsEditable);

  // AutoHeight returns the height it set, which must exceed the 300-pixel starting height with
  // these 20 rows.
  const int height = lib.PropIns_AutoHeight();
  EXPECT_GT(height, 300);
  EXPECT_EQ(MainWidget()->height(), height);
}

}  // namespace
}  // namespace vnt::test
