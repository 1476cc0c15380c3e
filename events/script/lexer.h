#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "events/script/value.h"

namespace vnt::script {

enum class Tok : uint8_t {
  kEnd,        // end of the text
  kNewLine,    // end of a line, or ':'
  kIdent,      // names and keywords; `lower` holds the lower-case text
  kNumber,     // `value` holds the Integer, Long or Double
  kString,     // `text` holds the string without quotes
  kDate,       // `value` holds the Date
  kLParen, kRParen, kComma, kDot,
  kPlus, kMinus, kStar, kSlash, kBackslash, kCaret, kAmp,
  kEq, kNe, kLt, kLe, kGt, kGe,
};

struct Token {
  Tok kind = Tok::kEnd;
  bool space_before = false;  // blank (or start of line) before the token
  bool colon = false;         // a kNewLine that was a ':'
  int line = 1;
  int column = 1;
  std::string text;
  std::string lower;
  Value value;
};

// Splits script text into tokens: case-insensitive names, "" escapes in strings, #dates#,
// &H and &O numbers, ' and Rem comments, " _" line continuations. Throws ScriptException
// with a syntax error (1031, 1032, 1033) and its position.
std::vector<Token> Tokenize(std::string_view source);

}  // namespace vnt::script
