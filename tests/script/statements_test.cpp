// Statements of the language: each case prints with P and is compared with what it printed.
#include <gtest/gtest.h>

#include "tests/script/script_runner.h"

namespace vnt::script::test {
namespace {

// Each row runs in a fresh control created inside Printed, so functions, classes and globals
// defined by one row are not seen by the next. A row that ends in an unhandled error would print
// its output followed by " | Error N: ..." and fail to match. Rows that test On Error Resume Next
// therefore read Err themselves, as OnErrorResumeNext does to print "11 Division by zero" and then
// 0 after Err.Clear. Names are matched without regard to case, as CaseInsensitiveNames shows with
// Value, VALUE and value.
class StatementTest : public testing::TestWithParam<Case> {};

// Expected text is every P output joined by single blanks: CStr text for values, "Null" for Null,
// "[TypeName]" for objects and "(a,b)" for arrays through Join. ReDimPreserve expects "(1,2,,4)"
// because a(2) stays Empty. ClassMeAndDefault prints b as "[Box]" because IsObject is tested
// before any default property. ClassTerminate expects "set bye after" because the terminate
// handler runs at Set t = Nothing. A value with blanks of its own, like "Division by zero", can't
// be told apart from separate P calls.
TEST_P(StatementTest, Prints) { EXPECT_EQ(Printed(GetParam().body), GetParam().expected); }

// Loop traces: ForStep prints 10 7 4 1 and then -2, the value left once the last step overshoots.
// ForNotEntered leaves i at its start value 5. DoUntilBottom runs once even though 10 > 5 already
// holds, giving 11. ForFractionalStep reaches 1 exactly because quarters are exact in binary. Call
// traces: Inc (k) and Call Inc((k)) pass copies, so k stays 1. In ExitFunctionInsideRecursion,
// Find(3) returns 3 and each outer level multiplies by 10, giving 3000.
// RecursionPassesByRefThrough adds 4 + 3 + 2 + 1 into t for 10.
const Case kStatements[] = {
    {"DimAndAssign", "Dim a, b\na = 1 : b = \"x\"\nP a : P b", "1 x"},
    {"CaseInsensitiveNames", "Dim Value\nVALUE = 3\nP value", "3"},
    {"ConstAndComments", "Const Pi = 3.5 ' half\nRem a comment\nP Pi * 2", "7"},
    {"NegativeConst", "Const Low = -5\nP Low", "-5"},
    {"LineContinuation", "Dim s\ns = \"a\" & _\n    \"b\"\nP s", "ab"},
    {"BlockIf", "Dim x\nx = 5\nIf x > 3 Then\n P \"big\"\nElseIf x > 1 Then\n P \"mid\"\nElse\n P \"small\"\nEnd If", "big"},
    {"ElseIf", "Dim x\nx = 2\nIf x > 3 Then\n P 1\nElseIf x > 1 Then\n P 2\nElse\n P 3\nEnd If", "2"},
    {"SingleLineIf", "If 1 < 2 Then P \"yes\" Else P \"no\"\nIf 1 > 2 Then P \"a\" : P \"b\" Else P \"c\" : P \"d\"", "yes c d"},
    {"NullConditionTakesElse", "If Null Then P 1 Else P 2", "2"},
    {"SelectCase", "Dim i\nFor i = 1 To 6\nSelect Case i\n Case 1, 2: P \"low\"\n Case 3 To 4\n P \"mid\"\n Case Is >= 6\n P \"high\"\n Case Else\n P \"else\"\nEnd Select\nNext", "low low mid mid else high"},
    {"SelectCaseStrings", "Select Case \"b\"\nCase \"a\": P 1\nCase \"b\": P 2\nEnd Select", "2"},
    {"ForStep", "Dim i\nFor i = 10 To 1 Step -3\nP i\nNext\nP i", "10 7 4 1 -2"},
    {"ForFractionalStep", "Dim x\nFor x = 0 To 1 Step 0.25\nP x\nNext", "0 0.25 0.5 0.75 1"},
    {"ForNotEntered", "Dim i\nFor i = 5 To 1\nP i\nNext\nP i", "5"},
    {"ExitFor", "Dim i\nFor i = 1 To 10\nIf i = 3 Then Exit For\nNext\nP i", "3"},
    {"ForEachArray", "Dim x\nFor Each x In Array(1, \"b\", 3)\nP x\nNext", "1 b 3"},
    {"DoWhileTop", "Dim n\nn = 0\nDo While n < 3\nn = n + 1\nLoop\nP n", "3"},
    {"DoUntilBottom", "Dim n\nn = 10\nDo\nn = n + 1\nLoop Until n > 5\nP n", "11"},
    {"DoExit", "Dim n\nDo\nn = n + 1\nIf n = 4 Then Exit Do\nLoop\nP n", "4"},
    {"WhileWend", "Dim n\nWhile n < 2\nn = n + 1\nWend\nP n", "2"},
    {"FunctionReturnByName", "Function Twice(x)\nTwice = x * 2\nEnd Function\nP Twice(21)", "42"},
    {"SubCallForms", "Sub Show(a, b)\nP a & b\nEnd Sub\nShow 1, 2\nCall Show(3, 4)", "12 34"},
    {"ByRefDefault", "Sub Inc(n)\nn = n + 1\nEnd Sub\nDim k\nk = 1\nInc k\nP k", "2"},
    {"ByValParam", "Sub Inc(ByVal n)\nn = n + 1\nEnd Sub\nDim k\nk = 1\nInc k\nP k", "1"},
    {"ParenthesesPassByValue", "Sub Inc(n)\nn = n + 1\nEnd Sub\nDim k\nk = 1\nInc (k)\nCall Inc((k))\nP k", "1"},
    {"ByRefThroughCall", "Sub Inc(n)\nn = n + 1\nEnd Sub\nDim k\nk = 1\nCall Inc(k)\nP k", "2"},
    {"ExitFunction", "Function F(x)\nF = 1\nIf x Then Exit Function\nF = 2\nEnd Function\nP F(True) : P F(False)", "1 2"},
    {"Recursion", "Function Fact(n)\nIf n <= 1 Then\nFact = 1\nElse\nFact = n * Fact(n - 1)\nEnd If\nEnd Function\nP Fact(10)", "3628800"},
    // Calls: arguments built from locals, ByRef chains through recursion, results that
    // are arrays or objects, Exit Function and Resume Next inside a called function.
    {"RecursionPassesByRefThrough", "Sub Walk(n, acc)\nIf n > 0 Then\nacc = acc + n\nWalk n - 1, acc\nEnd If\nEnd Sub\nDim t\nt = 0\nWalk 4, t\nP t", "10"},
    {"ExpressionArgumentIsACopy", "Sub Bump(n)\nn = n + 1\nEnd Sub\nSub T()\nDim k\nk = 5\nBump k + 0\nBump k - 0\nP k\nBump k\nP k\nEnd Sub\nT", "5 6"},
    {"IntegerArgumentsWiden", "Function Kind(x)\nKind = TypeName(x) & x\nEnd Function\nSub T()\nDim a, b\na = 32767 : b = 40000\nP Kind(a + 1) : P Kind(a - 1) : P Kind(a * 2) : P Kind(b - b)\nEnd Sub\nT", "Long32768 Integer32766 Long65534 Long0"},
    {"RecursionReturnsArray", "Function Upto(n)\nDim a\nIf n = 0 Then\nUpto = Array()\nElse\na = Upto(n - 1)\nReDim Preserve a(n - 1)\na(n - 1) = n\nUpto = a\nEnd If\nEnd Function\nP Upto(3)", "(1,2,3)"},
    {"RecursionReturnsObject", "Function Make(n)\nDim d\nIf n = 0 Then\nSet Make = CreateObject(\"Scripting.Dictionary\")\nElse\nSet d = Make(n - 1)\nd.Add n, n * n\nSet Make = d\nEnd If\nEnd Function\nDim r\nSet r = Make(3)\nP r.Count & \" \" & r(3)", "3 9"},
    {"ExitFunctionInsideRecursion", "Function Find(n)\nFind = n\nIf n >= 3 Then Exit Function\nFind = Find(n + 1) * 10\nEnd Function\nP Find(0)", "3000"},
    {"ResumeNextInsideCalledFunction", "Function F(x)\nOn Error Resume Next\nIf x > 0 Then\nF = 1 / 0\nF = \"after \" & Err.Number\nEnd If\nEnd Function\nP F(1)", "after 11"},
    {"FailingArgumentSkipsTheCall", "Function Two(a, b)\nP \"called\"\nTwo = a & b\nEnd Function\nSub T()\nDim s\ns = \"abc\"\nOn Error Resume Next\nP Two(s & \"d\", 1 / 0)\nP Err.Number\nEnd Sub\nT", "11"},
    {"ImplicitLocalInProcedure", "Sub S()\ntmp = 5\nP tmp\nEnd Sub\nS\nP IsEmpty(tmp)", "5 True"},
    {"GlobalSeenInProcedure", "Dim g\ng = 1\nSub S()\ng = g + 1\nEnd Sub\nS\nP g", "2"},
    {"FixedArray", "Dim a(2)\na(0) = \"x\" : a(2) = \"z\"\nP UBound(a) : P a(0) & a(1) & a(2)", "2 xz"},
    {"TwoDimensions", "Dim m(1, 2)\nm(1, 2) = 7\nP UBound(m, 1) & UBound(m, 2) & m(1, 2)", "127"},
    {"ReDimPreserve", "Dim a()\nReDim a(1)\na(0) = 1 : a(1) = 2\nReDim Preserve a(3)\na(3) = 4\nP a", "(1,2,,4)"},
    {"ReDimClears", "Dim a\nReDim a(1)\na(0) = 1\nReDim a(2)\nP IsEmpty(a(0)) & UBound(a)", "True2"},
    {"ArrayCopyOnAssign", "Dim a, b\na = Array(1, 2)\nb = a\nb(0) = 9\nP a(0) & b(0)", "19"},
    {"Erase", "Dim a\na = Array(1, 2)\nErase a\nP UBound(a)", "-1"},
    {"WithBlock", "Dim d\nSet d = CreateObject(\"Scripting.Dictionary\")\nWith d\n.Add \"k\", 1\n.Item(\"j\") = 2\nP .Count\nEnd With", "2"},
    {"SetAndNothing", "Dim o\nSet o = CreateObject(\"Scripting.Dictionary\")\nP o Is Nothing\nSet o = Nothing\nP o Is Nothing", "False True"},
    {"ClassBasics", "Class Counter\nPrivate n\nPublic Name\nSub Class_Initialize()\nn = 10\nEnd Sub\nPublic Sub Add(k)\nn = n + k\nEnd Sub\nPublic Property Get Value()\nValue = n\nEnd Property\nPublic Property Let Value(v)\nn = v\nEnd Property\nEnd Class\nDim c\nSet c = New Counter\nc.Add 5\nP c.Value\nc.Value = 1\nc.Name = \"x\"\nP c.Value & c.Name & TypeName(c)", "15 1xCounter"},
    {"ClassMeAndDefault", "Class Box\nPublic Inner\nPublic Default Property Get Item()\nItem = \"def\"\nEnd Property\nPublic Function Self()\nSet Self = Me\nEnd Function\nEnd Class\nDim b\nSet b = New Box\nP b.Self() Is b\nP b", "True [Box]"},
    {"ClassDefaultValueInExpression", "Class Box\nPublic Default Property Get Item()\nItem = 41\nEnd Property\nEnd Class\nDim b\nSet b = New Box\nP b + 1", "42"},
    {"ClassPropertySet", "Class Holder\nPrivate o\nPublic Property Set Obj(v)\nSet o = v\nEnd Property\nPublic Property Get Obj()\nSet Obj = o\nEnd Property\nEnd Class\nDim h\nSet h = New Holder\nSet h.Obj = CreateObject(\"Scripting.Dictionary\")\nP h.Obj", "[Dictionary]"},
    {"ClassTerminate", "Class Tracker\nSub Class_Terminate()\nP \"bye\"\nEnd Sub\nEnd Class\nDim t\nSet t = New Tracker\nP \"set\"\nSet t = Nothing\nP \"after\"", "set bye after"},
    {"PrivateMemberHidden", "On Error Resume Next\nClass Secret\nPrivate x\nEnd Class\nDim c\nSet c = New Secret\nc.x = 1\nP Err.Number", "438"},
    {"OnErrorResumeNext", "On Error Resume Next\nDim x\nx = 1 / 0\nP Err.Number & \" \" & Err.Description\nErr.Clear\nP Err.Number", "11 Division by zero 0"},
    {"OnErrorGotoZeroClears", "On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nP Err.Number", "0"},
    {"ResumeNextSkipsFailingCallee", "Sub Bad()\nP \"in\"\nx = 1 / 0\nP \"not reached\"\nEnd Sub\nOn Error Resume Next\nBad\nP Err.Number", "in 11"},
    {"ErrRaise", "On Error Resume Next\nErr.Raise vbObjectError + 1, \"Mine\", \"Custom\"\nP Err.Number - vbObjectError & Err.Source & Err.Description", "1MineCustom"},
    {"ExecuteAndEval", "Dim v\nExecute \"v = 6 * 7\"\nP v\nP Eval(\"v + 1\")", "42 43"},
    {"EvalSeesLocals", "Function F()\nDim loc\nloc = 3\nF = Eval(\"loc * 2\")\nEnd Function\nP F()", "6"},
    {"ExecuteGlobalDefines", "ExecuteGlobal \"Function G()\" & vbCrLf & \"G = 9\" & vbCrLf & \"End Function\"\nP G()", "9"},
    {"GetRef", "Function Sq(x)\nSq = x * x\nEnd Function\nDim f\nSet f = GetRef(\"Sq\")\nP f(7)", "49"},
    {"ColonSeparatedLoop", "Dim i, s : For i = 1 To 3 : s = s & i : Next : P s", "123"},
    {"AppendInPlaceKeepsValueSemantics", "Dim a, b\na = \"x\"\nb = a\na = a & \"y\"\nP a & b", "xyx"},
};

// More traces: IntegerArgumentsWiden expects 32767 + 1 and 32767 * 2 as Long, 32767 - 1 as
// Integer, and 40000 - 40000 as Long 0, because the Long operand 40000 keeps even a zero result
// Long. FailingArgumentSkipsTheCall prints only 11: 1 / 0 fails while the arguments are built, so
// Two never prints "called". ExpressionArgumentIsACopy leaves k at 5 after Bump k + 0 and Bump k -
// 0, and k reaches 6 only when k itself is passed.
INSTANTIATE_TEST_SUITE_P(Script, StatementTest, testing::ValuesIn(kStatements),
                         CaseName<Case>);

}  // namespace
}  // namespace vnt::script::test
