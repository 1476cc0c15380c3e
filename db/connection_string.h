#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnt {

// ODBC connection strings: "KEY=value;KEY={value; with ; inside};...". Keys compare without
// regard to ASCII case; a braced value runs to its closing brace, "}}" standing for one "}".

// The value of the first attribute named `key`, braces removed; nullopt when it is absent.
std::optional<std::string> ConnectionAttribute(std::string_view connection_string,
                                               std::string_view key);

// The text with the value of every PWD= and PASSWORD= attribute replaced by "***", so that a
// password never reaches a status line, a message box or a file. Works on a connection
// string and on any text that holds one (a driver's message): a key counts where it starts
// the text or follows one of  ; [ ( { " ' or white space, and its value runs to the next
// ";" (or its closing brace, or the end of the text). An empty value stays empty.
std::string MaskPasswords(std::string_view text);

}  // namespace vnt
