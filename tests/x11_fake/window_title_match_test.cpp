// Finding a window the way a script's AppActivate does: exact title, else the beginning,
// else the end, without regard to case.
#include <gtest/gtest.h>

#include "events/activate_window_event.h"
#include "platform/x11/x_window.h"
#include "tests/x11_fake/fake_x_api.h"

namespace vnt {
namespace {

TEST(WindowTitleMatchTest, ExactThenBeginningThenEndWithoutCase) {
  test::FakeXApi api;
  api.clients = {1, 2, 3, 4, 5, 6};
  api.titles = {{1, "report.txt - Editor"},
                {2, "Editor"},
                {3, "Editor Settings"},
                {4, "ÉCOLE Übersicht"},
                {5, "Terminal"}};  // 6 has no title
  struct Case {
    const char* title;
    unsigned long window;
  };
  const Case cases[] = {
      {"editor", 2},           // an exact title wins over earlier partial ones
      {"EDITOR SET", 3},       // beginning
      {"REPORT", 1},           // beginning, first in the list
      {"- editor", 1},         // end
      {"école übersicht", 4},  // letters beyond ASCII
      {"\xC9"
       "cole",
       4},                     // a title in Windows-1252 ("École")
      {"settings editor", 0},  // neither
      {"ditor Sett", 0},       // the middle does not count
      {"", 0},                 // would name any window
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindWindowByTitleMatch(api, c.title), c.window) << c.title;
  }
  // The read action keeps to exact titles.
  EXPECT_EQ(FindWindowByTitle(api, "editor"), 0u);
  EXPECT_EQ(FindWindowByTitle(api, "Editor"), 2u);
}

TEST(WindowTitleMatchTest, ActivatesTheWindowFound) {
  XDisplayService display([]() -> std::unique_ptr<XApi> {
    auto api = std::make_unique<test::FakeXApi>();
    api->clients = {0x100, 0x200};
    api->titles = {{0x100, "Calculator"}, {0x200, "Untitled - Notepad"}};
    return api;
  });
  EXPECT_EQ(ActivateWindowByTitleMatch(display, "notepad"), 1);
  EXPECT_EQ(ActivateWindowByTitleMatch(display, "calc"), 1);
  EXPECT_EQ(ActivateWindowByTitleMatch(display, "Paint"), 0);
  XDisplayService::View view(display);
  ASSERT_TRUE(view.Connect());
  EXPECT_EQ(view.ActiveWindow(), 0x100u);
}

}  // namespace
}  // namespace vnt
