// Built-in functions: strings, conversions, tests, arrays, dates and maths.
#include <gtest/gtest.h>

#include "tests/script/script_runner.h"

namespace vnt::script::test {
namespace {

// Each Case holds a script and the text Printed must return. The expectations show each P call's
// output joined with single spaces.
class FunctionTest : public testing::TestWithParam<Case> {};

TEST_P(FunctionTest, Prints) { EXPECT_EQ(Printed(GetParam().body), GetParam().expected); }

// Len counts bytes: ChrW of a code point above 2047 takes three UTF-8 bytes, so its Len is 3,
// while AscW reads back the code point. Mid past the end gives an empty string. Replace with a
// start position drops the text before it, so starting at 3, "aXbXc" becomes "b-c". Splitting text
// with no delimiter gives UBound 0, while splitting an empty string gives -1. Split converts
// numbers to text, so 120304 split on 0 gives 12|3|4.
const Case kStrings[] = {
    {"LenLeftRightMid", "P Len(\"hello\") : P Left(\"hello\", 2) : P Right(\"hello\", 3) : P Mid(\"hello\", 2, 3) : P Mid(\"hello\", 4) : P \"[\" & Mid(\"hi\", 5) & \"]\"", "5 he llo ell lo []"},
    {"NullPropagates", "P Len(Null) : P Left(Null, 1) : P UCase(Null) : P Trim(Null)", "Null Null Null Null"},
    {"InStr", "P InStr(\"abcabc\", \"c\") : P InStr(4, \"abcabc\", \"c\") : P InStr(\"abc\", \"x\") : P InStr(1, \"ABC\", \"b\", 1) : P InStr(\"abc\", \"\")", "3 6 0 2 1"},
    {"InStrRev", "P InStrRev(\"abcabc\", \"b\") : P InStrRev(\"abcabc\", \"b\", 4) : P InStrRev(\"abc\", \"z\")", "5 2 0"},
    {"Replace", "P Replace(\"aXbXc\", \"X\", \"-\") : P Replace(\"aXbXc\", \"x\", \"-\", 1, -1, 1) : P Replace(\"aXbXc\", \"X\", \"-\", 1, 1) : P Replace(\"aXbXc\", \"X\", \"-\", 3)", "a-b-c a-b-c a-bXc b-c"},
    {"TrimFamily", "P \"[\" & Trim(\"  a b  \") & \"][\" & LTrim(\" a \") & \"][\" & RTrim(\" a \") & \"]\"", "[a b][a ][ a]"},
    {"CaseAndReverse", "P UCase(\"aBc\") : P LCase(\"aBc\") : P StrReverse(\"abc\")", "ABC abc cba"},
    {"StringAndSpace", "P String(3, \"xy\") : P String(2, 65) : P \"[\" & Space(2) & \"]\"", "xxx AA [  ]"},
    {"SplitJoin", "Dim a\na = Split(\"a,b,,c\", \",\")\nP UBound(a) : P Join(a, \"|\") : P Join(Split(\"a b\"), \"+\") : P UBound(Split(\"\", \",\")) : P Join(Split(\"a,b,c\", \",\", 2), \"|\")", "3 a|b||c a+b -1 a|b,c"},
    {"SplitEdgesAndNumbers", "a = Split(\",x,\", \",\")\nP UBound(a) : P \"[\" & Join(a, \"|\") & \"]\" : P Join(Split(120304, 0), \"|\") : P UBound(Split(\"abc\", \",\"))", "2 [|x|] 12|3|4 0"},
    {"SplitTextCompare", "P Join(Split(\"aXbxc\", \"x\", -1, 1), \"|\")", "a|b|c"},
    {"Filter", "P Join(Filter(Array(\"apple\", \"banana\", \"cherry\"), \"an\"), \",\") : P Join(Filter(Array(\"apple\", \"banana\"), \"an\", False), \",\")", "banana apple"},
    {"ChrAsc", "P Chr(65) : P Asc(\"A\") : P AscW(\"a\") : P Len(ChrW(8364)) : P AscW(ChrW(8364))", "A 65 97 3 8364"},
    {"StrComp", "P StrComp(\"a\", \"b\") : P StrComp(\"b\", \"a\") : P StrComp(\"A\", \"a\") : P StrComp(\"A\", \"a\", 1)", "-1 1 -1 0"},
};
INSTANTIATE_TEST_SUITE_P(Strings, FunctionTest, testing::ValuesIn(kStrings),
                         CaseName<Case>);

// Integer conversion rounds halves to even: 2.5 to 2, 3.5 to 4, -2.5 to -2. Small literals are
// Integer and 100000 is Long, so Hex(-1) shows four hex digits while Hex(CLng(-1)) shows eight. A
// date with no time prints only the date, and a time alone prints only the time.
const Case kConversions[] = {
    {"CIntBankersRounding", "P CInt(2.5) : P CInt(3.5) : P CInt(-2.5) : P CLng(\"12\") : P CInt(\" 7 \")", "2 4 -2 12 7"},
    {"CDblCBoolCByte", "P CDbl(\"1.5\") : P CBool(\"true\") : P CBool(0) : P CBool(5) : P CByte(255)", "1.5 True False True 255"},
    {"CStrOfKinds", "P CStr(True) : P CStr(-1.5) : P CStr(#1/2/2020#) : P CStr(#1/2/2020 13:04:05#) : P CStr(#3:04:05 PM#)", "True -1.5 1/2/2020 1/2/2020 1:04:05 PM 3:04:05 PM"},
    {"CDateFromText", "P CDate(\"2024-01-31\") : P CDate(\"January 5, 2024\") : P CDate(\"5 Feb 2024 10:30\")", "1/31/2024 1/5/2024 2/5/2024 10:30:00 AM"},
    {"Tests", "Dim e, o\nSet o = Nothing\nP IsEmpty(e) : P IsNull(Null) : P IsNumeric(\"1e3\") : P IsNumeric(\"x\") : P IsNumeric(\"\") : P IsArray(Array()) : P IsObject(o) : P IsDate(\"1/2/2020\") : P IsDate(\"no\")", "True True True False False True True True False"},
    {"TypeNameAndVarType", "Dim e\nP TypeName(e) : P TypeName(Null) : P TypeName(1) : P TypeName(100000) : P TypeName(1.5) : P TypeName(\"s\") : P TypeName(True) : P TypeName(Nothing) : P TypeName(Array()) : P TypeName(Now)", "Empty Null Integer Long Double String Boolean Nothing Variant() Date"},
    {"VarTypes", "P VarType(1) : P VarType(\"s\") : P VarType(Array()) : P VarType(CCur(1)) : P VarType(CByte(1))", "2 8 8204 6 17"},
    {"HexOct", "P Hex(255) : P Hex(-1) : P Hex(65536) : P Oct(8) : P Hex(CLng(-1))", "FF FFFF 10000 10 FFFFFFFF"},
};
INSTANTIATE_TEST_SUITE_P(Conversions, FunctionTest, testing::ValuesIn(kConversions),
                         CaseName<Case>);

const Case kArrays[] = {
    {"ArrayBounds", "Dim a\na = Array(1, 2, 3)\nP LBound(a) : P UBound(a) : P UBound(Array())", "0 2 -1"},
    {"NestedArrays", "Dim a\na = Array(Array(1, 2), Array(3))\nP a(0)(1) : P UBound(a(1))", "2 0"},
};
INSTANTIATE_TEST_SUITE_P(Arrays, FunctionTest, testing::ValuesIn(kArrays),
                         CaseName<Case>);

// Weekday counts Sunday as 1, as WeekdayName(1) shows, so Monday March 4 gives 2. Serial functions
// carry overflow: month 13 of year 24 becomes January 2025, and day 0 of March is the last day of
// February. TimeSerial(25, 0, 0) is a whole day plus an hour, so a date part appears. DateAdd
// clamps to the month's last day, and DateDiff counts boundaries crossed, so one day across a
// month or a year end still counts 1.
const Case kDates[] = {
    {"Parts", "Dim d\nd = #3/4/2024 13:05:06#\nP Year(d) : P Month(d) : P Day(d) : P Hour(d) : P Minute(d) : P Second(d) : P Weekday(d)", "2024 3 4 13 5 6 2"},
    {"Names", "P MonthName(2) : P MonthName(2, True) : P WeekdayName(1) : P WeekdayName(2, True) : P WeekdayName(1, False, vbMonday)", "February Feb Sunday Mon Monday"},
    {"Serials", "P DateSerial(2024, 2, 30) : P DateSerial(24, 13, 1) : P TimeSerial(25, 0, 0) : P DateSerial(2024, 3, 0)", "3/1/2024 1/1/2025 12/31/1899 1:00:00 AM 2/29/2024"},
    {"DateAdd", "P DateAdd(\"m\", 1, #1/31/2024#) : P DateAdd(\"d\", -1, #3/1/2024#) : P DateAdd(\"h\", 25, #1/1/2024#) : P DateAdd(\"yyyy\", 1, #2/29/2024#)", "2/29/2024 2/29/2024 1/2/2024 1:00:00 AM 2/28/2025"},
    {"DateDiff", "P DateDiff(\"d\", #1/1/2024#, #3/1/2024#) : P DateDiff(\"m\", #1/31/2024#, #2/1/2024#) : P DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#) : P DateDiff(\"h\", #1/1/2024#, #1/2/2024 6:00#) : P DateDiff(\"ww\", #1/1/2024#, #1/15/2024#)", "60 1 1 30 2"},
    {"DatePart", "P DatePart(\"q\", #5/5/2024#) : P DatePart(\"y\", #2/1/2024#) : P DatePart(\"ww\", #1/7/2024#)", "2 32 2"},
    {"ValuesAndFormat", "P DateValue(\"1/2/2024 10:00\") : P TimeValue(\"1/2/2024 10:00\") : P FormatDateTime(#1/31/2024 13:05#, 1) : P FormatDateTime(#1/31/2024 13:05#, 4)", "1/2/2024 10:00:00 AM Wednesday, January 31, 2024 13:05"},
    {"NowIsToday", "P DateValue(Now) = Date : P Timer >= 0", "True True"},
};
INSTANTIATE_TEST_SUITE_P(Dates, FunctionTest, testing::ValuesIn(kDates),
                         CaseName<Case>);

// Round halves to even on the decimal digits: 2.675 goes up to the even 8, and 1.005 goes down to
// the even 0, printing as 1. Int floors while Fix truncates, and Int keeps a Double. Rnd -1 before
// each Randomize 7 makes both draws start from the same state, so they compare equal.
// FormatNumber's third argument 0 drops the leading zero, giving ".25".
const Case kMaths[] = {
    {"IntFixAbsSgn", "P Int(-2.5) : P Fix(-2.5) : P Abs(-3) : P Sgn(-0.1) : P Sgn(0) : P TypeName(Int(2.5))", "-3 -2 3 -1 0 Double"},
    {"RoundHalfToEven", "P Round(2.5) : P Round(3.5) : P Round(-2.5) : P Round(1.2345, 2) : P Round(2.675, 2) : P Round(1.005, 2)", "2 4 -2 1.23 2.68 1"},
    {"Transcendental", "P Sqr(16) : P Round(Exp(1), 5) : P Log(1) : P Round(Atn(1) * 4, 6) : P Sin(0) : P Cos(0) : P Tan(0)", "4 2.71828 0 3.141593 0 1 0"},
    {"RndIsRepeatable", "Dim a\nRnd -1\nRandomize 7\na = Rnd\nRnd -1\nRandomize 7\nP a = Rnd : P a >= 0 And a < 1", "True True"},
    {"FormatNumber", "P FormatNumber(1234.567) : P FormatNumber(0.5, 0) : P FormatNumber(-1234.5, 1) : P FormatNumber(0.25, 2, 0) : P FormatPercent(0.256) : P FormatCurrency(1234.5)", "1,234.57 1 -1,234.5 .25 25.60% $1,234.50"},
};
INSTANTIATE_TEST_SUITE_P(Maths, FunctionTest, testing::ValuesIn(kMaths),
                         CaseName<Case>);

const Case kFunctionErrors[] = {
    {"MidStartZero", "P Mid(\"abc\", 0)", "Error 5: Invalid procedure call or argument (line 1, column 1)"},
    {"SqrNegative", "\n\nP Sqr(-1)", "Error 5: Invalid procedure call or argument (line 3, column 1)"},
    {"WrongArgumentCount", "P Len(1, 2)", "Error 450: Wrong number of arguments or invalid property assignment: 'Len' (line 1, column 1)"},
    {"SubscriptOutOfRange", "Dim a(2)\nP a(3)", "Error 9: Subscript out of range (line 2, column 1)"},
    {"FixedArrayReDim", "Dim a(2)\nReDim a(3)", "Error 10: This array is fixed or temporarily locked: 'a' (line 2, column 1)"},
    {"CreateObjectUnknown", "Dim o\nSet o = CreateObject(\"No.Such\")", "Error 429: ActiveX component can't create object: 'No.Such' (line 2, column 1)"},
    {"GetObjectFails", "Set o = GetObject(\"x\")", "Error 429: ActiveX component can't create object: 'x' (line 1, column 1)"},
};
class FunctionErrorTest : public testing::TestWithParam<Case> {};
TEST_P(FunctionErrorTest, Reports) { EXPECT_EQ(Printed(GetParam().body), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Script, FunctionErrorTest, testing::ValuesIn(kFunctionErrors),
                         CaseName<Case>);

}  // namespace
}  // namespace vnt::script::test
