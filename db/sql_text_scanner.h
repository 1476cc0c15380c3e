#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnt {

// Follows an SQL statement as it is being assembled, so that a value can be written into
// it without ever ending the literal it stands in or starting new SQL.
//
// Feed the statement's text piece by piece; before a value is inserted, EncodeValue gives
// the value as it must be written at that point, and the encoded text is then fed too.
//   - inside a '...' literal: quotes doubled; backslashes doubled as well when the literal
//     reads them as escapes (a server that does so, or an E'...' literal);
//   - inside a "..." or `...` quoted identifier: that quote doubled; where "..." is a
//     string literal that reads backslashes as escapes (servers of the MySQL family),
//     backslashes doubled as well;
//   - anywhere else (plain SQL, comments, constructs not followed here): only a plain
//     number is accepted; any other value is refused.
class SqlTextScanner {
 public:
  enum class Context {
    kCode,
    kStringLiteral,
    kQuotedIdentifier,
    kBacktickIdentifier,
    kLineComment,
    kBlockComment,
  };

  // server_backslash_escapes: the connected server reads a backslash inside an ordinary
  // string literal as an escape character. double_quoted_strings: "..." is a string
  // literal, not an identifier, so with server_backslash_escapes it reads escapes too.
  explicit SqlTextScanner(bool server_backslash_escapes, bool double_quoted_strings = false)
      : server_backslash_escapes_(server_backslash_escapes),
        double_quote_escapes_(server_backslash_escapes && double_quoted_strings) {}

  void Feed(std::string_view text);
  Context context() const { return context_; }

  // The value as it may stand at the current point, or nullopt with the reason.
  std::optional<std::string> EncodeValue(std::string_view value, std::string* reason) const;

 private:
  bool server_backslash_escapes_;
  bool double_quote_escapes_;  // a backslash inside "..." escapes the next character
  Context context_ = Context::kCode;
  bool literal_escapes_ = false;          // the open (or just closed) literal reads backslashes
  bool skip_next_ = false;                // the previous character was an escaping backslash
  Context just_closed_ = Context::kCode;  // a quoted context that the previous char ended
  char previous_ = 0;
  char before_previous_ = 0;
};

// Whether text is a plain decimal number: an optional sign, digits with an optional
// fraction, an optional exponent.
bool IsPlainNumber(std::string_view text);

}  // namespace vnt
