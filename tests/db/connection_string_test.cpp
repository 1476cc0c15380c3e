/*
 * Tests ConnectionAttribute, which finds a key in a connection string with any letter case, trims
 * blanks and removes the braces around a value, and MaskPasswords, which replaces every PWD or
 * PASSWORD value with *** and leaves all other text as it is.
 */
#include "db/connection_string.h"

#include <gtest/gtest.h>

namespace vnt {
namespace {

TEST(ConnectionAttribute, FindsKeysInAnyCaseAndUnbracesValues) {
  const std::string text =
      "Driver={MariaDB Unicode};SERVER=db;pwd={a;b}}c};Option = 3 ;EMPTY=;DSN=x";
  EXPECT_EQ(ConnectionAttribute(text, "DRIVER"), "MariaDB Unicode");
  EXPECT_EQ(ConnectionAttribute(text, "server"), "db");
  // Inside braces a doubled "}}" stands for one "}", and ";" does not end the value: {a;b}}c}
  // gives a;b}c.
  EXPECT_EQ(ConnectionAttribute(text, "PWD"), "a;b}c");
  // "Option = 3 " is found under OPTION, with the blanks around the key and the value trimmed.
  EXPECT_EQ(ConnectionAttribute(text, "OPTION"), "3");
  EXPECT_EQ(ConnectionAttribute(text, "EMPTY"), "");
  EXPECT_EQ(ConnectionAttribute(text, "DSN"), "x");
  // A key inside a braced value is not a key.
  EXPECT_EQ(ConnectionAttribute(text, "b}}c};Option"), std::nullopt);
  EXPECT_EQ(ConnectionAttribute(text, "UID"), std::nullopt);
  EXPECT_EQ(ConnectionAttribute("", "DSN"), std::nullopt);
}

TEST(MaskPasswords, HidesEveryPasswordValueAndNothingElse) {
  struct Case {
    const char* text;
    const char* masked;
  };
  // Only the whole key PWD or PASSWORD counts, in any case, and a key also starts after a blank or
  // "[". A value runs to the next ";", so in the bracket case "x] PASSWORD=y" is masked as one
  // value. An unclosed brace masks to the end of the text, and an empty value has nothing to hide.
  const Case cases[] = {
      {"DSN=shop;UID=clerk;PWD=s3cret;", "DSN=shop;UID=clerk;PWD=***;"},
      {"Driver={x};Password=s3cret", "Driver={x};Password=***"},
      {"pwd = {s;3}}c};UID=a;", "pwd =***;UID=a;"},
      {"PWD= {unclosed;still secret", "PWD=***"},
      {"UID=a;PWD=;", "UID=a;PWD=;"},  // nothing to hide
      {"XPWD=kept;MYPASSWORD=kept;", "XPWD=kept;MYPASSWORD=kept;"},
      {"PWD=a;PASSWORD=b;pwd=c", "PWD=***;PASSWORD=***;pwd=***"},
      // In a driver's message: keys after a blank or a bracket count too.
      {"(28000) login failed for [UID=a;PWD=x] PASSWORD=y; retry",
       "(28000) login failed for [UID=a;PWD=***; retry"},
      {"no password here", "no password here"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskPasswords(c.text), c.masked) << c.text;
  }
}

}  // namespace
}  // namespace vnt
