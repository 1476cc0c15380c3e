/*
 * Drives TypeKeys with key strings through a RecordingKeyInjector and checks the recorded key
 * events, the text a window would receive and any message boxes raised. TypeKeys takes the text, a
 * key delay in milliseconds, a caps flag, the injector and a UI port. The sequence table uses a
 * delay of 1 ms so each delay shows as s1, while the typed-text table uses 0. Date words read the
 * clock that SetUp fixes and TearDown resets. The single tests cover modifiers held by the user,
 * Caps Lock, negative delays, run brackets and the one-minute count limit.
 */
#include "delivery/key_sender.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/delivery/key_recording_injector.h"
#include "tests/support/recording_ui_port.h"

namespace vnt {
namespace {

// For runs whose message boxes the test does not look at.
SilentUiPort silent_ui;

using test::RecordingKeyInjector;

// events is the expected Events() string, with the run brackets and 0 ms sleeps left out.
struct SequenceCase {
  const char* name;
  const char* text;
  const char* events;  // with a key delay of 1 ms
};

class KeySequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequenceTest, ProducesTheEventSequence) {
  test::RecordingUiPort ui;
  RecordingKeyInjector injector;
  // Key delay 1 ms and caps flag 1; the recording injector starts with Caps Lock off.
  TypeKeys(GetParam().text, 1, 1, injector, ui);
  EXPECT_EQ(injector.Events(), GetParam().events) << GetParam().text;
  // Every key pressed during the run must have been released by its end.
  EXPECT_FALSE(injector.AnyKeyDown());
  // The streamed box text is evaluated only when the expectation fails, that is when Boxes() is
  // not empty, so front() always has an element to read.
  EXPECT_TRUE(ui.Boxes().empty()) << ui.Boxes().front().text;
}

// Reading the rows: a modifier press and each finished key get an s1, but keys the layout shifts,
// as A or CHR 65, get Shift around them with no sleep in between. {TAB 0} counts as one press,
// negative counts press nothing, and {PAUSE -5} still sleeps -5.
INSTANTIATE_TEST_SUITE_P(
    Rules, KeySequenceTest,
    ::testing::Values(
        // The text's Shift replaces the layout's own shift state and is released after.
        SequenceCase{"ShiftOneChar", "+a", "+16 s1 +65 -65 s1 -16 s1"},
        SequenceCase{"ShiftGroup", "+(ab)", "+16 s1 +65 -65 s1 +66 -66 s1 -16 s1"},
        // A brace word does not release; the next character does.
        SequenceCase{"CtrlTabThenX", "^{TAB}x", "+17 s1 +9 -9 s1 +88 -88 s1 -17 s1"},
        SequenceCase{"AltCtrlReleasedAltFirst", "^%z", "+17 s1 +18 s1 +90 -90 s1 -18 s1 -17 s1"},
        SequenceCase{"EnterThrice", "{ENTER 3}", "+13 -13 s1 +13 -13 s1 +13 -13 s1"},
        SequenceCase{"CountZeroIsOne", "{TAB 0}", "+9 -9 s1"},
        SequenceCase{"NegativeCountPressesNothing", "{TAB -1}", ""},
        SequenceCase{"NegativeCountsOfKeysAndTexts", "{F5 -3}{X -1}{PAUSE -5}", "s-5"},
        SequenceCase{"ExtendedKey", "{RIGTH}{DEL}", "+39x -39x s1 +46x -46x s1"},
        SequenceCase{"LayoutShift", "A", "+16 +65 -65 -16 s1"},
        SequenceCase{"ChrCode", "{CHR 65}", "+16 +65 -65 -16 s1"},
        SequenceCase{"Sleep", "{SLEEP 2}", "s2000"}, SequenceCase{"Pause", "{PAUSE 250}", "s250"},
        SequenceCase{"SleepDefault", "{SLEEP}", "s1000"},
        SequenceCase{"LiteralParenReleases", "+)a", "+16 s1 -16 s1 +65 -65 s1"},
        SequenceCase{"BracedParenTypes", "{)}", "+16 +48 -48 -16 s1"},
        SequenceCase{"BlankWordDoesNothing", "{  }x", "+88 -88 s1"},
        SequenceCase{"UnlistedCharacter", "a\xE9", "+65 -65 s1 u\xE9 s1"},
        // Modifiers left held by the text are released by the appended ")".
        SequenceCase{"OpenGroupClosedAtEnd", "+(a", "+16 s1 +65 -65 s1 -16 s1"}),
    [](const auto& row) { return std::string(row.param.name); });

struct TypedCase {
  const char* text;
  const char* typed;
};

class KeyTypedTextTest : public ::testing::TestWithParam<TypedCase> {
 protected:
  // Thursday 3 February 2005, 14:05:09.
  void SetUp() override {
    // Fixes the clock so {day}, {Month} and {dayname} give 03, 02 and Thursday.
    SetClockSource([] { return LocalTime{2005, 2, 3, 14, 5, 9, 0}; });
  }
  void TearDown() override { SetClockSource({}); }
};

TEST_P(KeyTypedTextTest, TypesTheText) {
  RecordingKeyInjector injector;
  // Delay 0, so only the typed text is compared and the timing is ignored.
  TypeKeys(GetParam().text, 0, 1, injector, silent_ui);
  EXPECT_EQ(injector.Typed(), GetParam().typed) << GetParam().text;
}

// {7} types seven 7s, as LookupKeyWord answers S:7>7 for that word; a stray ")" as in a)b types
// nothing, and {ENTER without a closing brace swallows the appended ")".
INSTANTIATE_TEST_SUITE_P(
    Language, KeyTypedTextTest,
    ::testing::Values(TypedCase{"+a", "A"}, TypedCase{"+(ab)c", "ABc"},
                      TypedCase{"+1", "!"},  // Shift held by the text
                      TypedCase{"{7}", "7777777"}, TypedCase{"{hello 2}", "HELLOHELLO"},
                      TypedCase{"{ABS:C}", "ABC"}, TypedCase{"{RIGHT}", "RIGHT"},
                      TypedCase{"{{}{}}{+}{^}{%}{(}{)}", "{}+^%()"}, TypedCase{"a)b", "ab"},
                      TypedCase{"{}}}x", "}}x"},
                      TypedCase{"{CRLF}", "[13]\n"},  // CR is the Enter key; LF has no key here
                      TypedCase{"^c", "<^c>"}, TypedCase{"%{F4}", "<%[115]>"},
                      TypedCase{"{ENTER", "ENTER)"},  // an unclosed word takes the ")"
                      TypedCase{"Mixed Case 12", "Mixed Case 12"}, TypedCase{"", ""},
                      // Words are upper-cased before lookup; day names keep their case.
                      TypedCase{"{day}.{Month}", "03.02"}, TypedCase{"{dayname}", "Thursday"}));

TEST(TypeKeysTest, HeldModifiersAreReleasedAndPressedAgain) {
  RecordingKeyInjector injector;
  // The user holds Ctrl and Shift before the run begins.
  injector.held_by_user = {kVkControl, kVkShift};
  TypeKeys("x", 0, 1, injector, silent_ui);
  // Both are released before typing and pressed again after the release bracket, 17 before 16 each
  // time.
  EXPECT_EQ(injector.Events(true), "begin -17 -16 +88 -88 s0 release +17 +16 end");
  EXPECT_EQ(injector.Typed(), "x");
}

TEST(TypeKeysTest, CapsLockIsNeutralisedAndRestored) {
  struct Case {
    bool caps_on;
    int caps_flag;
    const char* events;
    const char* typed;
  };
  // With caps flag 1 and Caps Lock on, Caps Lock is toggled off for the run and back on
  // afterwards; with flag 0 or 2 it is left on, so the recorder's Caps Lock inverts the case of aB
  // to Ab.
  const Case cases[] = {
      {true, 1, "caps +65 -65 +16 +66 -66 -16 caps", "aB"},
      {true, 0, "+65 -65 +16 +66 -66 -16", "Ab"},
      {false, 1, "+65 -65 +16 +66 -66 -16", "aB"},
      {true, 2, "+65 -65 +16 +66 -66 -16", "Ab"},
  };
  for (const Case& c : cases) {
    RecordingKeyInjector injector;
    injector.caps_on = c.caps_on;
    TypeKeys("aB", 0, c.caps_flag, injector, silent_ui);
    EXPECT_EQ(injector.Events(), c.events) << c.caps_on << c.caps_flag;
    EXPECT_EQ(injector.Typed(), c.typed) << c.caps_on << c.caps_flag;
    // Whatever happens during the run, the user's Caps Lock state is the same afterwards.
    EXPECT_EQ(injector.caps_on, c.caps_on);
  }
}

TEST(TypeKeysTest, NegativeKeyDelayMeansNone) {
  RecordingKeyInjector injector;
  // A delay of -5 puts no sleep token between the keys at all.
  TypeKeys("+a", -5, 1, injector, silent_ui);
  EXPECT_EQ(injector.Events(), "+16 +65 -65 -16");
}

TEST(TypeKeysTest, EveryRunIsBracketed) {
  RecordingKeyInjector injector;
  // {SLEEP 0} still sleeps 1000 ms, so a zero count becomes one second; the trailing s0 is the 0
  // ms delay after a.
  TypeKeys("{SLEEP 0}a", 0, 1, injector, silent_ui);
  EXPECT_EQ(injector.Events(true), "begin s1000 +65 -65 s0 release end");
}

TEST(TypeKeysTest, CountThatWouldTypeForMoreThanAMinuteIsRefusedWithTheErrorBox) {
  test::RecordingUiPort ui;
  RecordingKeyInjector injector;
  // 1e9 tabs at 1 ms each far exceed the 60000 ms limit; the box shows the word upper-cased, as
  // 1E9.
  TypeKeys("a{TAB 1e9}b", 1, 1, injector, ui);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].caption, kKeyParserErrorCaption);
  EXPECT_EQ(ui.Boxes()[0].text,
            "Error in keystroke Parameter {TAB 1E9}\r\n"
            "The count would hold the typing for more than a minute.");
  // Nothing pressed for it; the rest of the text is typed.
  EXPECT_EQ(injector.Typed(), "ab");
  // No Tab press appears anywhere among the events.
  EXPECT_EQ(injector.Events().find("+9 "), std::string::npos) << injector.Events();
}

TEST(TypeKeysTest, NoMessageBoxForOrdinaryWords) {
  test::RecordingUiPort ui;
  RecordingKeyInjector injector;
  // An unknown word is typed as its own name, while a blank word and a word holding only a tab
  // type nothing and raise no box.
  TypeKeys("{NOSUCHKEY}{ }{\t}", 0, 1, injector, ui);
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_EQ(injector.Typed(), "NOSUCHKEY");
}

}  // namespace
}  // namespace vnt
