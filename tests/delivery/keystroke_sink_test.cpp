/*
 * Tests KeystrokeText, which turns a field template and a barcode record into a key string, and
 * KeystrokeSink, which types that string into the foreground window through an injector returned
 * by a factory. ForegroundInjector forwards each call to a RecordingKeyInjector and reports a
 * fixed window, which the fixture compares against the program's own window set on the UI port.
 * Settings hold the fields, key delay and caps flag and are either set directly or loaded from a
 * SettingsStore. The last test runs the X11 injector against a display that has no server.
 */
#include "delivery/keystroke_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/settings_store.h"
#include "delivery/key_injector.h"
#include "delivery/key_x11_injector.h"
#include "tests/delivery/key_recording_injector.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using test::RecordingKeyInjector;

// Wraps a public RecordingKeyInjector that tests can replace or inspect, adding only the
// foreground window answer.
class ForegroundInjector final : public KeyInjector {
 public:
  explicit ForegroundInjector(unsigned long window) : window_(window) {}
  void KeyEvent(int vk, int scan, int flags) override { inner.KeyEvent(vk, scan, flags); }
  int VkKeyScan(unsigned char c) override { return inner.VkKeyScan(c); }
  int MapVirtualKey(int vk) override { return inner.MapVirtualKey(vk); }
  bool IsKeyDown(int vk) override { return inner.IsKeyDown(vk); }
  bool CapsLockOn() override { return inner.CapsLockOn(); }
  void ToggleCapsLock() override { inner.ToggleCapsLock(); }
  void TypeUnlisted(unsigned char c) override { inner.TypeUnlisted(c); }
  void Sleep(int milliseconds) override { inner.Sleep(milliseconds); }
  unsigned long ForegroundWindow() override { return window_; }
  RecordingKeyInjector inner;

 private:
  unsigned long window_;
};

class KeystrokeSinkTest : public ::testing::Test {
 protected:
  // Template BARCODE,CODTYPE{ENTER}, key delay 0 and caps flag 1, so a scan of 12345 with type EAN
  // types 12345,EAN and then Enter.
  void SetUp() override { sink_.SetSettings({"BARCODE,CODTYPE{ENTER}", 0, 1}); }
  void Send(std::string_view barcode, std::string_view code_type) {
    sink_.Send(BarcodeRecord::Make(barcode, code_type, "", "", ""));
  }

  ForegroundInjector injector_{0x400007};
  test::RecordingContext context_;
  // ui_ refers into context_, which is declared before it and so constructed first.
  test::RecordingUiPort& ui_ = context_.ui;
  // The sink is built from context_ and the factory, so it is declared after both; the factory
  // hands out the fixture's injector on every call.
  KeystrokeSink sink_{context_, [this] { return &injector_; }};
};

TEST(KeystrokeTextTest, ValuesAreTypedExactlyAsScanned) {
  struct Case {
    const char* fields;
    const char* barcode;
    const char* text;
  };
  // The characters +^%(){} in scanned values are wrapped in braces so that they type as
  // themselves, while the template's own syntax keeps its meaning.
  const Case cases[] = {
      {"BARCODE{ENTER}", "12345", "12345{ENTER}"},
      {"BARCODE", "1+2", "1{+}2"},
      {"BARCODE,CODTYPE", "50%", "50{%},Code 39"},
      {"BARCODE", "+^%(){}", "{+}{^}{%}{(}{)}{{}{}}"},
      {"BARCODE", "{ENTER}%{F4}", "{{}ENTER{}}{%}{{}F4{}}"},
      {"+BARCODE", "ab", "+ab"},  // the template's own syntax keeps its meaning
      {"", "12345", ""},
  };
  for (const Case& c : cases) {
    const BarcodeRecord record = BarcodeRecord::Make(c.barcode, "Code 39", "", "", "");
    EXPECT_EQ(KeystrokeText(c.fields, record), c.text) << c.barcode;
  }
}

