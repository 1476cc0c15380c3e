// Global hot keys on a real X server (Xvfb with openbox): a grabbed key fires when another
// client presses it, whatever locks are on; a key another client holds fails with
// BadAccess; a released key no longer fires.
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/global_hot_keys.h"
#include "platform/x11/x_display_service.h"
#include "tests/x11/xterm_capture.h"

namespace vnt {
namespace {

using std::chrono::milliseconds;

constexpr int kId = 0xC001;
// Ctrl+Alt+R. (Ctrl+Alt with a function key would not do: the usual keymaps turn it into a
// console switch that the server handles itself, and no client sees the press.)
constexpr HotKey kCtrlAltR{.ctrl = true, .alt = true, .vk = 'R'};
constexpr unsigned kLock = 0x02;
constexpr unsigned kCtrlAlt = 0x04 | 0x08;

class XHotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VNT_REQUIRE_DISPLAY();
    // A second client: it presses keys through XTest and holds grabs of its own.
    other_ = OpenXDisplay();
    ASSERT_TRUE(other_ != nullptr);
    r_ = other_->KeysymToKeycode('r');
    ASSERT_NE(r_, 0);
    num_lock_ = other_->ModifierMaskOf(0xff7f);
    ASSERT_NE(num_lock_, 0u) << "NumLock is no modifier on this server";
  }
  void TearDown() override {
    if (!other_) return;
    other_->LockModifiers(kLock | num_lock_, 0);
    other_->Sync();
  }

  // The hot keys that fired before timeout, once one did.
  static std::vector<int> Fired(GlobalHotKeys& keys, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<int> fired;
    while (fired.empty() && std::chrono::steady_clock::now() < deadline) {
      pollfd wake{keys.EventFd(), POLLIN, 0};
      poll(&wake, 1, 20);
      fired = keys.Dispatch();
    }
    return fired;
  }

  static int Press(const char* keys) { return test::RunProgram({"xdotool", "key", keys}); }

  XDisplayService display_;
  std::unique_ptr<XApi> other_;
  uint8_t r_ = 0;
  unsigned num_lock_ = 0;
};

TEST_F(XHotKeysTest, FiresWhenPressedInAnotherClientWhateverTheLocks) {
  GlobalHotKeys keys(display_);
  ASSERT_EQ(keys.Register(kId, kCtrlAltR), HotKeyStatus::kOk);
  for (unsigned locks : {0u, kLock, num_lock_, kLock | num_lock_}) {
    other_->LockModifiers(kLock | num_lock_, locks);
    other_->Sync();
    ASSERT_EQ(Press("ctrl+alt+r"), 0);
    EXPECT_EQ(Fired(keys, std::chrono::seconds(3)), std::vector<int>{kId}) << "locks " << locks;
  }
  // With Shift as well it is another combination.
  ASSERT_EQ(Press("ctrl+alt+shift+r"), 0);
  EXPECT_EQ(Fired(keys, milliseconds(300)), std::vector<int>{});
}

TEST_F(XHotKeysTest, AKeyAnotherClientHoldsFailsWithBadAccess) {
  // The other client holds Ctrl+Alt+R only for when NumLock is on.
  other_->GrabKey(r_, kCtrlAlt | num_lock_);
  ASSERT_EQ(other_->SyncGrabErrors(), 0);
  GlobalHotKeys keys(display_);
  EXPECT_EQ(keys.Register(kId, kCtrlAltR), HotKeyStatus::kTaken);
  EXPECT_FALSE(keys.IsRegistered(kId));
  // Nothing of ours stayed grabbed: the plain combination is free for the other client.
  other_->GrabKey(r_, kCtrlAlt);
  EXPECT_EQ(other_->SyncGrabErrors(), 0);
  other_->UngrabKey(r_, kCtrlAlt);
  other_->UngrabKey(r_, kCtrlAlt | num_lock_);
  other_->Sync();

  // Once it is free ours succeeds, and then the other client is the one refused.
  ASSERT_EQ(keys.Register(kId, kCtrlAltR), HotKeyStatus::kOk);
  other_->GrabKey(r_, kCtrlAlt | kLock);
  EXPECT_EQ(other_->SyncGrabErrors(), kXBadAccess);
}

TEST_F(XHotKeysTest, AfterUnregisterTheKeyNoLongerFires) {
  GlobalHotKeys keys(display_);
  ASSERT_EQ(keys.Register(kId, kCtrlAltR), HotKeyStatus::kOk);
  ASSERT_EQ(Press("ctrl+alt+r"), 0);
  ASSERT_EQ(Fired(keys, std::chrono::seconds(3)), std::vector<int>{kId});
  ASSERT_EQ(keys.Unregister(kId), HotKeyStatus::kOk);

  // Every lock combination is free again: the other client can grab them all.
  const unsigned combinations[] = {0u, kLock, num_lock_, kLock | num_lock_};
  for (unsigned locks : combinations) other_->GrabKey(r_, kCtrlAlt | locks);
  ASSERT_EQ(other_->SyncGrabErrors(), 0);
  other_->LockModifiers(num_lock_, num_lock_);
  ASSERT_EQ(Press("ctrl+alt+r"), 0);
  EXPECT_EQ(Fired(keys, milliseconds(500)), std::vector<int>{});
  // The press did happen: it went to the other client.
  std::optional<XKeyPress> press;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!press && std::chrono::steady_clock::now() < deadline) {
    if (other_->PendingEvents() > 0) {
      press = other_->NextEvent();
    } else {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  ASSERT_TRUE(press.has_value());
  EXPECT_EQ(press->keycode, r_);
  for (unsigned locks : combinations) other_->UngrabKey(r_, kCtrlAlt | locks);
  other_->Sync();
}

TEST_F(XHotKeysTest, APressReadByAnotherThreadsRequestStillWakesTheReader) {
  GlobalHotKeys keys(display_);
  ASSERT_EQ(keys.Register(kId, kCtrlAltR), HotKeyStatus::kOk);
  const uint8_t ctrl = other_->KeysymToKeycode(0xffe3);
  const uint8_t alt = other_->KeysymToKeycode(0xffe9);
  for (auto [keycode, down] :
       {std::pair{ctrl, true}, {alt, true}, {r_, true}, {r_, false}, {alt, false}, {ctrl, false}}) {
    other_->FakeKey(keycode, down);
  }
  other_->Sync();  // the server has handled the presses and sent us the hot key's event
  // The worker's next request waits for a reply that comes after that event, so the event
  // is read off the socket into the queue, where the socket no longer announces it.
  XDisplayService::View worker(display_);
  worker.ActiveWindow();
  ASSERT_GT(worker.QueuedEvents(), 0);
  pollfd wake{keys.EventFd(), POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 0), 1);
  EXPECT_EQ(keys.Dispatch(), std::vector<int>{kId});
}

}  // namespace
}  // namespace vnt
