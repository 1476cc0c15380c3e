#pragma once

#include <string>
#include <string_view>

namespace vnt {

// The answer of the key-word table for one braced word of the key language.
//   result -1: error; text is the message to show.
//   result n (other than 0 and -1): a key; text is its virtual-key code in decimal,
//     pressed n times (not at all when n is below 1; a count of -1 answers -2).
//   result 0, text holding "S:": a text to type, "S:" count ">" payload.
//   result 0 otherwise: a delay; text is the number of milliseconds.
struct KeyWordAnswer {
  int result = 0;
  std::string text;
  bool operator==(const KeyWordAnswer&) const = default;
};

// The longest a braced word may hold the typing (its presses, characters and delays).
inline constexpr double kMaxKeyWordMilliseconds = 60000;

// Looks up a braced word (already trimmed and upper case): the name before the first blank
// and the count after it ("TAB 3"); a word without a blank takes its count from its own
// leading number ("7" has count 7). The count is the leading decimal number truncated
// ("2.9" is 2, "1E2" is 100), and a count of 0 means 1. A word whose count would hold the
// typing for more than kMaxKeyWordMilliseconds at this key delay answers an error, which
// the parser shows in its error box, instead of typing for minutes or hours.
KeyWordAnswer LookupKeyWord(std::string_view word, int key_delay = 1);

// 1 for the keys pressed with the extended-key flag and scan code 0, else 0.
int IsExtendedKey(int vk);

// The leading decimal number of a text (optional sign, digits, optional fraction)
// truncated to an integer and held within the int range; 0 when there is none.
int LeadingInteger(std::string_view text);

}  // namespace vnt
