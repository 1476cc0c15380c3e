#include "dialogs/odbc_wizard/connection_descriptor.h"

#include <gtest/gtest.h>

#include "db/connection_templates.h"

namespace vnt {
namespace {

TEST(CompleteDescriptorTest, AddsTheFinalSemicolonAndMissingLoginPairs) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"DSN=Scans;", "DSN=Scans;UID=;PWD=;"},
      {"Driver={SQLite3}", "Driver={SQLite3};UID=;PWD=;"},
      // The test is on the upper-case text: a lower-case key counts.
      {"DSN=a;uid=me;", "DSN=a;uid=me;PWD=;"},
      {"DSN=a;Pwd=x;UID=u;", "DSN=a;Pwd=x;UID=u;"},
      {BuildTargetConnectionString("Access"),
       "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;UID=;PWD=;"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteDescriptor(c.in), c.out) << c.in;
}

TEST(SplitDescriptorTest, RowsKeepOrderAndMarkTheDatabaseFile) {
  const DescriptorRows access =
      SplitDescriptor(CompleteDescriptor(BuildTargetConnectionString("Access")));
  ASSERT_TRUE(access.refusal.empty());
  const std::vector<GridRow> want = {
      {"DRIVER", "{Microsoft Access Driver (*.mdb)}", false},
      {"DBQ", "", true},
      {"UID", "", false},
      {"PWD", "", false},
  };
  EXPECT_EQ(access.rows, want);

  // Names are upper-cased, values trimmed, double quotes dropped; a piece without "=" is
  // both name and value; ";" inside quotes or braces does not split.
  const DescriptorRows odd =
      SplitDescriptor("ODBC; server = \"a;b\" ;Driver={Text (*.txt; *.csv)};;x=\t1\r\n;");
  ASSERT_TRUE(odd.refusal.empty());
  const std::vector<GridRow> odd_want = {
      {"ODBC", "ODBC", false},
      {"SERVER", "a;b", false},
      {"DRIVER", "{Text (*.txt; *.csv)}", false},
      {"X", "1", false},
  };
  EXPECT_EQ(odd.rows, odd_want);
}

TEST(SplitDescriptorTest, RefusesWhatTheGridCannotHoldInsteadOfCuttingIt) {
  auto pairs = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "K" + std::to_string(i) + "=v;";
    return text;
  };
  struct Case {
    const char* what;
    std::string descriptor;
    bool refused;
  };
  const Case cases[] = {
      {"17 pairs", pairs(17), false},
      {"18 pairs", pairs(18), true},
      {"name of 254", std::string(254, 'N') + "=v;", false},
      {"name of 255", std::string(255, 'N') + "=v;", true},
      {"value of 256", "K=" + std::string(256, 'v') + ";", false},
      {"value of 257", "K=" + std::string(257, 'v') + ";", true},
      // Quotes are not part of the value, blanks around it neither.
      {"quoted value of 256", "K=\"" + std::string(256, 'v') + "\"  ;", false},
  };
  for (const Case& c : cases) {
    const DescriptorRows rows = SplitDescriptor(c.descriptor);
    EXPECT_EQ(!rows.refusal.empty(), c.refused) << c.what;
    if (c.refused) {
      EXPECT_TRUE(rows.rows.empty()) << c.what;
    }
  }
  // A refusal never quotes a value (it may be a password).
  EXPECT_EQ(SplitDescriptor("PWD=" + std::string(300, 's') + ";").refusal.find("sss"),
            std::string::npos);
}

TEST(ReplacePairValueTest, ReplacesExactlyTheEditedPair) {
  struct Case {
    const char* what;
    std::string descriptor;
    size_t row;
    std::string value;
    std::string want;
  };
  const std::string text_target = CompleteDescriptor(BuildTargetConnectionString("TEXT"));
  const Case cases[] = {
      {"password between its = and ;", "DSN=a;UID=;PWD=;", 2, "s3cret", "DSN=a;UID=;PWD=s3cret;"},
      {"old value replaced whole", "DSN=a;UID=old name ;PWD=;", 1, "me", "DSN=a;UID=me;PWD=;"},
      {"first pair", "DSN=a;UID=;", 0, "b", "DSN=b;UID=;"},
      {"empty value", "DSN=a;UID=x;", 1, "", "DSN=a;UID=;"},
      // The TEXT target's braced driver name holds ";": the pair after it is still found.
      {"after a braced driver", text_target, 1, "/data/csv",
       "DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=/data/csv;"
       "EXTENSIONS=asc,csv,tab,txt;UID=;PWD=;"},
      {"same name twice", "UID=a;UID=b;", 1, "c", "UID=a;UID=c;"},
      {"value with ; gets braces", "DSN=a;PWD=;", 1, "x;y}z", "DSN=a;PWD={x;y}}z};"},
      {"a quote in a password does not swallow the next pair", "PWD=;UID=;", 0, "a\"b",
       "PWD={a\"b};UID=;"},
      {"an opening brace is braced", "PWD=;UID=;", 0, "{ab", "PWD={{ab};UID=;"},
      {"braced value kept", "DSN=a;DRIVER=;", 1, "{My; Driver}", "DSN=a;DRIVER={My; Driver};"},
      {"blank pairs are not counted", "DSN=a;;UID=;", 1, "u", "DSN=a;;UID=u;"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = ReplacePairValue(c.descriptor, c.row, c.value);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(*got, c.want) << c.what;
    // The edited descriptor splits into as many rows as before, the value in its row.
    const DescriptorRows before = SplitDescriptor(c.descriptor);
    const DescriptorRows after = SplitDescriptor(*got);
    ASSERT_EQ(after.rows.size(), before.rows.size()) << c.what;
  }
  EXPECT_FALSE(ReplacePairValue("DSN=a;", 1, "x"));
}

TEST(RestoreMaskedPasswordsTest, PutsBackOnlyValuesThatStillShowTheMask) {
  const std::string original = "DSN=a;UID=u;PWD=s3cret;";
  EXPECT_EQ(RestoreMaskedPasswords("DSN=b;UID=u;PWD=***;", original), "DSN=b;UID=u;PWD=s3cret;");
  EXPECT_EQ(RestoreMaskedPasswords("DSN=b;uid=u;pwd=***;PORT=1;", original),
            "DSN=b;uid=u;pwd=s3cret;PORT=1;");
  // A password the user typed over the mask is the new one.
  EXPECT_EQ(RestoreMaskedPasswords("DSN=a;PWD=new;", original), "DSN=a;PWD=new;");
  // No password in the original: the mask stays as typed.
  EXPECT_EQ(RestoreMaskedPasswords("DSN=a;PWD=***;", "DSN=a;"), "DSN=a;PWD=***;");
}

}  // namespace
}  // namespace vnt
