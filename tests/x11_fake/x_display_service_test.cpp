// The shared X display service against fake servers: one connection for the key injector,
// window activation and hot keys, a new one after the server went away, the descriptor
// that wakes the event reader, and the threads taking turns.
#include "platform/x11/x_display_service.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "delivery/key_sender.h"
#include "delivery/key_x11_injector.h"
#include "events/activate_window_event.h"
#include "platform/x11/global_hot_keys.h"
#include "tests/x11_fake/fake_x_api.h"

namespace vnt {
namespace {

// For runs whose message boxes the test does not look at.
SilentUiPort silent_ui;

using test::FakeXApi;

constexpr HotKey kCtrlAltF9{.ctrl = true, .alt = true, .vk = 120};

// A display whose every connection is a new fake keyboard, or none while `reachable` is
// false.
class FakeDisplays {
 public:
  XDisplayService::Opener Opener() {
    return [this]() -> std::unique_ptr<XApi> {
      ++opens;
      if (!reachable) return nullptr;
      auto api = test::MakeUsKeyboard();
      api->clients = {0x100};
      api->titles = {{0x100, "Editor"}};
      servers.push_back(api.get());
      return api;
    };
  }
  int opens = 0;
  bool reachable = true;
  std::vector<FakeXApi*> servers;
};

TEST(XDisplayServiceTest, TheInjectorWindowActivationAndHotKeysShareOneConnection) {
  FakeDisplays displays;
  XDisplayService display(displays.Opener());
  X11KeyInjector injector(display);
  injector.SetModifierWait(std::chrono::milliseconds(0));
  GlobalHotKeys hot_keys(display);

  TypeKeys("ab", 0, 1, injector, silent_ui);
  EXPECT_EQ(ActivateWindowEvent(display, "Editor"), 1);
  EXPECT_EQ(hot_keys.Register(1, kCtrlAltF9), HotKeyStatus::kOk);
  EXPECT_EQ(ActivateWindowEvent(display, "nothing"), 0);

  EXPECT_EQ(displays.opens, 1);
  EXPECT_EQ(display.Generation(), 1u);
  ASSERT_EQ(displays.servers.size(), 1u);
  FakeXApi& server = *displays.servers[0];
  EXPECT_NE(server.Log().find("+38 -38 +56 -56"), std::string::npos) << server.Log();
  EXPECT_EQ(server.activation_requests, std::vector<unsigned long>{0x100});
  EXPECT_EQ(server.grabs.size(), 4u);
}

TEST(XDisplayServiceTest, ANewConnectionAfterTheServerWentAway) {
  FakeDisplays displays;
  XDisplayService display(displays.Opener());
  X11KeyInjector injector(display);
  injector.SetModifierWait(std::chrono::milliseconds(0));
  XDisplayService::View old_view(display);
  ASSERT_EQ(displays.servers.size(), 1u);
  FakeXApi& first = *displays.servers[0];
  injector.KeyEvent(16, 0, 0);  // Shift held down on the first server
  EXPECT_EQ(first.Log(), "+50");

  first.alive = false;  // the service drops it at its next use
  displays.reachable = false;
  EXPECT_FALSE(display.Connect());
  EXPECT_FALSE(display.Connect());  // tried again on every use
  EXPECT_EQ(ActivateWindowEvent(display, "Editor"), 0);
  EXPECT_EQ(displays.opens, 4);

  displays.reachable = true;
  EXPECT_TRUE(injector.Connect());
  ASSERT_EQ(displays.servers.size(), 2u);
  FakeXApi& second = *displays.servers[1];
  EXPECT_EQ(display.Generation(), 2u);
  // What the injector held on the lost server is not "released" on the new one.
  injector.ReleaseHeldKeys();
  EXPECT_EQ(second.Log(), "");
  TypeKeys("a", 0, 1, injector, silent_ui);
  EXPECT_EQ(second.Log(), "+38 -38");
  // A view of the lost connection reaches nothing until it is connected again.
  EXPECT_EQ(old_view.ActiveWindow(), 0u);
  second.active = 0x100;
  EXPECT_TRUE(old_view.Connect());
  EXPECT_EQ(old_view.ActiveWindow(), 0x100u);
  EXPECT_EQ(ActivateWindowEvent(display, "Editor"), 1);
  EXPECT_EQ(displays.opens, 5);
}

TEST(XDisplayServiceTest, TheEventDescriptorWakesTheReader) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  auto api = test::MakeUsKeyboard();
  FakeXApi* fake = api.get();
  fake->fd = pipe_fds[0];
  XDisplayService display(test::OpenOnce(std::move(api)));
  const int fd = display.EventFd();
  auto readable = [fd] {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  };
  ASSERT_TRUE(display.Connect());
  XDisplayService::View worker(display);
  XDisplayService::View reader(display);
  EXPECT_FALSE(readable());

  // Data on the connection's socket.
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  EXPECT_TRUE(readable());
  char byte;
  ASSERT_EQ(read(pipe_fds[0], &byte, 1), 1);
  EXPECT_FALSE(readable());

  // Another thread's call read an event into the queue: the socket will not say so.
  fake->events.push_back(XKeyPress{75, 12});
  worker.ActiveWindow();
  EXPECT_TRUE(readable());
  EXPECT_EQ(reader.PendingEvents(), 1);
  EXPECT_FALSE(readable());
  EXPECT_EQ(reader.NextEvent(), (XKeyPress{75, 12}));
  worker.ActiveWindow();
  EXPECT_FALSE(readable());

  // A lost connection's socket is readable for ever: it no longer wakes anyone.
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  fake->alive = false;
  worker.ActiveWindow();
  EXPECT_FALSE(readable());
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(XDisplayServiceTest, TheWorkerTypesWhileTheUiThreadGrabsKeys) {
  FakeDisplays displays;
  XDisplayService display(displays.Opener());
  X11KeyInjector injector(display);
  injector.SetModifierWait(std::chrono::milliseconds(0));
  constexpr int kRounds = 200;
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) TypeKeys("a", 0, 1, injector, silent_ui);
  });
  GlobalHotKeys hot_keys(display);
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(hot_keys.Register(1, kCtrlAltF9), HotKeyStatus::kOk);
    hot_keys.Dispatch();
    EXPECT_EQ(hot_keys.Unregister(1), HotKeyStatus::kOk);
  }
  worker.join();
  ASSERT_EQ(displays.servers.size(), 1u);
  const std::string log = displays.servers[0]->Log();
  size_t presses = 0;
  for (size_t at = log.find("+38"); at != std::string::npos; at = log.find("+38", at + 1)) {
    ++presses;
  }
  EXPECT_EQ(presses, static_cast<size_t>(kRounds));
  EXPECT_TRUE(displays.servers[0]->grabs.empty());
}

}  // namespace
}  // namespace vnt
