// Global hot keys against a fake server: the hot-key string, which key and modifier
// combinations are grabbed and released, grabs refused by the server, and which hot key a
// key press is.
#include "platform/x11/global_hot_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/x11_fake/fake_x_api.h"

namespace vnt {
namespace {

using test::FakeXApi;

constexpr int kVkA = 65;
constexpr int kVkF9 = 120;
constexpr HotKey kCtrlAltF9{.ctrl = true, .alt = true, .vk = kVkF9};
constexpr HotKey kCtrlShiftA{.ctrl = true, .shift = true, .vk = kVkA};

TEST(HotKeyStringTest, Fields) {
  struct Case {
    const char* text;
    std::optional<HotKey> expected;
  };
  const Case cases[] = {
      {"0|0|0|0|0", std::nullopt},
      {"1|1|0|0|82", HotKey{.ctrl = true, .alt = true, .vk = 82}},
      {"1|0|1|0|65", kCtrlShiftA},
      {"0|0|0|1|120", HotKey{.super = true, .vk = kVkF9}},
      {"0|0|0|0|9x", HotKey{.vk = 9}},
      {"1|1|0|0|", HotKey{.ctrl = true, .alt = true}},  // no number: key code 0
      {"1|1|0|0", HotKey{.ctrl = true, .alt = true}},   // shorter than 9 characters
      {"", HotKey{}},
      {"0|0|0|0|05", std::nullopt},  // the not-set test reads single characters
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHotKey(c.text), c.expected) << c.text;
}

class GlobalHotKeysTest : public ::testing::Test {
 protected:
  void Use(std::unique_ptr<FakeXApi> api) {
    fake_ = api.get();
    display_ = std::make_unique<XDisplayService>(test::OpenOnce(std::move(api)));
    keys_ = std::make_unique<GlobalHotKeys>(*display_);
  }
  void SetUp() override { Use(test::MakeUsKeyboard()); }

