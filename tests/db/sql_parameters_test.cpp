/*
 * Checks ParameterizeSql, which turns a SQL template split into text and field pieces into
 * statement text with ? markers plus one parameter per marker, each telling whether it stood in
 * quotes and which text and fields make up its value. A local helper builds the pieces from
 * readable SQL with $n in it, so each case is written as the statement it models. A parameterized
 * table covers templates that can be placed; a loop over refused templates checks that a problem
 * is named and that text and parameters stay empty. ParameterValue and IsPlainNumber are then
 * checked on their own.
 */
#include "db/sql_parameters.h"

#include <gtest/gtest.h>

#include <vector>

namespace vnt {
namespace {

// A template written with "$0".."$4" for the places of the fields.
std::vector<SqlTemplatePiece> Pieces(std::string_view text) {
  std::vector<SqlTemplatePiece> pieces;
  std::string own;
  // Scans left to right: a '$' followed by a digit 0 to 4 flushes the collected text as a piece
  // with field -1 and adds a field piece numbered by that digit; any other character, including a
  // '$' before another character, joins the running text. For "a$1b" this gives {-1,"a"}, {1,""},
  // {-1,"b"}.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '4') {
      if (!own.empty()) pieces.push_back({-1, std::move(own)});
      // A moved-from string is left valid but unspecified, so it is cleared before it collects
      // again.
      own.clear();
      // The ++i inside the index moves past the digit, so the loop does not read it again as text.
      pieces.push_back({text[++i] - '0', ""});
    } else {
      own.push_back(text[i]);
    }
  }
  // Text after the last field is flushed here; an empty template gives no pieces at all.
  if (!own.empty()) pieces.push_back({-1, own});
  return pieces;
}

// A quoted parameter's value is rebuilt from the pieces of its literal: the text around the fields
// and the fields themselves.
SqlParameter Quoted(std::vector<SqlTemplatePiece> pieces) {
  return {true, std::move(pieces)};
}
// A bare parameter is a single field piece with no text.
SqlParameter Bare(int field) {
  return {false, {{field, ""}}};
}
SqlTemplatePiece F(int field) {
  return {field, ""};
}
// Field -1 marks a piece as text rather than a field.
SqlTemplatePiece T(const char* text) {
  return {-1, text};
}

// The name also becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so
// it has to be a valid, unique test name.
struct PlacedCase {
  const char* name;
  const char* templ;
  bool double_quoted_strings;
  const char* text;
  std::vector<SqlParameter> parameters;
};

class ParameterizeSqlPlaces : public ::testing::TestWithParam<PlacedCase> {};

TEST_P(ParameterizeSqlPlaces, MarkersStandWhereTheFieldsStood) {
  const PlacedCase& c = GetParam();
  auto pieces = Pieces(c.templ);
  ParameterizedSql sql = ParameterizeSql(pieces, c.double_quoted_strings);
  EXPECT_EQ(sql.problem, "");
  EXPECT_EQ(sql.text, c.text);
  EXPECT_EQ(sql.parameters, c.parameters);
}

// Each literal holding a field becomes one ? and its text moves into the parameter with doubled
// quotes undone, as 'it''s $2' gives the pieces "it's " and field 2; literals and comments without
// fields are left as written, and a field outside quotes becomes a Bare parameter.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterizeSqlPlaces,
    ::testing::Values(
        PlacedCase{"WizardTemplate",
                   "INSERT INTO T(A,B) VALUES ('$0','$1')",
                   false,
                   "INSERT INTO T(A,B) VALUES (?,?)",
                   {Quoted({F(0)}), Quoted({F(1)})}},
        PlacedCase{"TextAroundAFieldJoinsItsValue",
                   "VALUES ('X-$0-''Y''', 'it''s $2')",
                   false,
                   "VALUES (?, ?)",
                   {Quoted({T("X-"), F(0), T("-'Y'")}), Quoted({T("it's "), F(2)})}},
        PlacedCase{"LiteralWithoutFieldStays",
                   "VALUES ('$0', '03/02/2005 ?', '{X}')",
                   false,
                   "VALUES (?, '03/02/2005 ?', '{X}')",
                   {Quoted({F(0)})}},
        PlacedCase{"BareFieldsTakeNumbers",
                   "VALUES ($0, -$1, $2+1)",
                   false,
                   "VALUES (?, -?, ?+1)",
                   {Bare(0), Bare(1), Bare(2)}},
        PlacedCase{"PrefixesEAndN",
                   "VALUES (E'$0', N'$1', e'a$2')",
                   false,
                   "VALUES (?, ?, ?)",
                   {Quoted({F(0)}), Quoted({F(1)}), Quoted({T("a"), F(2)})}},
        PlacedCase{"EscapedQuoteOfAnELiteralDoesNotEndIt",
                   "VALUES (E'it\\'s', '$0')",
                   false,
                   "VALUES (E'it\\'s', ?)",
                   {Quoted({F(0)})}},
        PlacedCase{"EvenBackslashesBeforeAQuoteReadTheSameEverywhere",
                   "VALUES ('C:\\\\', '$0')",
                   false,
                   "VALUES ('C:\\\\', ?)",
                   {Quoted({F(0)})}},
        PlacedCase{"DoubleQuotesAreStringsOnMySqlServers",
                   "VALUES (\"$0\", \"a\"\"$1\")",
                   true,
                   "VALUES (?, ?)",
                   {Quoted({F(0)}), Quoted({T("a\""), F(1)})}},
        PlacedCase{"QuotedNamesWithoutFieldsStay",
                   "INSERT INTO \"T\" (`a`) VALUES ('$0')",
                   false,
                   "INSERT INTO \"T\" (`a`) VALUES (?)",
                   {Quoted({F(0)})}},
        PlacedCase{"ConcatenatedLiterals",
                   "VALUES ('$0'||'$1')",
                   false,
                   "VALUES (?||?)",
                   {Quoted({F(0)}), Quoted({F(1)})}},
        PlacedCase{
            "EmptyLiteralsBesideABareField", "VALUES (''$0'')", false, "VALUES (''?'')", {Bare(0)}},
        PlacedCase{"HashIsNoCommentOutsideMySql",
                   "VALUES ('$0' # $1\n)",
                   false,
                   "VALUES (? # ?\n)",
                   {Quoted({F(0)}), Bare(1)}},
        PlacedCase{"CommentsWithoutFieldsStay",
                   "VALUES ('$0') -- it's\n/* '' */",
                   false,
                   "VALUES (?) -- it's\n/* '' */",
                   {Quoted({F(0)})}},
        PlacedCase{"NoFields", "DELETE FROM T", false, "DELETE FROM T", {}}),
    [](const ::testing::TestParamInfo<PlacedCase>& param_info) { return param_info.param.name; });

