#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// How a scanner parameter's byte is shown, by the row's item tag:
//  - empty: the list "1=Enable|0=Disable";
//  - beginning with "NR:" (a note may follow) or exactly "--": a plain number;
//  - otherwise a value list, entries "value=label" separated by '|'. Entries are counted
//    from 1; entry k is the text after the (k-1)-th '|' up to the k-th '|' or the end, so
//    the list ends at the first empty entry and a tag without any '|' has no entries.
inline constexpr std::string_view kEnableDisableTag = "1=Enable|0=Disable";

// Entry k (from 1) of a tag as written; empty when there is none.
std::string_view TagEntry(std::string_view tag, int k);
// Whether a (trimmed) tag shows a plain number.
bool IsNumberTag(std::string_view tag);
// The labels of a value-list tag in entry order (the choices of its grid row); empty for
// a number tag or a tag without entries.
std::vector<std::string> TagLabels(std::string_view tag);

// The text shown for a parameter byte. A list without an entry for the value shows
// "***err*** = <value> tag: <tag>".
std::string DecodeParameter(uint8_t value, std::string_view tag);

// The byte for a shown text; nullopt when the text stands for no byte: an empty tag, a list
// without an entry whose label matches (letter case aside), or, for a number tag, a text
// that is not a decimal number from 0 to 255. A fraction is cut off ("12.7" is 12).
std::optional<uint8_t> EncodeParameter(std::string_view shown, std::string_view tag);

// The percentage the read pass shows after row `row` (from 0) of `count`: the rows spread
// over 100 in steps of 100 / (count - 1), rounded half away from zero; anything below 1 or
// above 99 (the last row, a single row) shows as 99.
int ReadProgress(int row, int count);

// A decimal number (blanks around it allowed) as a value from 0 to 255, the fraction cut
// off; nullopt for anything else.
std::optional<uint8_t> ParseParameterByte(std::string_view text);

}  // namespace vnt
