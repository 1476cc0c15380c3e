/*
 * Checks how log and database templates are rendered: SubstituteFields replaces the upper-case
 * names BARCODE, CODTYPE, TIMESTAMP, SYSTIME and SCANNERID with the record's values and marks each
 * segment as template text or value, ExpandBraceTokens expands clock and character tokens in
 * braces, and JoinSegments joins the segments. Values are never searched again, so a value that
 * spells a name or a token stays as it is, and an encoder given to JoinSegments is applied only to
 * values. In the rendered text the template's own text comes out upper-cased and values keep their
 * case.
 */
#include "delivery/field_template.h"

#include <gtest/gtest.h>

#include <string>

namespace vnt {
namespace {

constexpr LocalTime kThursday{2005, 2, 3, 14, 5, 9, 0};

// The record's fields run barcode, code type, time stamp, system time and scanner id, the order
// DefaultFields prints them in.
BarcodeRecord Record(std::string barcode, std::string time_stamp = "") {
  return BarcodeRecord{std::move(barcode), "Ean13", std::move(time_stamp), "14:05:09 02/03/05",
                       "01AB00FF1020304000"};
}

// The log and database path: substitution, then brace tokens, values written as they are.
std::string Render(std::string_view template_text, const BarcodeRecord& record) {
  // Substitution comes first so that values are already marked as values when the brace tokens are
  // expanded.
  TemplateSegments segments = SubstituteFields(template_text, record);
  ExpandBraceTokens(segments, kThursday);
  return JoinSegments(segments);
}

struct RenderCase {
  const char* name;
  std::string template_text;
  std::string barcode;
  std::string expected;
};

class RenderTable : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderTable, RendersTemplate) {
  EXPECT_EQ(Render(GetParam().template_text, Record(GetParam().barcode)), GetParam().expected);
}

// A token or name split between template text and a value is not joined, so "{" + "TAB" + "}"
// stays "{TAB}"; in "{{DAY}}" only the inner {DAY} is a token, and unknown tokens stay as written.
INSTANTIATE_TEST_SUITE_P(
    Templates, RenderTable,
    testing::Values(
        // Without a real-time clock the time stamp is empty: two commas meet.
        RenderCase{"DefaultFields", std::string(kDefaultLogFields), "4006381333931",
                   "4006381333931,Ean13,,14:05:09 02/03/05,01AB00FF1020304000"},
        // Field names are case-sensitive; the template's own text is upper-cased.
        RenderCase{"LowerCaseNameIsText", "barcode;SYSTIME", "1", "BARCODE;14:05:09 02/03/05"},
        RenderCase{"EveryOccurrence", "BARCODE|BARCODE|CODTYPEBARCODE", "x", "x|x|Ean13x"},
        RenderCase{"TextAroundKeptWithCommas", "a,b BARCODE c,d", "7", "A,B 7 C,D"},
        RenderCase{"EmptyTemplate", "", "7", ""},
        // Scanned data is data: values are never searched again and keep their case.
        RenderCase{"ValueKeepsCase", "BARCODE", "abc12", "abc12"},
        RenderCase{"ValueHoldingTokenStaysLiteral", "BARCODE", "{TAB}", "{TAB}"},
        RenderCase{"ValueHoldingLaterFieldName", "BARCODE", "SYSTIME", "SYSTIME"},
        RenderCase{"ValueHoldingEveryName", "BARCODE,SCANNERID", "CODTYPE TIMESTAMP SCANNERID",
                   "CODTYPE TIMESTAMP SCANNERID,01AB00FF1020304000"},
        RenderCase{"ValueCompletingTokenInTemplate", "{BARCODE}", "TAB", "{TAB}"},
        RenderCase{"ValueCompletingNameInTemplate", "SYSBARCODETIME", "", "SYSTIME"},
        RenderCase{"ValueWithBraceBeforeTemplateToken", "BARCODE{TAB}", "{", "{\t"},
        // Brace tokens in the template's own text, in any letter case.
        RenderCase{"DateTokens", "{day}.{Month}.{YEAR} {HOUR}:{MINUTE}:{SECOND} {am_pm}", "",
                   "03.02.2005 14:05:09 PM"},
        RenderCase{"WeekTokens", "{WEEKDAY}|{YEARDAY}|{DAYNAME}|{WEEK}", "", "4|034|THURSDAY|05"},
        RenderCase{"CharacterTokens", "BARCODE{TAB}CODTYPE{cr}{Lf}", "9", "9\tEan13\r\n"},
        RenderCase{"UnknownAndBrokenBraces", "{X}{DAY {}{{DAY}}}", "", "{X}{DAY {}{03}}"},
        RenderCase{"TokenNamesWithoutBraces", "DAY TAB", "", "DAY TAB"}),
    [](const testing::TestParamInfo<RenderCase>& row) { return std::string(row.param.name); });

TEST(SubstituteFields, MarksValuesApartFromTemplateText) {
  const TemplateSegments segments = SubstituteFields("id=SCANNERID BARCODE", Record("b", ""));
  // "id=" is still lower-case here, so SubstituteFields alone does not change the case of the
  // template text.
  const TemplateSegments expected{{SegmentKind::kTemplateText, "id="},
                                  {SegmentKind::kValue, "01AB00FF1020304000"},
                                  {SegmentKind::kTemplateText, " "},
                                  {SegmentKind::kValue, "b"}};
  EXPECT_EQ(segments, expected);
}

TEST(JoinSegments, EncoderSeesOnlyValues) {
  // A quoting encoder as the database sink uses it: the template's quotes stay single.
  const ValueEncoder double_quotes = [](std::string_view value, std::string& out) {
    for (char c : value) {
      out += c;
      if (c == '\'') out += '\'';
    }
  };
  TemplateSegments segments =
      SubstituteFields("VALUES ('BARCODE','TIMESTAMP')", Record("O'Neil", "it's"));
  EXPECT_EQ(JoinSegments(segments, double_quotes), "VALUES ('O''Neil','it''s')");
}

TEST(ExpandBraceTokens, PlainTextReadsTheProgramClock) {
  SetClockSource([] { return LocalTime{2018, 1, 1, 8, 0, 0, 0}; });
  // 1 January 2018 was a Monday, before the year's first Sunday, so {week} gives 00, and the
  // template text including the day name comes out upper-cased.
  EXPECT_EQ(ExpandBraceTokens("file_{year}{week}-{dayname}"), "FILE_201800-MONDAY");
  SetClockSource({});
}

}  // namespace
}  // namespace vnt