TEST(ParameterizeSql, TemplatesWhoseFieldsCannotBePlacedSafelyAreRefused) {
  struct Case {
    const char* templ;
    bool double_quoted_strings;
    const char* problem_part;
  };
  // Each case checks only that the given part occurs in the problem text, so the rest of the
  // message can be worded freely.
  const Case cases[] = {
      {"VALUES (\"$0\")", false, "name a column"},
      {"VALUES (`$0`)", true, "name a column"},
      {"VALUES ('$0' -- $1\n)", false, "comment"},
      {"VALUES ('$0' /* $1 */)", false, "comment"},
      {"VALUES ('$0' # $1\n)", true, "comment"},
      {"VALUES (X'$0')", false, "prefix X"},
      {"VALUES (_utf8'$0')", false, "prefix _utf8"},
      // Where the literal ends depends on the server: after 'a\' or after 'a\', '.
      {"VALUES ('a\\', '$0')", false, "backslash before a quote"},
      {"VALUES ('a\\', $0)", false, "backslash before a quote"},
      {"VALUES (\"a\\\", '$0')", true, "backslash before a quote"},
      {"VALUES ('C:\\dir\\$0')", false, "hold a backslash"},
      {"VALUES ('$0", false, "not closed"},
  };
  for (const Case& c : cases) {
    auto pieces = Pieces(c.templ);
    ParameterizedSql sql = ParameterizeSql(pieces, c.double_quoted_strings);
    EXPECT_NE(sql.problem.find(c.problem_part), std::string::npos)
        << c.templ << ": " << sql.problem;
    // On refusal the result carries only the problem, with no text and no parameters.
    EXPECT_TRUE(sql.text.empty()) << c.templ;
    EXPECT_TRUE(sql.parameters.empty()) << c.templ;
  }
  // The same backslash after the last field changes nothing the fields depend on.
  EXPECT_EQ(ParameterizeSql(Pieces("VALUES ('$0', 'a\\')"), false).problem, "");
}

TEST(ParameterizeSql, ValuesAreTheLiteralTextWithTheFieldsInPlace) {
  // The third field holds an embedded NUL, so it is built with an explicit length of 3, which a
  // plain literal would cut short.
  const std::string_view fields[] = {"it's", "", std::string_view("\\'\0", 3), "x"};
  SqlParameter parameter = Quoted({T("<"), F(0), T("|"), F(1), F(2), T(">")});
  // Traced: "<" + "it's" + "|" + "" + "\\'\0" + ">" is 10 bytes, and the expected string is sized
  // 10 so the NUL takes part in the comparison.
  EXPECT_EQ(ParameterValue(parameter, fields), std::string("<it's|\\'\0>", 10));
  EXPECT_EQ(ParameterValue(Bare(3), fields), "x");
}

TEST(IsPlainNumber, SignDigitsFractionExponent) {
  // Accepted forms have an optional sign, digits with at most one point and at least one digit in
  // all, and an optional exponent that has its own digits.
  for (const char* yes : {"0", "42", "-7", "+3", "1.5", ".5", "5.", "1e3", "-2.5E-4"}) {
    EXPECT_TRUE(IsPlainNumber(yes)) << yes;
  }
  for (const char* no :
       {"", "-", ".", "1e", "1e+", "0x10", "1,5", "1 ", " 1", "1;", "NaN", "inf", "1--", "1e3.5"}) {
    EXPECT_FALSE(IsPlainNumber(no)) << no;
  }
}

}  // namespace
}  // namespace vnt
