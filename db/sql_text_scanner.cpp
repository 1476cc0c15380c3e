/*
 * Follows SQL text fed in parts through Feed, keeping its context (literal, quoted or backtick
 * name, comment, code) in members between calls. EncodeValue then writes a value for that point:
 * it doubles quotes (and backslashes where they escape) inside a literal or name, and takes only
 * plain numbers elsewhere. On refusal it returns nothing and sets reason when one is given.
 */
#include "db/sql_text_scanner.h"

#include <cctype>

namespace vnt {
namespace {

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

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

void SqlTextScanner::Feed(std::string_view text) {
  for (char c : text) {
    // closed goes back to kCode for every character, so just_closed_ records a string literal only
    // for the character right after its closing quote.
    Context closed = Context::kCode;
    switch (context_) {
      case Context::kCode:
        if (c == '\'') {
          // A quote right after a literal's closing quote is a doubled quote: the same
          // literal goes on. Otherwise E'...' (not part of a longer word) reads escapes.
          if (just_closed_ != Context::kStringLiteral) {
            // Example: "SET x = E'" has 'E' before the quote and a space before that, so the
            // literal reads escapes. In "SOME'" the 'E' ends a word, so it does not.
            bool e_prefix = (previous_ == 'E' || previous_ == 'e') && !IsWordChar(before_previous_);
            literal_escapes_ = server_backslash_escapes_ || e_prefix;
          }
          context_ = Context::kStringLiteral;
        } else if (c == '"') {
          context_ = Context::kQuotedIdentifier;
        } else if (c == '`') {
          context_ = Context::kBacktickIdentifier;
        } else if (c == '-' && previous_ == '-') {
          context_ = Context::kLineComment;
        } else if (c == '*' && previous_ == '/') {
          context_ = Context::kBlockComment;
          c = 0;  // the '*' of "/*" does not start the "*/" that ends it
        }
        break;
      case Context::kStringLiteral:
        if (skip_next_) {
          skip_next_ = false;
        } else if (c == '\\' && literal_escapes_) {
          skip_next_ = true;
        } else if (c == '\'') {
          context_ = Context::kCode;
          closed = Context::kStringLiteral;
        }
        break;
      case Context::kQuotedIdentifier:
        if (skip_next_) {
          skip_next_ = false;
        } else if (c == '\\' && double_quote_escapes_) {
          skip_next_ = true;
        } else if (c == '"') {
          context_ = Context::kCode;
        }
        break;
      case Context::kBacktickIdentifier:
        if (c == '`') context_ = Context::kCode;
        break;
      case Context::kLineComment:
        if (c == '\n') context_ = Context::kCode;
        break;
      case Context::kBlockComment:
        if (c == '/' && previous_ == '*') {
          context_ = Context::kCode;
          c = 0;
        }
        break;
    }
    just_closed_ = closed;
    // These two characters are what the E'...' test looks back at.
    before_previous_ = previous_;
    previous_ = c;
  }
}

std::optional<std::string> SqlTextScanner::EncodeValue(std::string_view value,
                                                       std::string* reason) const {
  std::string out;
  auto doubled = [&](char quote, bool backslashes) {
    for (char c : value) {
      out.push_back(c);
      if (c == quote || (backslashes && c == '\\')) out.push_back(c);
    }
    return out;
  };
  switch (context_) {
    case Context::kStringLiteral:
      // A literal whose escaping backslash is still pending cannot take a value safely.
      if (skip_next_) break;
      return doubled('\'', literal_escapes_);
    case Context::kQuotedIdentifier:
      if (skip_next_) break;
      return doubled('"', double_quote_escapes_);
    case Context::kBacktickIdentifier:
      return doubled('`', false);
    default:
      if (!IsPlainNumber(value)) break;
      // "-" followed by a negative number would read as a comment.
      if (value.front() == '-' && previous_ == '-') out.push_back(' ');
      out.append(value);
      return out;
  }
  if (reason) {
    *reason = skip_next_ ? "the value follows an escaping backslash of the statement"
                         : "the value stands outside quotes and is not a plain number";
  }
  return std::nullopt;
}

}  // namespace vnt
