// Keys typed into a real X client (xterm) under Xvfb with a window manager; the text that
// arrives is compared with the text that was meant.
#include <gtest/gtest.h>

#include <string>

#include "delivery/key_sender.h"
#include "delivery/key_x11_injector.h"
#include "delivery/keystroke_sink.h"
#include "events/activate_window_event.h"
#include "tests/support/recording_ui_port.h"
#include "tests/x11/xterm_capture.h"

namespace vnt {
namespace {

// For runs whose message boxes the test does not look at.
SilentUiPort silent_ui;

using test::XtermCapture;

std::string Braced(std::string_view value) {
  std::string out;
  EncodeKeyValue(value, out);
  return out;
}

std::string PrintableAscii() {
  std::string text;
  for (int c = 32; c < 127; ++c) text += static_cast<char>(c);
  return text;
}

class XTypingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::DisplayAvailable()) return;
    RunProgram({"setxkbmap", "us"});
    xterm_ = new XtermCapture("vantrel-typing-target");
    display_ = new XDisplayService;
    injector_ = new X11KeyInjector(*display_);
  }
  static void TearDownTestSuite() {
    delete injector_;
    delete display_;
    delete xterm_;
    injector_ = nullptr;
    display_ = nullptr;
    xterm_ = nullptr;
  }
  void SetUp() override {
    VNT_REQUIRE_DISPLAY();
    ASSERT_TRUE(xterm_ != nullptr && xterm_->Ready()) << "xterm did not start";
    ASSERT_TRUE(xterm_->Activate());
    xterm_->TakeNew(0, std::chrono::milliseconds(0));
  }
  void TearDown() override {
    if (injector_ != nullptr) {
      Lock(false);
      RunProgram({"setxkbmap", "us"});
    }
  }
  static int RunProgram(std::vector<std::string> args) { return test::RunProgram(std::move(args)); }
  static void Lock(bool caps) {
    injector_->Keyboard().Api().LockModifiers(0x02, caps ? 0x02 : 0);
    injector_->Keyboard().Api().Sync();
  }
  std::string Type(const std::string& text, const std::string& expected, int caps_flag = 1) {
    TypeKeys(text, 0, caps_flag, *injector_, silent_ui);
    return xterm_->TakeNew(expected.size());
  }

  static XtermCapture* xterm_;
  static XDisplayService* display_;
  static X11KeyInjector* injector_;
};

XtermCapture* XTypingTest::xterm_ = nullptr;
XDisplayService* XTypingTest::display_ = nullptr;
X11KeyInjector* XTypingTest::injector_ = nullptr;

TEST_F(XTypingTest, PrintableAsciiEnterAndTab) {
  const std::string expected = PrintableAscii() + "\tx\n";
  EXPECT_EQ(Type(Braced(PrintableAscii()) + "{TAB}x{ENTER}", expected), expected);
}

TEST_F(XTypingTest, CharactersOutsideTheLayout) {
  // Latin-1 letters, the euro sign and typographic quotes have no key on a US layout.
  const std::string text = "\xE9\xF1\xFC\xDF\xBF\x80\x93\x94 caf\xE9 \xE9\xE9\xE7";
  const std::string expected = Cp1252ToUtf8(text);
  EXPECT_EQ(Type(text, expected), expected);
  // Every mapped keycode was given back: the next run starts from the plain layout.
  XKeyboardMap map = injector_->Keyboard().Api().ReadKeyboardMap();
  for (const XKeySlot& slot : map.slots) EXPECT_NE(slot.keysym, 0xe9u) << int(slot.keycode);
}

TEST_F(XTypingTest, ManyDistinctUnlistedCharactersAtFullSpeed) {
  // More distinct characters than the server has spare keycodes: some are reused.
  std::string text;
  for (int c = 0xC0; c <= 0xDF; ++c) text += static_cast<char>(c);
  const std::string expected = Cp1252ToUtf8(text);
  EXPECT_EQ(Type(text, expected), expected);
}

