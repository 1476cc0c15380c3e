/*
 * Turns statement-template pieces into SQL text with "?" markers by reading the template's text as
 * SQL, one character at a time, through a small set of contexts: code, literal, quoted name, line
 * comment and block comment. ParameterizeSql sends each text piece through Text and each field
 * through Field, then calls Finish. Literal text is copied to the output as it is read; if the
 * literal turns out to hold a field, CloseLiteral erases it from its prefix onward and puts one
 * "?" in its place, and the collected content becomes the parameter. Only the first problem is
 * kept, and a problem empties both the text and the parameters.
 */
#include "db/sql_parameters.h"

#include <cctype>

namespace vnt {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsPrefixChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '&';
}

// Follows the template's text character by character and places the markers.
class Parameterizer {
 public:
  explicit Parameterizer(bool double_quoted_strings)
      : double_quoted_strings_(double_quoted_strings) {}

  void Text(std::string_view text) {
    for (char c : text) Char(c);
  }

  void Field(int field) {
    // A closing quote waits for the next character to decide whether it is a doubled quote. A
    // field arriving there ends the literal, so in 'a'<field> the field becomes an unquoted
    // marker.
    if (context_ == Context::kLiteral && quote_pending_) CloseLiteral();
    switch (context_) {
      case Context::kCode:
        CheckUnambiguous();
        out().push_back('?');
        result_.parameters.push_back({false, {{field, ""}}});
        // Setting previous_ to '?' stops a "-" before the field and a "-" after it from reading as
        // "--".
        previous_ = '?';
        break;
      case Context::kLiteral:
        CheckUnambiguous();
        literal_has_field_ = true;
        content_.push_back({field, ""});
        backslash_run_ = 0;
        break;
      case Context::kName:
        Fail(
            "a field stands inside \"...\" or `...`, which name a column or a table, not a "
            "value; put the field in single quotes");
        break;
      case Context::kLineComment:
      case Context::kBlockComment:
        Fail("a field stands inside a comment of the statement template");
        break;
    }
  }

  ParameterizedSql Finish() {
    if (context_ == Context::kLiteral && quote_pending_) CloseLiteral();
    // A literal that is still open but holds no field is left as text. Only one that holds a field
    // refuses the template.
    if (context_ == Context::kLiteral && literal_has_field_) {
      Fail("the quotes around a field are not closed");
    }
    if (!result_.problem.empty()) {
      result_.text.clear();
      result_.parameters.clear();
    }
    return std::move(result_);
  }

 private:
  enum class Context { kCode, kLiteral, kName, kLineComment, kBlockComment };

  std::string& out() { return result_.text; }

  void Fail(std::string why) {
    if (result_.problem.empty()) result_.problem = std::move(why);
  }

  void CheckUnambiguous() {
    if (!ambiguous_) return;
    Fail(
        "the statement template has a backslash before a quote inside quotes, which servers "
        "read differently, so the fields after it cannot be placed safely");
  }

  void AppendContent(char c) {
    // A text piece starts when content_ is empty or ends with a field. Adjacent characters then
    // share one piece, and each field stays its own piece.
    if (content_.empty() || content_.back().field >= 0) content_.push_back({});
    content_.back().text.push_back(c);
  }

  void OpenLiteral(char quote) {
    // out() ends with the opening quote; a word right before it is the literal's prefix.
    size_t start = out().size() - 1;
    while (start > 0 && IsPrefixChar(out()[start - 1])) --start;
    // Example: out() is "VALUES (E'". Then start moves back to the 'E', prefix_ is "E" and
    // literal_start_ points at the 'E', so a later erase removes the prefix together with the
    // quotes.
    prefix_ = out().substr(start, out().size() - 1 - start);
    literal_start_ = start;
    quote_ = quote;
    escapes_ = quote == '\'' && (prefix_ == "E" || prefix_ == "e");
    escape_next_ = false;
    quote_pending_ = false;
    literal_has_field_ = false;
    literal_has_backslash_ = false;
    backslash_run_ = 0;
    content_.clear();
    context_ = Context::kLiteral;
  }

