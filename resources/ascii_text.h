#pragma once

#include <string>
#include <string_view>

namespace vnt {

// ASCII-only text helpers: no locale, bytes >= 0x80 pass unchanged. Callers that trim keep
// the set of characters their texts have always been trimmed of; each set has a name.

// What C's isspace() takes in the "C" locale.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\v\f\r";
// Blanks and tabs: INI lines and their values.
inline constexpr std::string_view kBlanksAndTabs = " \t";
// Blanks only: texts of the port and baud lists.
inline constexpr std::string_view kSpacesOnly = " ";
// Blanks, tabs and line ends: console words.
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";
// Whitespace less the form feed: computed log paths.
inline constexpr std::string_view kWhitespaceButFormFeed = " \t\n\v\r";

// `text` without leading and trailing characters of `set`.
std::string_view TrimAscii(std::string_view text, std::string_view set = kAsciiWhitespace);

char UpperAscii(char c);
char LowerAscii(char c);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

// The text for a terminal: control bytes (0x00-0x1F, 0x7F), the C1 controls written in
// UTF-8 (C2 80 to C2 9F) and bytes that are not part of well-formed UTF-8 (a lone 0x9B
// reads as a control on some terminals) become \xHH with two upper-case hex digits;
// everything else, well-formed UTF-8 included, passes unchanged. For display only: a
// backslash itself is not escaped, so the result is not meant to be decoded.
std::string EscapeControlBytes(std::string_view text);

}  // namespace vnt
