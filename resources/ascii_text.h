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

}  // namespace vnt