  void CloseLiteral() {
    context_ = Context::kCode;
    quote_pending_ = false;
    previous_ = quote_;
    if (!literal_has_field_) return;
    const bool plain_prefix =
        prefix_.empty() || prefix_ == "E" || prefix_ == "e" || prefix_ == "N" || prefix_ == "n";
    if (!plain_prefix) {
      Fail("the quotes around a field have the prefix " + prefix_ +
           " (only '...', E'...' and N'...' can hold fields)");
    }
    if (literal_has_backslash_) {
      Fail(
          "the quotes around a field hold a backslash of the template, which servers read "
          "differently");
    }
    // Example: "VALUES (N'x" + field + "'" becomes "VALUES (?", with pieces {"x", field}.
    out().erase(literal_start_);
    out().push_back('?');
    result_.parameters.push_back({true, std::move(content_)});
    content_.clear();
    previous_ = '?';
  }

  void Char(char c) {
    if (context_ == Context::kLiteral && quote_pending_) {
      quote_pending_ = false;
      if (c == quote_) {
        // A doubled quote stands for one quote inside the literal.
        out().push_back(c);
        AppendContent(c);
        return;
      }
      // A closing quote followed by anything else ends the literal. The character is then read
      // again, this time as code.
      CloseLiteral();
    }
    switch (context_) {
      case Context::kCode:
        out().push_back(c);
        if (c == '\'' || (c == '"' && double_quoted_strings_)) {
          OpenLiteral(c);
        } else if (c == '"' || c == '`') {
          context_ = Context::kName;
          quote_ = c;
        } else if ((c == '-' && previous_ == '-') || (c == '#' && double_quoted_strings_)) {
          context_ = Context::kLineComment;
        } else if (c == '*' && previous_ == '/') {
          context_ = Context::kBlockComment;
          c = 0;  // the '*' of "/*" does not start the "*/" that ends it
        }
        break;
      case Context::kLiteral:
        out().push_back(c);
        if (escape_next_) {
          escape_next_ = false;
          AppendContent(c);
        } else if (c == '\\') {
          literal_has_backslash_ = true;
          if (escapes_) {
            escape_next_ = true;
          } else {
            // Only literals without E read a backslash as plain text, so only there can a run of
            // them be miscounted by servers that treat it as an escape.
            ++backslash_run_;
          }
          AppendContent(c);
        } else if (c == quote_) {
          // An odd run of backslashes before the quote escapes it on servers that read
          // backslashes in literals, and not on the others.
          if (backslash_run_ % 2 == 1) ambiguous_ = true;
          backslash_run_ = 0;
          quote_pending_ = true;
        } else {
          backslash_run_ = 0;
          AppendContent(c);
        }
        break;
      case Context::kName:
        out().push_back(c);
        if (c == quote_) context_ = Context::kCode;
        break;
      case Context::kLineComment:
        out().push_back(c);
        if (c == '\n') context_ = Context::kCode;
        break;
      case Context::kBlockComment:
        out().push_back(c);
        if (c == '/' && previous_ == '*') {
          context_ = Context::kCode;
          c = 0;
        }
        break;
    }
    previous_ = c;
  }

  const bool double_quoted_strings_;
  ParameterizedSql result_;
  Context context_ = Context::kCode;
  char previous_ = 0;
  bool ambiguous_ = false;
  // The open literal, or quoted name.
  char quote_ = 0;
  std::string prefix_;
  size_t literal_start_ = 0;
  bool escapes_ = false;  // E'...': a backslash escapes the next character
  bool escape_next_ = false;
  bool quote_pending_ = false;  // the literal's quote was seen: it ends it, or a second follows
  bool literal_has_field_ = false;
  bool literal_has_backslash_ = false;
  size_t backslash_run_ = 0;
  std::vector<SqlTemplatePiece> content_;
};

}  // namespace

ParameterizedSql ParameterizeSql(std::span<const SqlTemplatePiece> pieces,
                                 bool double_quoted_strings) {
  Parameterizer parameterizer(double_quoted_strings);
  for (const SqlTemplatePiece& piece : pieces) {
    if (piece.field >= 0) {
      parameterizer.Field(piece.field);
    } else {
      parameterizer.Text(piece.text);
    }
  }
  return parameterizer.Finish();
}

std::string ParameterValue(const SqlParameter& parameter,
                           std::span<const std::string_view> fields) {
  std::string value;
  for (const SqlTemplatePiece& piece : parameter.pieces) {
    if (piece.field < 0) {
      value += piece.text;
    } else if (static_cast<size_t>(piece.field) < fields.size()) {
      value += fields[static_cast<size_t>(piece.field)];
    }
  }
  return value;
}

// Examples: "-1.5e+3", ".5" and "5." pass; "", "+", ".", "1e" and "0x1F" fail. The digits before
// and after the point count together, so at least one is needed.
bool IsPlainNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == text.size();
}

}  // namespace vnt
