// The X keyboard against a fake server: layout lookup, key events, temporarily mapped
// keycodes, Caps Lock and held keys. No display needed.
#include "platform/x11/x_keyboard.h"

#include <gtest/gtest.h>

#include "delivery/key_sender.h"
#include "delivery/key_x11_injector.h"
#include "platform/x11/keysym_table.h"
#include "platform/x11/x_window.h"
#include "tests/x11_fake/fake_x_api.h"

namespace vnt {
namespace {

// For runs whose message boxes the test does not look at.
SilentUiPort silent_ui;

using test::FakeXApi;

constexpr uint8_t kShift = 0x01, kCtrl = 0x04, kMod5 = 0x80;

// A small German-like keyboard: letters, digits, AltGr symbols and a key that needs Ctrl.
std::unique_ptr<FakeXApi> MakeKeyboard() {
  auto api = std::make_unique<FakeXApi>();
  api->map.unused_keycodes = {200, 201};
  api->AddKey(38, {{'a', 0}, {'A', kShift}});
  api->AddKey(56, {{'b', 0}, {'B', kShift}});
  api->AddKey(10, {{'1', 0}, {'!', kShift}});
  api->AddKey(24, {{'q', 0}, {'Q', kShift}, {'@', kMod5}});
  api->AddKey(26, {{'e', 0}, {'E', kShift}, {0x20ac, kMod5}});  // EuroSign on AltGr
  api->AddKey(20, {{0xdf, kCtrl}});                             // only with Ctrl: never used
  api->AddKey(59, {{',', 0}, {';', kShift}});
  api->AddKey(36, {{0xff0d, 0}});   // Return
  api->AddKey(23, {{0xff09, 0}});   // Tab
  api->AddModifier(50, 0xffe1, 0);  // Shift_L
  api->AddModifier(66, 0xffe5, 1);  // Caps_Lock
  api->AddModifier(37, 0xffe3, 2);  // Control_L
  api->AddModifier(64, 0xffe9, 3);  // Alt_L
  api->AddModifier(92, 0xfe03, 7);  // ISO_Level3_Shift
  return api;
}

class XKeyboardTest : public ::testing::Test {
 protected:
  XKeyboardTest() : api_(MakeKeyboard()), fake_(api_.get()) {
    keyboard_ = std::make_unique<XKeyboard>(*api_);
    keyboard_->SetRestoreGrace(std::chrono::milliseconds(1));
  }
  std::unique_ptr<FakeXApi> api_;
  FakeXApi* fake_;
  std::unique_ptr<XKeyboard> keyboard_;
};

TEST_F(XKeyboardTest, CharactersScanToTheirKeyAndShiftState) {
  struct Case {
    unsigned char c;
    int expected;
  };
  const Case cases[] = {{'a', 'A'}, {'A', 0x100 | 'A'}, {'1', '1'}, {'!', 0x100 | '1'},
                        {',', 188}, {';', 0x100 | 188}, {'\r', 13}, {'\n', 13},
                        {'\t', 9},  {'@', -1},          {0x80, -1}, {0xdf, -1},
                        {0xe9, -1}};
  for (const Case& c : cases) EXPECT_EQ(keyboard_->VkKeyScan(c.c), c.expected) << int(c.c);
}

TEST_F(XKeyboardTest, EveryScannedKeyMapsBackToTheKeyThatTypesIt) {
  for (int c = 1; c < 256; ++c) {
    const int scanned = keyboard_->VkKeyScan(static_cast<unsigned char>(c));
    if (scanned == -1) continue;
    const int keycode = keyboard_->MapVirtualKey(scanned & 0xFF) + 8;
    const uint32_t keysym = KeysymsForCharacter(static_cast<unsigned char>(c)).front();
    bool found = false;
    for (const XKeySlot& slot : fake_->map.slots) {
      found = found || (slot.keycode == keycode && slot.keysym == keysym &&
                        slot.modifiers == ((scanned & 0x100) ? kShift : 0));
    }
    EXPECT_TRUE(found) << "character " << c;
  }
}

TEST_F(XKeyboardTest, KeyEventsPressTheChosenKeycodes) {
  keyboard_->KeyEvent(16, keyboard_->MapVirtualKey(16), 0);
  keyboard_->KeyEvent('A', keyboard_->MapVirtualKey('A'), 0);
  keyboard_->KeyEvent('A', keyboard_->MapVirtualKey('A'), 2);
  keyboard_->KeyEvent(16, keyboard_->MapVirtualKey(16), 2);
  keyboard_->KeyEvent(13, 0, 0);  // by virtual key alone
  keyboard_->KeyEvent(13, 0, 2);
  EXPECT_EQ(fake_->Log(), "+50 +38 -38 -50 +36 -36");
}

TEST_F(XKeyboardTest, KeysTheLayoutLacksGoThroughAMappedKeycode) {
  keyboard_->KeyEvent(39, 0, 1);  // Right arrow: not on this keyboard
  keyboard_->KeyEvent(39, 0, 3);
  EXPECT_EQ(fake_->Log(), "map200=ff53 +200 -200");
}

TEST_F(XKeyboardTest, UnlistedCharactersUseOtherLevelsButNeverCtrlOrAlt) {
  keyboard_->TypeUnlisted('@');
  keyboard_->TypeUnlisted(0x80);  // Euro sign: AltGr+E
  EXPECT_EQ(fake_->Log(), "+92 +24 -24 -92 +92 +26 -26 -92");
  fake_->ClearLog();
  keyboard_->TypeUnlisted(0xdf);  // only with Ctrl on this layout: mapped instead
  EXPECT_EQ(fake_->Log(), "map200=df +200 -200");
}

TEST_F(XKeyboardTest, EachDistinctCharacterKeepsItsOwnKeycodeUntilTheRunEnds) {
  keyboard_->BeginRun();
  keyboard_->TypeUnlisted(0xe9);
  keyboard_->TypeUnlisted(0xf1);
  keyboard_->TypeUnlisted(0xe9);
  EXPECT_EQ(fake_->Log(), "map200=e9 +200 -200 map201=f1 +201 -201 +200 -200");
  fake_->ClearLog();
  keyboard_->EndRun();
  EXPECT_EQ(fake_->Log(), "sync map200=0 map201=0 sync");
}

TEST_F(XKeyboardTest, WhenSpareKeycodesRunOutTheLeastRecentlyUsedIsReused) {
  keyboard_->TypeUnlisted(0xe9);
  keyboard_->TypeUnlisted(0xf1);
  keyboard_->TypeUnlisted(0xe9);
  fake_->ClearLog();
  keyboard_->TypeUnlisted(0xfc);
  EXPECT_EQ(fake_->Log(), "sync map201=fc +201 -201");
}

TEST_F(XKeyboardTest, CapsLockThroughTheLockState) {
  EXPECT_FALSE(keyboard_->CapsLockOn());
  keyboard_->ToggleCapsLock();
  EXPECT_TRUE(keyboard_->CapsLockOn());
  keyboard_->ToggleCapsLock();
  EXPECT_FALSE(keyboard_->CapsLockOn());
  EXPECT_EQ(fake_->Log(), "lock2=2 lock2=0");
}

TEST_F(XKeyboardTest, HeldKeysAreReleased) {
  keyboard_->KeyEvent(17, keyboard_->MapVirtualKey(17), 0);
  keyboard_->KeyEvent('B', keyboard_->MapVirtualKey('B'), 0);
  keyboard_->KeyEvent('B', keyboard_->MapVirtualKey('B'), 2);
  fake_->ClearLog();
  keyboard_->ReleaseHeldKeys();
  EXPECT_EQ(fake_->Log(), "-37");
}

TEST_F(XKeyboardTest, KeyStateAndTheWaitForHeldModifiers) {
  fake_->Hold(37);
  EXPECT_TRUE(keyboard_->IsKeyDown(17));
  EXPECT_FALSE(keyboard_->IsKeyDown(16));
  fake_->release_held_after_queries = 5;
  const auto start = std::chrono::steady_clock::now();
  keyboard_->BeginRun();
  EXPECT_FALSE(keyboard_->IsKeyDown(17));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // Still held after the wait: the run goes on.
  fake_->Hold(50);
  const auto again = std::chrono::steady_clock::now();
  keyboard_->BeginRun(std::chrono::milliseconds(60));
  EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(60));
  EXPECT_TRUE(keyboard_->IsKeyDown(16));
}

TEST_F(XKeyboardTest, ForeignMapChangesRereadTheLayoutOwnOnesDoNot) {
  keyboard_->TypeUnlisted(0xe9);  // our own change of keycode 200
  const int reads = fake_->map_reads;
  keyboard_->HandleMapChanges();
  EXPECT_EQ(fake_->map_reads, reads);
  // Someone else moves "a" to keycode 39.
  std::erase_if(fake_->map.slots, [](const XKeySlot& s) { return s.keycode == 38; });
  fake_->AddKey(39, {{'a', 0}, {'A', kShift}});
  fake_->pending_changes.push_back({false, 38, 2});
  keyboard_->HandleMapChanges();
  EXPECT_EQ(fake_->map_reads, reads + 1);
  EXPECT_EQ(keyboard_->MapVirtualKey('A'), 39 - 8);
}

TEST(KeyboardLayoutTest, KeysUseTheGroupTheKeyboardIsIn) {
  XKeyboardMap map;
  map.current_group = 1;
  auto add = [&](uint8_t keycode, uint8_t group, uint32_t keysym) {
    map.slots.push_back({keycode, group, 0, keysym, 0});
    map.groups[keycode].count = std::max<uint8_t>(map.groups[keycode].count, group + 1);
  };
  add(30, 0, 'y');
  add(30, 1, 'z');
  add(31, 0, 'k');  // one group only: wraps to it
  map.groups[32] = {2, XGroupOverflow::kWrap, 0};
  add(32, 0, 'm');
  const KeyboardLayout layout(map);
  EXPECT_EQ(layout.Find('z'), (KeyStroke{30, 0}));
  EXPECT_FALSE(layout.Find('y'));
  EXPECT_EQ(layout.Find('k'), (KeyStroke{31, 0}));
  EXPECT_FALSE(layout.Find('m'));
}

TEST(KeyboardLayoutTest, FewestModifiersWin) {
  XKeyboardMap map;
  map.slots = {{42, 0, 3, '#', kShift | kMod5}, {40, 0, 2, '#', kMod5}, {41, 0, 1, '#', kShift}};
  map.modifier_keys[0] = {50};
  map.modifier_keys[7] = {92};
  EXPECT_EQ(KeyboardLayout(map).Find('#'), (KeyStroke{41, kShift}));  // equal count: lower level
  EXPECT_EQ(KeyboardLayout(map).Find('#', static_cast<uint8_t>(~kShift)), (KeyStroke{40, kMod5}));
  map.slots.push_back({43, 0, 0, '#', 0});
  EXPECT_EQ(KeyboardLayout(map).Find('#'), (KeyStroke{43, 0}));
  map.slots.pop_back();
  map.modifier_keys[0].clear();  // no key for Shift: those levels cannot be reached
  EXPECT_EQ(KeyboardLayout(map).Find('#'), (KeyStroke{40, kMod5}));
}

TEST(X11KeyInjectorTest, KeyLanguageOverTheFakeServer) {
  auto api = MakeKeyboard();
  FakeXApi* fake = api.get();
  fake->locked = 0x02;  // Caps Lock on
  XDisplayService display(test::OpenOnce(std::move(api)));
  X11KeyInjector injector(display);
  injector.Keyboard().SetRestoreGrace(std::chrono::milliseconds(1));
  TypeKeys("aB+1{ENTER}@", 0, 1, injector, silent_ui);
  EXPECT_EQ(fake->Log(),
            "lock2=0 +38 -38 +50 +56 -56 -50 +50 +10 -10 -50 +36 -36 +92 +24 -24 -92 lock2=2");
}

TEST(X11KeyInjectorTest, ModifiersHeldByTheUserAreReleasedAndPressedAgainOnEitherSide) {
  struct Case {
    const char* name;
    std::vector<uint8_t> held;
    const char* text;
    const char* log;
  };
  const Case cases[] = {
      {"left Ctrl", {37}, "a", "-37 +38 -38 +37"},
      {"right Ctrl", {105}, "a", "-105 +38 -38 +105"},
      {"both Ctrl keys", {37, 105}, "a", "-37 -105 +38 -38 +37 +105"},
      {"right Ctrl, text Ctrl", {105}, "^b", "-105 +105 +56 -56 -105 +105"},
      {"right Shift, layout Shift", {62}, "B", "-62 +62 +56 -56 -62 +62"},
  };
  for (const Case& c : cases) {
    auto api = MakeKeyboard();
    api->AddModifier(105, 0xffe4, 2);  // Control_R
    api->AddModifier(62, 0xffe2, 0);   // Shift_R
    for (uint8_t key : c.held) api->Hold(key);
    FakeXApi* fake = api.get();
    XDisplayService display(test::OpenOnce(std::move(api)));
    X11KeyInjector injector(display);
    injector.SetModifierWait(std::chrono::milliseconds(0));
    TypeKeys(c.text, 0, 1, injector, silent_ui);
    EXPECT_EQ(fake->Log(), c.log) << c.name;
  }
}

TEST(WindowSearchTest, FindsByExactTitleAndActivates) {
  FakeXApi api;
  api.clients = {0x100, 0x200, 0x300};
  api.titles = {{0x100, "Editor"}, {0x200, "Editor - notes"}, {0x300, "Caf\xC3\xA9"}};
  EXPECT_EQ(FindWindowByTitle(api, "Editor - notes"), 0x200u);
  EXPECT_EQ(FindWindowByTitle(api, "Editor"), 0x100u);
  EXPECT_EQ(FindWindowByTitle(api, "editor"), 0u);
  EXPECT_EQ(FindWindowByTitle(api, "Caf\xE9"), 0x300u);  // an 8-bit title
  EXPECT_EQ(FindWindowByTitle(api, "Caf\xC3\xA9"), 0x300u);
  EXPECT_TRUE(ActivateWindow(api, 0x200, std::chrono::milliseconds(10)));
  api.window_manager = false;
  EXPECT_TRUE(ActivateWindow(api, 0x300, std::chrono::milliseconds(10)));
  EXPECT_EQ(api.activation_requests, (std::vector<unsigned long>{0x200, 0x300}));
}

}  // namespace
}  // namespace vnt
