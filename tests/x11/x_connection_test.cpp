// An X server that goes away under an open connection: the program goes on, keys and
// window calls do nothing, and the next use connects afresh.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "delivery/key_sender.h"
#include "delivery/key_x11_injector.h"
#include "events/activate_window_event.h"
#include "platform/x11/x_display_service.h"
#include "platform/x11/x_window.h"
#include "tests/support/child_process.h"

namespace vnt {
namespace {

// For runs whose message boxes the test does not look at.
SilentUiPort silent_ui;

// A private Xvfb on a display number it picks itself; "" when it cannot start.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    // The write end is inherited (no close-on-exec); Xvfb writes its display number there.
    xvfb_.Start({"Xvfb", "-displayfd", fd, "-noreset"});
    close(fds[1]);
    char buffer[16] = {};
    ssize_t got = 0;
    while (xvfb_.running() && got < static_cast<ssize_t>(sizeof buffer) - 1) {
      const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
      if (n <= 0) break;
      got += n;
      if (buffer[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 1) display_ = ":" + std::string(buffer, got - 1);
  }
  ~PrivateXServer() { Stop(); }
  void Stop() { xvfb_.Stop(SIGTERM); }
  const std::string& Display() const { return display_; }

 private:
  test::ChildProcess xvfb_;
  std::string display_;
};

// Points DISPLAY at another server for its lifetime.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const std::string& display) {
    const char* saved = std::getenv("DISPLAY");
    had_ = saved != nullptr;
    if (had_) saved_ = saved;
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~ScopedDisplay() {
    if (had_) {
      setenv("DISPLAY", saved_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(XConnectionTest, AServerThatGoesAwayDoesNotEndTheProgram) {
  PrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  auto open = [&] {
    ScopedDisplay on(server.Display());
    return OpenXDisplay();
  };
  std::unique_ptr<XApi> raw = open();
  ASSERT_TRUE(raw != nullptr);
  XDisplayService display(open);
  X11KeyInjector injector(display);
  injector.SetModifierWait(std::chrono::milliseconds(0));
  TypeKeys("a", 0, 1, injector, silent_ui);
  XDisplayService::View view(display);
  EXPECT_TRUE(view.Alive());
  EXPECT_GE(view.ConnectionFd(), 0);

  server.Stop();
  // The shared connection: typing, window calls and event reads do nothing, and the next
  // use finds no server to connect to.
  TypeKeys("abc{ENTER}\xE9{CAPSLOCK}", 0, 1, injector, silent_ui);
  EXPECT_FALSE(view.Alive());
  EXPECT_EQ(view.ConnectionFd(), -1);
  EXPECT_EQ(view.PendingEvents(), 0);
  EXPECT_EQ(FindWindowByTitle(view, "anything"), 0u);
  EXPECT_EQ(injector.ForegroundWindow(), 0u);
  EXPECT_FALSE(display.Connect());
  // A connection of its own that lost its server answers every call with nothing.
  EXPECT_FALSE(raw->Alive());
  EXPECT_EQ(FindWindowByTitle(*raw, "anything"), 0u);
  EXPECT_FALSE(ActivateWindow(*raw, 0x200001, std::chrono::milliseconds(10)));
  EXPECT_TRUE(raw->ReadKeyboardMap().slots.empty());
  raw->FakeKey(38, true);
  raw->GrabKey(38, 0);
  EXPECT_EQ(raw->SyncGrabErrors(), 0);
  EXPECT_EQ(raw->ConnectionFd(), -1);
  EXPECT_EQ(raw->PendingEvents(), 0);
  EXPECT_EQ(raw->NextEvent(), std::nullopt);
  EXPECT_EQ(raw->KeysymToKeycode('a'), 0);
  EXPECT_EQ(raw->ModifierMaskOf(0xff7f), 0u);
}

TEST(XConnectionTest, TheSinkAndWindowActivationConnectAgainAfterALoss) {
  PrivateXServer first;
  ASSERT_FALSE(first.Display().empty()) << "Xvfb did not start";
  // One service for the sink's injector and window activation, as the host builds them.
  XDisplayService display;
  X11KeyInjector injector(display);
  {
    ScopedDisplay on(first.Display());
    ASSERT_TRUE(injector.Connect());
    EXPECT_EQ(ActivateWindowEvent(display, "no such window"), 0);
  }
  first.Stop();
  PrivateXServer second;
  ASSERT_FALSE(second.Display().empty()) << "Xvfb did not start";
  ScopedDisplay on(second.Display());
  EXPECT_EQ(ActivateWindowEvent(display, "no such window"), 0);
  ASSERT_TRUE(injector.Connect());
  EXPECT_TRUE(injector.Keyboard().Api().Alive());
  EXPECT_FALSE(injector.Keyboard().Api().ReadKeyboardMap().slots.empty());
  second.Stop();
}

}  // namespace
}  // namespace vnt
