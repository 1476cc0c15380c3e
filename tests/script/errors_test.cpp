// Syntax errors from AddCode and run-time errors from running code, with their numbers,
// texts, lines and columns; the timeout; deep recursion.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <thread>

#include "events/script/interpreter.h"
#include "tests/script/script_runner.h"

namespace vnt::script::test {
namespace {

// One table row holds the script text, the expected error number and full description, and the
// 1-based line and column it must be reported at. The name also names the generated test through
// CaseName.
struct ErrorCase {
  const char* name;
  const char* code;
  int number;
  const char* description;  // full, with the name the error is about
  int line;
  int column;
};

class SyntaxErrorTest : public testing::TestWithParam<ErrorCase> {};

// A syntax error stops AddCode before any statement runs, and the control's Error object keeps the
// details until the next call.
TEST_P(SyntaxErrorTest, AddCodeReports) {
  const ErrorCase& c = GetParam();
  ScriptControl control;
  EXPECT_FALSE(control.AddCode(c.code));
  const ScriptError& e = control.Error();
  EXPECT_EQ(e.number, c.number);
  EXPECT_EQ(e.FullDescription(), c.description);
  EXPECT_EQ(e.line, c.line);
  EXPECT_EQ(e.column, c.column);
  EXPECT_EQ(e.source, "Microsoft VBScript compilation error");
}

const ErrorCase kSyntaxErrors[] = {
    {"ExpectedExpression", "x = ", 1023, "Expected expression", 1, 5},
    {"ExpectedEndOfStatement", "x = 1 2", 1025, "Expected end of statement", 1, 7},
    {"UnterminatedString", "Dim a\nx = \"abc", 1033, "Unterminated string constant", 2, 5},
    {"InvalidCharacter", "x = 1 @ 2", 1032, "Invalid character", 1, 7},
    {"ExpectedIdentifier", "Dim 5", 1010, "Expected identifier", 1, 5},
    {"MissingEndIf", "If x Then\n  y = 1\n", 1014, "Expected 'End'", 3, 1},
    {"MissingNext", "For i = 1 To 2\n", 1020, "Expected 'Next'", 2, 1},
    {"MissingLoop", "Do\n", 1019, "Expected 'Loop'", 2, 1},
    {"MissingWend", "While x\n", 1018, "Expected 'Wend'", 2, 1},
    {"ExpectedThen", "If x\n", 1017, "Expected 'Then'", 1, 5},
    {"ExpectedTo", "For i = 1\nNext", 1013, "Expected 'To'", 1, 10},
    {"LoopWithoutDo", "x = 1\nLoop", 1038, "'loop' without 'do'", 2, 1},
    {"UnexpectedNext", "Next", 1055, "Unexpected 'Next'", 1, 1},
    {"ParenthesesOnSubCall", "MySub (1, 2)", 1044, "Cannot use parentheses when calling a Sub", 1, 7},
    {"ExitOutsideFunction", "Exit Function", 1039, "Invalid 'exit' statement", 1, 1},
    {"NameRedefined", "Dim a\nDim a", 1041, "Name redefined", 2, 5},
    {"EndFunctionForSub", "Sub S()\nEnd Function", 1016, "Expected 'Sub'", 2, 5},
    {"ExpectedEquals", "Const c 5", 1011, "Expected '='", 1, 9},
    {"ExpectedLiteral", "Const c = x", 1045, "Expected literal constant", 1, 11},
    {"InvalidNumber", "x = 12abc", 1031, "Invalid number", 1, 5},
    {"MissingParenthesis", "x = (1 + 2", 1006, "Expected ')'", 1, 11},
    {"PropertyOutsideClass", "Property Get X()\nEnd Property", 1048, "Must be defined inside a Class", 1, 1},
    {"ExpectedStatement", "Else", 1024, "Expected statement", 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Script, SyntaxErrorTest, testing::ValuesIn(kSyntaxErrors),
                         CaseName<ErrorCase>);

class RuntimeErrorTest : public testing::TestWithParam<ErrorCase> {};

// AddCode also runs the global statements, so run-time errors surface from it too. These rows
// check that the source switches to the runtime text.
TEST_P(RuntimeErrorTest, Reports) {
  const ErrorCase& c = GetParam();
  ScriptControl control;
  EXPECT_FALSE(control.AddCode(c.code));
  const ScriptError& e = control.Error();
  EXPECT_EQ(e.number, c.number);
  EXPECT_EQ(e.FullDescription(), c.description);
  EXPECT_EQ(e.line, c.line);
  EXPECT_EQ(e.column, c.column);
  EXPECT_EQ(e.source, "Microsoft VBScript runtime error");
}

const ErrorCase kRuntimeErrors[] = {
    {"OptionExplicit", "Option Explicit\nDim a\na = 1\n  b = 2", 500, "Variable is undefined: 'b'", 4, 3},
    {"OptionExplicitInProcedure", "Option Explicit\nSub S()\n  q = 1\nEnd Sub\nS", 500, "Variable is undefined: 'q'", 3, 3},
    {"UndefinedFunction", "x = Nope(1)", 13, "Type mismatch: 'Nope'", 1, 1},
    {"UnknownMember", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Nope", 438, "Object doesn't support this property or method: 'Nope'", 2, 1},
    {"NothingMember", "Dim o\nSet o = Nothing\no.Foo", 91, "Object variable not set: 'Foo'", 3, 1},
    {"ObjectRequired", "Dim s\ns = 1\ns.Foo", 424, "Object required: 's'", 3, 1},
    {"SetNeedsObject", "Dim s\nSet s = 1", 424, "Object required", 2, 1},
    {"WrongArgumentCount", "Function F(a)\nEnd Function\nF 1, 2", 450, "Wrong number of arguments or invalid property assignment: 'F'", 3, 1},
    {"NotACollection", "For Each x In 5\nNext", 451, "Object not a collection", 1, 1},
    {"IllegalAssignment", "Const c = 1\nc = 2", 501, "Illegal assignment: 'c'", 2, 1},
    {"ClassNotDefined", "Set x = New Nope", 506, "Class not defined: 'Nope'", 1, 1},
    {"ErrorInsideCallee", "Sub Inner()\n  x = 1 / 0\nEnd Sub\nInner", 11, "Division by zero", 2, 3},
    {"ErrorInsideIfOfRecursiveFunction", "Function F(n)\n  If n > 0 Then\n    F = F(n - 1)\n  Else\n    F = 1 / n\n  End If\nEnd Function\nx = F(3)", 11, "Division by zero", 5, 5},
    {"DuplicateKey", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, 1\nd.Add 1, 2", 457, "This key is already associated with an element of this collection", 3, 1},
    {"RaisedByScript", "Err.Raise 5", 5, "Invalid procedure call or argument", 1, 1},
    {"IndexReplacesTheArray", "a = Array(1, 2)\nFunction Clobber()\na = 5\nClobber = 0\nEnd Function\nx = a(Clobber())", 13, "Type mismatch: 'a'", 6, 1},
    {"IndexReplacesTheArrayOnWrite", "a = Array(1, 2)\nFunction Clobber()\na = 5\nClobber = 0\nEnd Function\na(Clobber()) = 1", 13, "Type mismatch: 'a'", 6, 1},
};

INSTANTIATE_TEST_SUITE_P(Script, RuntimeErrorTest, testing::ValuesIn(kRuntimeErrors),
                         CaseName<ErrorCase>);

// The text field holds the failing line as written, leading spaces kept and without its newline.
TEST(ScriptErrorTest, ErrorCarriesTheSourceLine) {
  ScriptControl control;
  EXPECT_FALSE(control.AddCode("x = 1\n  y = x / 0\n"));
  EXPECT_EQ(control.Error().text, "  y = x / 0");
  EXPECT_FALSE(control.AddCode("x = (\n"));
  EXPECT_EQ(control.Error().text, "x = (");
}

// A successful AddCode resets the Error object, so a stale number never survives into the next
// check.
TEST(ScriptErrorTest, SuccessfulCallClearsTheError) {
  ScriptControl control;
  EXPECT_FALSE(control.AddCode("x = 1 / 0"));
  EXPECT_TRUE(control.AddCode("x = 1"));
  EXPECT_EQ(control.Error().number, 0);
}

// SetTimeout takes milliseconds, matching the 10000 default for ten seconds.
TEST(ScriptErrorTest, RunawayLoopIsStoppedByTheTimeout) {
  ScriptControl control;
  control.SetTimeout(300);
  auto start = std::chrono::steady_clock::now();
  // Resume Next must not swallow the timeout.
  EXPECT_FALSE(control.AddCode("On Error Resume Next\nDo\n  n = n + 1\nLoop"));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(control.Error().number, kErrTimeout);
  EXPECT_LT(elapsed, std::chrono::seconds(3));
  // The bounds show the stop came from the 300 ms allowance: not much before it, and far before
  // the default.
  EXPECT_GE(elapsed, std::chrono::milliseconds(250));
  // The control stays usable, and each call gets a fresh allowance.
  EXPECT_TRUE(control.AddCode("Function F()\nF = 1\nEnd Function"));
  EXPECT_FALSE(control.Run("F") == std::nullopt);
}

// A loop inside a called function hits the same limit. The error points at the loop's line inside
// the function, not at the call.
TEST(ScriptErrorTest, RunawayRecursionInFunctionStoppedByTimeout) {
  ScriptControl control;
  control.SetTimeout(300);
  ASSERT_TRUE(control.AddCode("Function Spin()\nDo : Loop\nEnd Function"));
  EXPECT_FALSE(control.Run("Spin"));
  EXPECT_EQ(control.Error().number, kErrTimeout);
  EXPECT_EQ(control.Error().line, 2);
}

TEST(ScriptErrorTest, DefaultTimeoutIsTenSeconds) {
  ScriptControl control;
  EXPECT_EQ(control.timeout(), 10000);
}

// Endless recursion ends with kErrOutOfStack, which scripts see as 28, reported at the recursive
// call's line.
TEST(ScriptErrorTest, DeepRecursionIsErrorTwentyEight) {
  ScriptControl control;
  ASSERT_TRUE(control.AddCode("Function Down(n)\n  Down = Down(n + 1)\nEnd Function"));
  EXPECT_FALSE(control.Run("Down", std::vector<Value>{Value::Integer(0)}));
  EXPECT_EQ(control.Error().number, kErrOutOfStack);
  EXPECT_EQ(control.Error().description, "Out of stack space");
  EXPECT_EQ(control.Error().line, 2);
  // Caught with Resume Next at the top, the script goes on.
  EXPECT_EQ(Printed("Function Down(n)\nDown = Down(n + 1)\nEnd Function\nOn Error Resume Next\n"
                    "Down 0\nP Err.Number"),
            "28");
}

// On a thread with a small stack the C stack runs out long before the call count does:
// that too must be error 28, not a crash.
TEST(ScriptErrorTest, SmallThreadStackGivesErrorTwentyEight) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's instrumentation makes every frame several times larger than the room
  // the interpreter keeps below its limit, so a 1 MB stack says nothing there.
  GTEST_SKIP() << "frame sizes under ThreadSanitizer";
#endif
  // The thread fills this in, and the test reads it only after pthread_join, which orders the
  // writes before the reads. ok starts true, so only a Run with no value clears it.
  struct Result {
    bool ok = true;
    int number = 0;
  } result;
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // 1u << 20 bytes is a 1 MiB stack.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1u << 20), 0);
  pthread_t thread;
  // A lambda with no captures converts to the plain function pointer pthread_create needs. The
  // Result travels through the void* argument.
  auto body = [](void* arg) -> void* {
    auto* r = static_cast<Result*>(arg);
    ScriptControl control;
    // n only grows from 0, so the If stays true and only the depth limit can end the recursion.
    control.AddCode("Function Down(n)\n  If n >= 0 Then\n    Down = Down(n + 1)\n  End If\nEnd Function");
    r->ok = control.Run("Down", std::vector<Value>{Value::Integer(0)}).has_value();
    r->number = control.Error().number;
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &result), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.number, kErrOutOfStack);
}

// Parsing must cap its depth too: 5000 nested parentheses and a 20000-term sum both give error 28
// instead of overflowing the C stack.
TEST(ScriptErrorTest, DeeplyNestedCodeIsRejectedNotOverflowed) {
  ScriptControl control;
  std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_FALSE(control.AddCode(deep));
  EXPECT_EQ(control.Error().number, kErrOutOfStack);
  std::string sum = "x = 1";
  for (int i = 0; i < 20000; ++i) sum += " + 1";
  EXPECT_FALSE(control.AddCode(sum));
  EXPECT_EQ(control.Error().number, kErrOutOfStack);
  // Long input that is not deep still passes: 500 continued lines join one "a" with 500 more, so
  // Len(x) is 501.
  std::string text = "x = \"a\"";
  for (int i = 0; i < 500; ++i) text += " & _\n \"a\"";
  EXPECT_TRUE(control.AddCode(text));
  EXPECT_EQ(DisplayText(*control.Eval("Len(x)")), "501");
  std::string ifs;
  // 3000 nested Ifs are refused as well; only the failure is checked, not its number.
  for (int i = 0; i < 3000; ++i) ifs += "If 1 Then\n";
  EXPECT_FALSE(control.AddCode(ifs));
}

// Releasing 200000 linked objects, then 200000 nested arrays, must not take one C stack frame per
// link. Reaching "freed" shows both releases finished.
TEST(ScriptErrorTest, LongObjectChainIsReleasedWithoutRecursion) {
  EXPECT_EQ(Printed("Class Node\nPublic NextNode\nEnd Class\nDim head, n, i\nSet head = Nothing\n"
                    "For i = 1 To 200000\nSet n = New Node\nSet n.NextNode = head\nSet head = n\nNext\n"
                    "Set n = Nothing\nSet head = Nothing\nP \"freed\""),
            "freed");
  EXPECT_EQ(Printed("Dim a, i\nFor i = 1 To 200000\na = Array(a)\nNext\na = Empty\nP \"freed\""),
            "freed");
}

}  // namespace
}  // namespace vnt::script::test

namespace vnt::script::test {
namespace {

// A box the user takes long to answer does not count against the timeout.
class SlowUi : public RecordingUi {
 public:
  // Each box sleeps 400 ms, longer than the whole 300 ms allowance set below.
  int MessageBox(const std::string& text, int buttons, const std::string& title) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return RecordingUi::MessageBox(text, buttons, title);
  }
};

// Two boxes take about 800 ms of wall time, so AddCode succeeds only if the clock excludes time
// spent waiting on the UI. The 1000-step loop is the script's own work.
TEST(ScriptErrorTest, TimeInMessageBoxesIsNotScriptTime) {
  SlowUi ui;
  ScriptHost host;
  host.ui = &ui;
  ScriptControl control(host);
  control.SetTimeout(300);
  EXPECT_TRUE(control.AddCode("MsgBox \"one\"\nMsgBox \"two\"\nFor i = 1 To 1000 : Next"))
      << control.Error().FullDescription();
  EXPECT_EQ(ui.boxes.size(), 2u);
}

}  // namespace
}  // namespace vnt::script::test
