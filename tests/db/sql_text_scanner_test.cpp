/*
 * Checks SqlTextScanner, which is fed the statement text before a value and then encodes the value
 * for the place that text leaves it in, or refuses it with a reason. The table test feeds each
 * prefix and compares the encoding; the second test feeds encodings back into the scanner to show
 * they leave it in the same string literal, and the last checks IsPlainNumber.
 */
#include "db/sql_text_scanner.h"

#include <gtest/gtest.h>

namespace vnt {
namespace {

TEST(SqlTextScanner, ValueIsEncodedForThePlaceTheStatementPutsItIn) {
  // double_quoted_strings defaults to false, so most rows leave it out.
  struct Case {
    const char* name;
    const char* before;  // statement text up to the value
    bool server_escapes;
    const char* value;
    const char* expected;  // nullptr: refused
    bool double_quoted_strings = false;
  };
  // An escaping server gets doubled backslashes, and a quote after a backslash stays inside its
  // literal; outside quotes only a plain number passes, and in "negative after minus" a space is
  // put before -5 so that 1- and -5 do not meet as --, which would begin a line comment.
  const Case cases[] = {
      {"literal doubles quotes", "VALUES ('", false, "it's", "it''s"},
      {"literal keeps backslash", "VALUES ('", false, "a\\'b", "a\\''b"},
      {"escaping server doubles backslash", "VALUES ('", true, "a\\'b", "a\\\\''b"},
      {"E literal doubles backslash", "VALUES (E'", false, "x\\", "x\\\\"},
      {"word ending in E is no prefix", "VALUES (NAME'", false, "x\\", "x\\"},
      {"after a doubled quote", "VALUES ('it''s ", false, "'", "''"},
      {"doubled quote keeps E escapes", "VALUES (E'it''s ", false, "\\", "\\\\"},
      {"after a closed literal", "VALUES ('a', ", false, "x'", nullptr},
      {"escaped quote stays in literal", "VALUES ('a\\'", true, "'", "''"},
      {"quote escaped by backslash is not on a plain server", "VALUES ('a\\'", false, "7", "7"},
      {"after escaping backslash", "VALUES ('a\\", true, "x", nullptr},
      {"injection stays data", "VALUES ('", false, "'); DROP TABLE t; --", "''); DROP TABLE t; --"},
      {"braces and tabs unchanged", "VALUES ('", false, "{TAB}\t", "{TAB}\t"},
      {"double-quoted identifier", "SELECT \"", false, "a\"b", "a\"\"b"},
      {"backtick identifier", "SELECT `", false, "a`b", "a``b"},
      // Servers that read "..." as an escaping string literal: a trailing backslash would
      // escape the closing quote.
      {"double-quoted string doubles backslash", "VALUES (\"", true, "x\\\"", "x\\\\\"\"", true},
      {"escaped quote stays in double-quoted string", "VALUES (\"a\\\"", true, "'", "'", true},
      {"after escaping backslash in double quotes", "VALUES (\"a\\", true, "x", nullptr, true},
      {"double quotes without server escapes", "VALUES (\"", false, "x\\", "x\\", true},
      {"number outside quotes", "VALUES (", false, "-12.5e3", "-12.5e3"},
      {"text outside quotes", "VALUES (", false, "1; DROP TABLE t", nullptr},
      {"empty outside quotes", "VALUES (", false, "", nullptr},
      {"negative after minus", "VALUES (1-", false, "-5", " -5"},
      {"in a line comment", "VALUES (1) -- ", false, "x\nDROP", nullptr},
      {"after a line comment", "VALUES (1) -- c\n, '", false, "x'", "x''"},
      {"in a block comment", "VALUES (1) /* ", false, "*/ DROP", nullptr},
      {"after a block comment", "VALUES (1 /* '*/, '", false, "'", "''"},
      {"slash-star-slash does not close", "VALUES (1 /*/ '", false, "7", "7"},
      {"quote in identifier is not a literal", "INSERT INTO \"it's\" VALUES ('", false, "'", "''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqlTextScanner scanner(c.server_escapes, c.double_quoted_strings);
    scanner.Feed(c.before);
    std::string reason;
    auto encoded = scanner.EncodeValue(c.value, &reason);
    if (c.expected) {
      ASSERT_TRUE(encoded.has_value()) << reason;
      EXPECT_EQ(*encoded, c.expected);
    } else {
      EXPECT_FALSE(encoded.has_value()) << *encoded;
      // A refusal always fills the reason.
      EXPECT_FALSE(reason.empty());
    }
  }
}

TEST(SqlTextScanner, EncodedValueLeavesTheScannerWhereItWas) {
  SqlTextScanner scanner(true);
  scanner.Feed("VALUES ('");
  // Each value holds quotes or backslashes that could close the literal if encoded wrongly;
  // feeding the encoding back has to leave the scanner inside the literal, so only the closing
  // quote fed next ends it.
  for (const char* value : {"'", "\\", "\\'", "''\\\\", "x'); --"}) {
    auto encoded = scanner.EncodeValue(value, nullptr);
    ASSERT_TRUE(encoded);
    scanner.Feed(*encoded);
    EXPECT_EQ(scanner.context(), SqlTextScanner::Context::kStringLiteral) << value;
  }
  scanner.Feed("', ");
  EXPECT_EQ(scanner.context(), SqlTextScanner::Context::kCode);
}

TEST(SqlTextScanner, PlainNumbers) {
  for (const char* yes : {"0", "42", "-7", "+3", "1.5", ".5", "5.", "1e9", "2.5E-3"}) {
    EXPECT_TRUE(IsPlainNumber(yes)) << yes;
  }
  // "e5" is refused because the exponent has no digits before it.
  for (const char* no : {"", "-", ".", "e5", "1e", "1e+", "0x10", "1 ", " 1", "1,5", "1--"}) {
    EXPECT_FALSE(IsPlainNumber(no)) << no;
  }
}

}  // namespace
}  // namespace vnt
