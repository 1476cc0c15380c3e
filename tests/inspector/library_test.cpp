// Loading the run-time GUI libraries: exported names, the application they use, threads,
// and unloading with a window open.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "tests/inspector/inspector_fixture.h"

namespace vnt::test {
namespace {

// The names a library exports, as the dynamic loader sees them.
std::set<std::string> ExportedNames(const std::string& path) {
  // Runs nm on the library, listing only the dynamic symbols it defines itself, and keeps the
  // third field of each line, the symbol name; if nm cannot be started the set is empty, which
  // fails the comparison against a non-empty list.
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    char address[64], type[8], name[400];
    // Each width is one below its buffer so sscanf leaves room for the terminator; lines with
    // fewer than three fields are skipped.
    if (sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(GuiLibraries, ExportExactlyTheirEntryPoints) {
  // Compared as sets, so order is ignored while any extra or absent export fails.
  const std::vector<std::string> names = InspectorLibrary::Names();
  EXPECT_EQ(ExportedNames(ProgramFile("libinspector.so")),
            std::set<std::string>(names.begin(), names.end()));
  EXPECT_EQ(ExportedNames(ProgramFile("libsplash.so")), std::set<std::string>{"Splash_ShowModal"});
}

TEST(GuiLibraries, EveryNameBinds) {
  InspectorLibrary inspector;
  EXPECT_TRUE(inspector.Load()) << inspector.error;
  SplashLibrary splash;
  EXPECT_TRUE(splash.Load()) << splash.error;
}

// Runs in a separate process; exit codes 1 to 5 name the check that failed, and 0 means all
// passed.
[[noreturn]] void FirstUseInChild() {
  InspectorLibrary lib;
  if (!lib.Load() || QCoreApplication::instance()) std::exit(1);
  // Rows need no window system: no application yet.
  lib.PropIns_AllocateSpace(4);
  lib.PropIns_Add_EDIT_Property("Name", "value", "");
  if (QCoreApplication::instance()) std::exit(2);
  // The first Show is the call that creates the QApplication.
  PropInsWindow window = lib.PropIns_Show(nullptr, "first");
  if (!window || !qobject_cast<QApplication*>(QCoreApplication::instance())) std::exit(3);
  if (lib.PropIns_GetCount() != 1) std::exit(4);
  // Its windows live in an application that is never destroyed: the library stays loaded.
  lib.Unload();
  // Unload returned this object's handle, yet the library stays mapped and the window is still
  // found by its native id.
  if (!lib.Mapped() || !QWidget::find(reinterpret_cast<WId>(window))) std::exit(5);
  std::exit(0);
}

[[noreturn]] void HostApplicationInChild() {
  // QApplication keeps references to argc and argv, so they must outlive it; static storage
  // guarantees that.
  static int argc = 1;
  static char name[] = "host";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWidget owner;
  owner.show();
  InspectorLibrary lib;
  if (!lib.Load()) std::exit(1);
  PropInsWindow window = lib.PropIns_ShowEx(reinterpret_cast<PropInsWindow>(owner.winId()), "owned",
                                            0, 0, 300, 200, 0, 0);
  // The library must adopt the host's application instead of creating its own, and parent the
  // window to the owner given by native id.
  if (!window || QCoreApplication::instance() != &app) std::exit(2);
  QWidget* shown = QWidget::find(reinterpret_cast<WId>(window));
  if (!shown || shown->parentWidget() != &owner) std::exit(3);
  lib.Unload();  // deletes the window while the host's application lives on
  if (QWidget::find(reinterpret_cast<WId>(window))) std::exit(4);
  std::exit(0);
}

[[noreturn]] void NoWindowSystemInChild() {
  // With no platform override and no X11 or Wayland display, the process has no window system to
  // reach.
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  InspectorLibrary lib;
  if (!lib.Load()) std::exit(1);
  if (lib.PropIns_ShowEx(nullptr, "x", 0, 0, 100, 100, 0, 0)) std::exit(2);
  if (lib.PropIns_Show(nullptr, "x")) std::exit(3);
  // Window calls fail with distinct codes: E_NO_GUI when there is no window system, E_NO_WINDOW
  // when no inspector window exists.
  if (lib.PropInsWnd_ProcessEvents(0) != PROPINS_E_NO_GUI) std::exit(4);
  // Row calls still work: AllocateSpace returns the room granted and the add returns row index 0.
  if (lib.PropIns_AllocateSpace(2) != 2) std::exit(5);
  if (lib.PropIns_Add_EDIT_Property("a", "1", "") != 0) std::exit(6);
  if (lib.PropIns_GetMainHwnd() != nullptr) std::exit(7);
  if (lib.PropIns_SetMainTitle("t") != PROPINS_E_NO_WINDOW) std::exit(8);
  SplashLibrary splash;
  if (!splash.Load() || splash.Splash_ShowModal(nullptr, nullptr) != SPLASH_E_NO_GUI) std::exit(9);
  std::exit(0);
}

// Each case runs in a fresh process, where no application exists yet.
class GuiApplicationTest : public ::testing::Test {
 protected:
  // The threadsafe style runs each death test by re-executing the test binary for just that test,
  // so the child starts without the parent's QApplication.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GuiApplicationTest, LibraryCreatesTheApplicationOnFirstUse) {
  EXPECT_EXIT(FirstUseInChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GuiApplicationTest, LibraryUsesTheHostsApplication) {
  EXPECT_EXIT(HostApplicationInChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GuiApplicationTest, WithoutWindowSystemWindowsAreRefusedAndRowsWork) {
  EXPECT_EXIT(NoWindowSystemInChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(InspectorTest, CallsFromAnotherThreadAreRefused) {
  ASSERT_NE(Open(), nullptr);
  lib.PropIns_AllocateSpace(3);
  int32_t count = 0, add = 0, load = 0, pump = 0;
  // Starts as a non-null dummy, so a null afterwards shows ShowEx ran on the worker and returned
  // nothing.
  PropInsWindow shown = reinterpret_cast<PropInsWindow>(1);
  std::thread worker([&] {
    count = lib.PropIns_GetCount();
    add = lib.PropIns_Add_EDIT_Property("x", "y", "");
    load = lib.PropIns_LoadFrom_Ini("PROPS", VANTREL_FIXTURE_DIR "/propeng-sample.ini");
    pump = lib.PropInsWnd_ProcessEvents(0);
    shown = lib.PropIns_ShowEx(nullptr, "x", 0, 0, 100, 100, 0, 0);
  });
  worker.join();
  EXPECT_EQ(count, PROPINS_E_THREAD);
  EXPECT_EQ(add, PROPINS_E_THREAD);
  EXPECT_EQ(load, PROPINS_E_THREAD);
  EXPECT_EQ(pump, PROPINS_E_THREAD);
  EXPECT_EQ(shown, nullptr);
  // The refused add from the worker left the row count at 0.
  EXPECT_EQ(lib.PropIns_GetCount(), 0);
}

TEST_F(InspectorTest, UnloadingDeletesTheWindowAndReloadingStartsAfresh) {
  lib.PropIns_AllocateSpace(5);
  lib.PropIns_Add_EDIT_Property("Row", "1", "");
  PropInsWindow window = Open();
  ASSERT_NE(window, nullptr);
  lib.PropIns_Toolbar_Initilize(2);
  lib.PropIns_Toolbar_AddSTDButton(3, PROPINS_BUTTON_ENABLED, 0, "Go");
  lib.PropIns_Toolbar_Show();
  QPointer<QWidget> widget = MainWidget();
  ASSERT_TRUE(widget);
  // A user's edit whose event is still posted when the library goes: it is dropped with
  // the library, not delivered from code that is no longer there.
  auto* grid = Part<QAbstractItemView>("inspectorGrid");
  ASSERT_NE(grid, nullptr);
  // Edits through the grid's model as a user would, which sets row 0's changed flag.
  grid->model()->setData(grid->model()->index(0, 1), QStringLiteral("2"), Qt::EditRole);
  ASSERT_EQ(lib.PropIns_GetPropertyChangedFlag(0), 1);

  lib.Unload();
  // Here the library does leave memory, and the QPointer turning null shows its window was deleted
  // with it.
  EXPECT_FALSE(lib.Mapped());
  EXPECT_TRUE(widget.isNull());
  // Delivers whatever is still posted; nothing may be recorded once the library's code is
  // unmapped.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Events().empty());

  // A fresh load starts from empty state: no rows, no room (not the 5 allocated before) and no
  // window.
  ASSERT_TRUE(lib.Load()) << lib.error;
  EXPECT_EQ(lib.PropIns_GetCount(), 0);
  EXPECT_EQ(lib.PropIns_GetAllocSpace(), 0);
  EXPECT_EQ(lib.PropIns_GetMainHwnd(), nullptr);
  EXPECT_NE(Open(), nullptr);
}

}  // namespace
}  // namespace vnt::test
