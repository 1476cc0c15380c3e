// The late-binding entry points the host's COM binding uses: objects by ProgID, members by
// name, failures with COM's codes and the report text.
#include "events/script/automation.h"

#include <gtest/gtest.h>

#include "tests/script/script_runner.h"

namespace vnt::script::test {
namespace {

// Drives a script control only by ProgID and member names, as the host's binding does. Property
// writes use kInvokeLet, calls use kInvokeMethod, and each takes a vector of argument Values.
TEST(AutomationTest, ScriptControlByProgIdRunsAFunction) {
  RecordingUi ui;
  ScriptHost host;
  host.ui = &ui;
  DispatchError error;
  std::optional<Value> control = CreateAutomationObject("MSScriptControl.ScriptControl", host, &error);
  ASSERT_TRUE(control);
  ASSERT_TRUE(InvokeByName(*control, "Language", kInvokeLet, {{Value::String("VBScript")}}, &error));
  ASSERT_TRUE(InvokeByName(*control, "AllowUI", kInvokeLet, {{Value::Boolean(true)}}, &error));
  // AddCode only defines Startvb here; the MsgBox in its body runs later, during Run, and that
  // call returns the 2 checked below.
  ASSERT_TRUE(InvokeByName(*control, "AddCode", kInvokeMethod,
                           {{Value::String("Function Startvb()\nMsgBox \"pre\"\nStartvb = 2\nEnd Function")}},
                           &error));
  std::optional<Value> r = InvokeByName(*control, "Run", kInvokeMethod, {{Value::String("Startvb")}}, &error);
  ASSERT_TRUE(r);
  EXPECT_EQ(DisplayText(*r), "2");
  // With AllowUI on, the box reaches the host's UI and is recorded as title and text. No title was
  // given, so the default "VBScript" shows.
  EXPECT_EQ(ui.boxes, std::vector<std::string>{"VBScript: pre"});
  // The lowercase "reset" still resolves, so member lookup ignores case.
  EXPECT_TRUE(InvokeByName(*control, "reset", kInvokeMethod, {}, &error));
}

TEST(AutomationTest, FailuresCarryComCodes) {
  DispatchError error;
  // An unknown ProgID yields no value and sets kComInvalidClass.
  EXPECT_FALSE(CreateAutomationObject("No.Such.Thing", ScriptHost{}, &error));
  EXPECT_EQ(error.code, kComInvalidClass);
  Value control = *CreateAutomationObject("MSScriptControl.ScriptControl", ScriptHost{}, &error);
  EXPECT_FALSE(InvokeByName(control, "Frobnicate", kInvokeMethod, {}, &error));
  EXPECT_EQ(error.code, kComUnknownName);
  EXPECT_EQ(error.member, "Frobnicate");
  ASSERT_TRUE(InvokeByName(control, "AddCode", kInvokeMethod,
                           {{Value::String("Function F()\nF = 1 / 0\nEnd Function")}}, &error));
  EXPECT_FALSE(InvokeByName(control, "Run", kInvokeMethod, {{Value::String("F")}}, &error));
  EXPECT_EQ(error.code, kComException);
  // The scode is 0x800A0000 plus the script's error number: 0x000B is 11, the division-by-zero
  // number in the run-time table.
  EXPECT_EQ(error.scode, static_cast<int32_t>(0x800A000B));
  EXPECT_EQ(error.description, "Division by zero");
  // The details text starts with a newline, shows the scode in hex, then gives the description and
  // the source on their own lines.
  EXPECT_EQ(FormatExceptionDetails(error),
            "\nCOM Error 800A000B:\nException desc: Division by zero\n"
            "Exception source: Microsoft VBScript runtime error");
  EXPECT_FALSE(InvokeByName(control, "AddCode", kInvokeMethod, {{Value::String("x = 1\nx = (")}}, &error));
  EXPECT_EQ(error.scode, static_cast<int32_t>(0x800A03FF));  // 1023, a syntax error
  // The control's Error object tells the rest.
  Value e = *InvokeByName(control, "Error", kInvokeGet, {}, &error);
  auto field = [&](const char* name) { return DisplayText(*InvokeByName(e, name, kInvokeGet, {}, &error)); };
  EXPECT_EQ(field("Number"), "1023");
  EXPECT_EQ(field("Description"), "Expected expression");
  EXPECT_EQ(field("Source"), "Microsoft VBScript compilation error");
  EXPECT_EQ(field("Line"), "2");
  // "x = (" is five characters, so column 6 points just past its end, where the missing expression
  // was expected.
  EXPECT_EQ(field("Column"), "6");
  EXPECT_EQ(field("Text"), "x = (");
  // Clear resets the Error object in place, so the same object later reads Number as 0.
  InvokeByName(e, "Clear", kInvokeMethod, {}, &error);
  EXPECT_EQ(field("Number"), "0");
  control = Value();  // the Error object keeps its control
  EXPECT_EQ(field("Number"), "0");
}

TEST(AutomationTest, ReportText) {
  // The report gives the code in signed decimal and in hex, then the two texts and the member
  // name, one per line. -2147352570 is the signed 32-bit reading of 0x80020006.
  EXPECT_EQ(FormatComErrorReport(kComUnknownName, "Unrecognized member name", "Unknown name.", "Rn"),
            "COM error code -2147352570 (0x80020006)\nUnrecognized member name\nUnknown name.\nmember: Rn");
  // A script error number n maps to 0x800A0000 + n, so 13 gives 0x800A000D, while kErrTimeout
  // comes back unchanged.
  EXPECT_EQ(ScriptErrorCode(13), static_cast<int32_t>(0x800A000D));
  EXPECT_EQ(ScriptErrorCode(kErrTimeout), kErrTimeout);
}

TEST(AutomationTest, ScriptObjectsByProgId) {
  DispatchError error;
  Value d = *CreateAutomationObject("Scripting.Dictionary", ScriptHost{}, &error);
  ASSERT_TRUE(InvokeByName(d, "Add", kInvokeMethod, {{Value::String("k"), Value::Integer(5)}}, &error));
  EXPECT_EQ(DisplayText(*InvokeByName(d, "Item", kInvokeGet, {{Value::String("k")}}, &error)), "5");
  // Adding the same key twice fails, and the script error 457 arrives in its COM form.
  EXPECT_FALSE(InvokeByName(d, "Add", kInvokeMethod, {{Value::String("k"), Value::Integer(5)}}, &error));
  EXPECT_EQ(error.scode, static_cast<int32_t>(0x800A01C9));  // 457
}

}  // namespace
}  // namespace vnt::script::test