  FakeXApi* fake_ = nullptr;
  std::unique_ptr<XDisplayService> display_;
  std::unique_ptr<GlobalHotKeys> keys_;
};

// Every combination of the lock modifiers the keyboard has is grabbed, and released again.
TEST_F(GlobalHotKeysTest, GrabsEveryLockCombination) {
  struct Case {
    const char* name;
    int scroll_lock;  // modifier bit, -1 when not a modifier
    bool num_lock;
    HotKey key;
    const char* grabbed;  // keycode/modifiers
  };
  const Case cases[] = {
      {"Caps Lock and NumLock", -1, true, kCtrlAltF9, "75/12 75/14 75/28 75/30"},
      {"Ctrl+Shift+A", -1, true, kCtrlShiftA, "38/5 38/7 38/21 38/23"},
      {"Scroll Lock on Mod3 too", 5, true, kCtrlAltF9,
       "75/12 75/14 75/28 75/30 75/44 75/46 75/60 75/62"},
      {"no NumLock modifier", -1, false, HotKey{.vk = kVkF9}, "75/0 75/2"},
      {"fourth flag is Super", -1, true, HotKey{.super = true, .vk = kVkF9},
       "75/64 75/66 75/80 75/82"},
  };
  for (const Case& c : cases) {
    Use(test::MakeUsKeyboard(c.scroll_lock, c.num_lock));
    std::string grabs;
    std::string ungrabs;
    for (std::string_view rest = c.grabbed; !rest.empty();) {
      const size_t space = rest.find(' ');
      grabs += "grab" + std::string(rest.substr(0, space)) + " ";
      ungrabs += "ungrab" + std::string(rest.substr(0, space)) + " ";
      rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
    }
    EXPECT_EQ(keys_->Register(7, c.key), HotKeyStatus::kOk) << c.name;
    EXPECT_EQ(fake_->Log(), grabs + "sync") << c.name;
    EXPECT_TRUE(keys_->IsRegistered(7)) << c.name;
    fake_->ClearLog();
    EXPECT_EQ(keys_->Unregister(7), HotKeyStatus::kOk) << c.name;
    EXPECT_EQ(fake_->Log(), ungrabs + "sync") << c.name;
    EXPECT_TRUE(fake_->grabs.empty()) << c.name;
    EXPECT_FALSE(keys_->IsRegistered(7)) << c.name;
  }
}

TEST_F(GlobalHotKeysTest, AKeyAnotherClientHoldsFailsAndKeepsNothingGrabbed) {
  // The other client holds the combination only with NumLock on.
  fake_->other_grabs = {{75, 28}};
  EXPECT_EQ(keys_->Register(7, kCtrlAltF9), HotKeyStatus::kTaken);
  EXPECT_EQ(fake_->Log(),
            "grab75/12 grab75/14 grab75/28 grab75/30 sync "
            "ungrab75/12 ungrab75/14 ungrab75/28 ungrab75/30 sync");
  EXPECT_TRUE(fake_->grabs.empty());
  EXPECT_FALSE(keys_->IsRegistered(7));
  EXPECT_EQ(keys_->Unregister(7), HotKeyStatus::kNotRegistered);
  // Any other refusal is a failure of its own.
  fake_->other_grabs.clear();
  fake_->grab_error = 2;  // BadValue
  EXPECT_EQ(keys_->Register(7, kCtrlAltF9), HotKeyStatus::kFailed);
  EXPECT_TRUE(fake_->grabs.empty());
  EXPECT_EQ(keys_->Register(7, kCtrlAltF9), HotKeyStatus::kOk);
}

TEST_F(GlobalHotKeysTest, RefusalsThatNeedNoServerAnswer) {
  ASSERT_EQ(keys_->Register(1, kCtrlAltF9), HotKeyStatus::kOk);
  fake_->ClearLog();
  // Our own other hot key holds it: grabbing again would silently share one grab.
  EXPECT_EQ(keys_->Register(2, kCtrlAltF9), HotKeyStatus::kTaken);
  EXPECT_EQ(keys_->Register(3, HotKey{.vk = 0}), HotKeyStatus::kNoKey);
  EXPECT_EQ(keys_->Register(3, HotKey{.ctrl = true, .vk = 124}), HotKeyStatus::kNoKey);  // F13
  EXPECT_EQ(keys_->Register(3, HotKey{.vk = 999}), HotKeyStatus::kNoKey);
  EXPECT_EQ(fake_->Log(), "");
  // Registering an id again releases its old key first.
  EXPECT_EQ(keys_->Register(1, kCtrlShiftA), HotKeyStatus::kOk);
  EXPECT_EQ(fake_->Log(),
            "ungrab75/12 ungrab75/14 ungrab75/28 ungrab75/30 sync "
            "grab38/5 grab38/7 grab38/21 grab38/23 sync");
  EXPECT_EQ(keys_->Register(2, kCtrlAltF9), HotKeyStatus::kOk);

  XDisplayService nowhere([] { return nullptr; });
  GlobalHotKeys without_display(nowhere);
  EXPECT_EQ(without_display.Register(1, kCtrlAltF9), HotKeyStatus::kNoDisplay);
  EXPECT_EQ(without_display.Dispatch(), std::vector<int>{});
}

TEST_F(GlobalHotKeysTest, DispatchTellsWhichHotKeyWasPressedWhateverTheLocks) {
  ASSERT_EQ(keys_->Register(1, kCtrlAltF9), HotKeyStatus::kOk);
  ASSERT_EQ(keys_->Register(2, kCtrlShiftA), HotKeyStatus::kOk);
  fake_->events = {
      XKeyPress{75, 12 | 2 | 16 | 0x100},  // Caps Lock, NumLock and a mouse button
      std::nullopt,                        // an event of another kind
      XKeyPress{75, 12 | 1},               // Shift as well: another combination
      XKeyPress{38, 5 | 16},
      XKeyPress{56, 5},  // a key that is no hot key
      XKeyPress{75, 12},
  };
  EXPECT_EQ(keys_->Dispatch(), (std::vector<int>{1, 2, 1}));
  EXPECT_TRUE(fake_->events.empty());
  EXPECT_EQ(keys_->Unregister(1), HotKeyStatus::kOk);
  fake_->events = {XKeyPress{75, 12}};
  EXPECT_EQ(keys_->Dispatch(), std::vector<int>{});
}

TEST_F(GlobalHotKeysTest, ReleasesItsKeysWhenDestroyed) {
  ASSERT_EQ(keys_->Register(1, kCtrlAltF9), HotKeyStatus::kOk);
  ASSERT_EQ(keys_->Register(2, kCtrlShiftA), HotKeyStatus::kOk);
  EXPECT_EQ(fake_->grabs.size(), 8u);
  keys_.reset();
  EXPECT_TRUE(fake_->grabs.empty());
}

}  // namespace
}  // namespace vnt