TEST_F(XTypingTest, GermanLayout) {
  ASSERT_EQ(RunProgram({"setxkbmap", "de"}), 0);
  const std::string text = PrintableAscii() + "\xE4\xF6\xFC\xC4\xD6\xDC\xDF\x80\xB5\xB0\xA7";
  const std::string expected = Cp1252ToUtf8(text);
  EXPECT_EQ(Type(Braced(text), expected), expected);
}

TEST_F(XTypingTest, CapsLockOnBeforeAndAfter) {
  struct Case {
    int caps_flag;
    const char* expected;
  };
  for (const Case& c : {Case{1, "aBc1!"}, Case{0, "AbC1!"}}) {
    Lock(true);
    EXPECT_EQ(Type("aBc1!", c.expected, c.caps_flag), c.expected) << c.caps_flag;
    EXPECT_TRUE(injector_->CapsLockOn()) << c.caps_flag;
  }
}

TEST_F(XTypingTest, BarcodeWithEverySyntaxCharacterThroughTheSink) {
  test::RecordingContext context;
  test::RecordingUiPort& ui = context.ui;
  KeystrokeSink sink(context, [] { return injector_; });
  sink.SetSettings({"BARCODE{TAB}CODTYPE{ENTER}", 0, 1});
  const std::string barcode = "+^%(){}A%{F4}^w+(q)~{ENTER}";
  sink.Send(BarcodeRecord::Make(barcode, "Code 128", "", "", ""));
  const std::string expected = barcode + "\tCode 128\n";
  EXPECT_EQ(xterm_->TakeNew(expected.size()), expected);
  // The program's own dialog in front: nothing is typed.
  ui.SetOwnWindow(injector_->ForegroundWindow());
  EXPECT_EQ(sink.Send(BarcodeRecord::Make("12345", "EAN", "", "", "")), SinkOutcome::kFailed);
  EXPECT_EQ(xterm_->TakeNew(1, std::chrono::milliseconds(300)), "");
  EXPECT_EQ(ui.Lines(),
            std::vector<std::string>{
                "Keystrokes not sent: the program's own window has the keyboard focus."});
}

TEST_F(XTypingTest, HeldModifierIsReleasedForTheRunAndPressedAgain) {
  // Another client holds Ctrl down through XTest, as a hot key still held would; once it
  // lets go, no Ctrl key is left down.
  for (const char* key : {"ctrl", "Control_R"}) {
    ASSERT_EQ(RunProgram({"xdotool", "keydown", key}), 0);
    EXPECT_EQ(Type("abe", "abe"), "abe") << key;
    EXPECT_TRUE(injector_->IsKeyDown(17)) << key;
    ASSERT_EQ(RunProgram({"xdotool", "keyup", key}), 0);
    EXPECT_FALSE(injector_->IsKeyDown(17)) << key;
    EXPECT_EQ(Type("d", "d"), "d") << key;
  }
}

TEST_F(XTypingTest, ActivateWindowEventMovesTheFocus) {
  XtermCapture other("vantrel-second-window");
  ASSERT_TRUE(other.Ready());
  EXPECT_EQ(ActivateWindowEvent(*display_, "vantrel-second-window"), 1);
  EXPECT_EQ(injector_->ForegroundWindow(), other.Window());
  TypeKeys("two{ENTER}", 0, 1, *injector_, silent_ui);
  EXPECT_EQ(other.TakeNew(4), "two\n");
  EXPECT_EQ(ActivateWindowEvent(*display_, "vantrel-typing-target"), 1);
  EXPECT_EQ(injector_->ForegroundWindow(), xterm_->Window());
  EXPECT_EQ(Type("one", "one"), "one");
  EXPECT_EQ(ActivateWindowEvent(*display_, "vantrel-typing"), 0);  // titles match exactly
  EXPECT_EQ(injector_->ForegroundWindow(), xterm_->Window());
}

}  // namespace
}  // namespace vnt
