// Operator rules: coercion, Null propagation, integer overflow into Long and Double,
// comparisons between kinds, logical operators on Booleans and numbers.
#include <gtest/gtest.h>

#include "tests/script/script_runner.h"

namespace vnt::script::test {
namespace {

// Each row runs its body after the shared prelude, whose P sub appends every printed value and a
// blank; the collected text, with the trailing blank removed, is compared with the row's expected
// string.
class OperatorTest : public testing::TestWithParam<Case> {};

// When AddCode fails, Printed returns "Error N: description (line L, column C)" after any output,
// so a row that raises unexpectedly fails with the error text visible in the mismatch.
TEST_P(OperatorTest, Prints) { EXPECT_EQ(Printed(GetParam().body), GetParam().expected); }

const Case kOperators[] = {
    {"Precedence", "P 2 + 3 * 4 : P (2 + 3) * 4 : P -2 ^ 2 : P 2 ^ -1 : P 10 - 2 - 3", "14 20 -4 0.5 5"},
    {"PowerIsLeftAssociative", "P 2 ^ 3 ^ 2", "64"},
    {"DivisionKinds", "P 7 / 2 : P 7 \\ 2 : P 7 Mod 3 : P -7 \\ 2 : P -7 Mod 3 : P 7.5 \\ 2", "3.5 3 1 -3 -1 4"},
    {"IntDivRoundsOperandsToEven", "P 2.5 \\ 1 : P 3.5 \\ 1", "2 4"},
    {"PlusOnStrings", "P \"1\" + \"2\" : P \"1\" + 2 : P 1 + \"2\" : P \"a\" & 1 + 2", "12 3 3 a3"},
    {"ConcatNull", "P \"a\" & Null : P Null & Null : P Null + 1 : P IsNull(Null * 0)", "a Null Null True"},
    {"EmptyArithmetic", "Dim e\nP e + 1 : P TypeName(e + e) : P e & \"x\" : P e = 0 : P e = \"\"", "1 Integer x True True"},
    {"IntegerOverflowToLong", "Dim i\ni = 32767\nP TypeName(i) : P TypeName(i + 1) : P i + 1", "Integer Long 32768"},
    {"LongOverflowToDouble", "Dim l\nl = 2147483647\nP TypeName(l + 1) : P l + 1", "Double 2147483648"},
    {"MultiplyOverflow", "P TypeName(200 * 200) : P TypeName(100 * 100)", "Long Integer"},
    {"ByteArithmetic", "P TypeName(CByte(200) + CByte(50)) : P TypeName(CByte(200) + CByte(100))", "Byte Integer"},
    {"BooleanArithmetic", "P True + True : P TypeName(True + True) : P -True", "-2 Integer 1"},
    {"HexOctLiterals", "P &HFF : P &HFFFF : P &H10000 : P &O17 : P TypeName(&HFFFF)", "255 -1 65536 15 Integer"},
    {"DoubleFormatting", "P 0.1 + 0.2 : P 1 / 3 : P 1E+20 : P 1.5E-7 : P 123456789012345 : P 2.50", "0.3 0.333333333333333 1E+20 1.5E-07 123456789012345 2.5"},
    {"Comparisons", "P 1 < 2 : P \"a\" < \"b\" : P \"a\" < \"B\" : P 2 >= 2 : P 1 <> 1", "True True False True False"},
    {"CompareNull", "P IsNull(Null = Null) : P IsNull(1 < Null)", "True True"},
    {"NumberVsStringVariables", "Dim n, s\nn = 5 : s = \"5\"\nP n = s : P n < s", "False True"},
    {"StringVariableVsNumericLiteral", "Dim s\ns = \"10\"\nP s = 10 : P s > 9", "True True"},
    {"NumericVariableVsStringLiteral", "Dim n\nn = 10\nP n = \"10\"", "True"},
    {"LogicalOnBooleans", "P True And False : P True Or False : P True Xor True : P Not True : P False Eqv False : P True Imp False", "False True False False True False"},
    {"LogicalOnNumbers", "P 12 And 10 : P 12 Or 3 : P 5 Xor 1 : P Not 0 : P TypeName(12 And 10)", "8 15 4 -1 Integer"},
    {"LogicalWithNull", "P Null And False : P IsNull(Null And True) : P Null Or True : P IsNull(Null Or False) : P IsNull(Not Null)", "False True True True True"},
    {"NotBindsLooserThanComparison", "P Not 1 = 2", "True"},
    {"IsOperator", "Dim a, b\nSet a = CreateObject(\"Scripting.Dictionary\")\nSet b = a\nP a Is b : P a Is Nothing", "True False"},
    {"DateArithmetic", "Dim d\nd = #1/31/2024#\nP d + 1 : P TypeName(d + 1) : P #2/2/2024# - d : P TypeName(#2/2/2024# - d)", "2/1/2024 Date 2 Double"},
    {"CurrencyKeepsFourDecimals", "Dim c\nc = CCur(1.23456)\nP c : P TypeName(c * 2) : P c * 2", "1.2346 Currency 2.4692"},
    {"StringTimesNumber", "P \"3\" * \"4\" : P TypeName(\"3\" * 4)", "12 Double"},
};

// CaseName turns each row's name into its test name, so names must be unique within the table and
// use only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Script, OperatorTest, testing::ValuesIn(kOperators),
                         CaseName<Case>);

// Errors that operators raise.
const Case kOperatorErrors[] = {
    {"DivisionByZero", "P 1 / 0", "Error 11: Division by zero (line 1, column 1)"},
    {"ZeroByZeroOverflows", "P 0 / 0", "Error 6: Overflow (line 1, column 1)"},
    {"ModByZero", "P 5 Mod 0", "Error 11: Division by zero (line 1, column 1)"},
    {"TypeMismatch", "\nP \"abc\" * 2", "Error 13: Type mismatch (line 2, column 1)"},
    {"IsNeedsObjects", "P 1 Is 2", "Error 424: Object required (line 1, column 1)"},
    {"CIntOverflow", "P CInt(40000)", "Error 6: Overflow (line 1, column 1)"},
    {"InvalidUseOfNull", "P CStr(Null)", "Error 94: Invalid use of Null (line 1, column 1)"},
    {"ArrayInArithmetic", "P Array(1) + 1", "Error 13: Type mismatch (line 1, column 1)"},
};

// Error rows get their own fixture, so their results are listed under a separate suite.
class OperatorErrorTest : public testing::TestWithParam<Case> {};
TEST_P(OperatorErrorTest, Reports) { EXPECT_EQ(Printed(GetParam().body), GetParam().expected); }
// This suite shares the Script prefix with the value suite; the fixture names keep the two apart.
INSTANTIATE_TEST_SUITE_P(Script, OperatorErrorTest, testing::ValuesIn(kOperatorErrors),
                         CaseName<Case>);

}  // namespace
}  // namespace vnt::script::test