TEST_F(KeystrokeSinkTest, TypesTheTemplateWithSyntaxInValuesAsText) {
  // Each barcode carries key syntax that would act as commands if typed unescaped.
  const char* barcodes[] = {"12345", "1+2", "a%", "{TAB}", "%{F4}", "^(x)", "{{}}"};
  for (const char* barcode : barcodes) {
    // A fresh recorder for each barcode keeps Typed() to this send only.
    injector_.inner = RecordingKeyInjector();
    Send(barcode, "EAN");
    EXPECT_EQ(injector_.inner.Typed(), std::string(barcode) + ",EAN[13]") << barcode;
  }
}

TEST_F(KeystrokeSinkTest, SettingsControlDelayAndCaps) {
  // Delay 3 ms and caps flag 1 with Caps Lock on: Caps Lock is toggled off for the run and back on
  // after it.
  sink_.SetSettings({"BARCODE", 3, 1});
  injector_.inner.caps_on = true;
  Send("a", "");
  EXPECT_EQ(injector_.inner.Events(), "caps +65 -65 s3 caps");
  EXPECT_EQ(injector_.inner.Typed(), "a");
}

TEST_F(KeystrokeSinkTest, NothingIsTypedIntoTheOwnMainDialog) {
  // While the foreground window is the program's own, nothing is sent, not even the run brackets.
  ui_.SetOwnWindow(0x400007);
  Send("12345", "EAN");
  EXPECT_EQ(injector_.inner.Events(true), "");
  ui_.SetOwnWindow(0x500000);
  Send("12345", "EAN");
  EXPECT_EQ(injector_.inner.Typed(), "12345,EAN[13]");
}

TEST(KeystrokeSettingsTest, LoadedFromTheSettingsFile) {
  test::TempDir dir;
  SettingsStore store;
  store.SetPath((dir / "vnt.ini").string(), dir.str() + "/");
  CoreContext context;
  // The factory returns null, since loading settings needs no injector.
  KeystrokeSink sink(context, [] { return nullptr; });
  sink.LoadSettings(store);
  KeystrokeSettings settings = sink.Settings();
  // With an empty settings file the defaults are
  // BARCODE,CODTYPE,TIMESTAMP,SYSTIME,SCANNERID{ENTER}, a 1 ms delay and caps flag 1.
  EXPECT_EQ(settings.fields, "BARCODE,CODTYPE,TIMESTAMP,SYSTIME,SCANNERID{ENTER}");
  EXPECT_EQ(settings.key_delay, 1);
  EXPECT_EQ(settings.check_caps, 1);

  store.WriteString("KEYFIELDS", "BARCODE{TAB}");
  // KEYDELAY 12.9 is read as 12, dropping the fraction.
  store.WriteString("KEYDELAY", "12.9");
  store.WriteString("CHECKCAPS", "0");
  sink.LoadSettings(store);
  settings = sink.Settings();
  EXPECT_EQ(settings.fields, "BARCODE{TAB}");
  EXPECT_EQ(settings.key_delay, 12);
  EXPECT_EQ(settings.check_caps, 0);
}

TEST(KeystrokeSinkNoDisplayTest, ReportsEachBarcodeAsNotDelivered) {
  const char* saved = std::getenv("DISPLAY");
  const std::string saved_display = saved != nullptr ? saved : "";
  // DISPLAY points at a display number with no server, so Connect fails and the factory returns
  // null.
  setenv("DISPLAY", ":8917", 1);  // no server there
  test::RecordingContext context;
  XDisplayService display;
  X11KeyInjector injector(display);
  KeystrokeSink sink(context, [&]() -> KeyInjector* {
    return injector.Connect() ? &injector : nullptr;
  });
  // NotReady gives a non-empty reason while no injector can be obtained.
  EXPECT_NE(sink.NotReady(), "");
  EXPECT_EQ(sink.Send(BarcodeRecord::Make("1", "", "", "", "")), SinkOutcome::kFailed);
  // DISPLAY is restored before the assertions, so a failing ASSERT cannot leave it changed for
  // later tests.
  if (saved != nullptr) {
    setenv("DISPLAY", saved_display.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  // The failure is reported on the UI port as a single line mentioning no X display.
  ASSERT_EQ(context.ui.Lines().size(), 1u);
  EXPECT_NE(context.ui.Lines()[0].find("no X display"), std::string::npos);
}

}  // namespace
}  // namespace vnt
