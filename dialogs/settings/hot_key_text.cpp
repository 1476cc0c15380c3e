/*
 * Converts between the stored hot-key string Ctrl|Alt|Shift|Win|code and HotKeyCombo, and renders
 * stored strings as readable text for status lines. HotKeyFromString splits at the bars and
 * HotKeyToString writes the same layout. DescribeHotKey instead reads the flags at fixed character
 * positions, so it expects single-character flags.
 */
#include "dialogs/settings/hot_key_text.h"

#include <cmath>
#include <cstdlib>

#include "core/settings_keys.h"
#include "resources/message_catalogue.h"
#include "resources/number_format.h"

namespace vnt {
namespace {

// Leading decimal digits of a piece (after blanks and a sign), as the stored strings were
// always read; anything else counts as 0.
long PieceValue(std::string_view piece) {
  // Copied into a std::string because strtol needs a terminating null, which a view need not have.
  const std::string text(piece);
  return std::strtol(text.c_str(), nullptr, 10);
}

bool FlagAt(std::string_view text, size_t index) {
  return text.size() > index && text[index] == '1';
}

}  // namespace

bool HotKeyFromString(std::string_view text, HotKeyCombo& combo) {
  combo = HotKeyCombo{};
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t bar = text.find('|', start);
    // substr with npos takes the rest of the text, so a string without bars gives one piece and a
    // trailing bar gives an empty last piece.
    pieces.push_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (pieces.size() < 4) return false;
  auto piece = [&](size_t i) { return i < pieces.size() ? PieceValue(pieces[i]) : 0L; };
  combo.ctrl = piece(0) == 1;
  combo.alt = piece(1) == 1;
  combo.shift = piece(2) == 1;
  combo.win = piece(3) == 1;
  // Only the low byte is kept, e.g. a stored 321 gives 321 & 255 = 65.
  combo.vk = static_cast<int>(piece(4) & 0xFF);
  // A zero code clears the flags too, so 1|1|0|0|0 reads as an empty control.
  if (combo.vk == 0) combo = HotKeyCombo{};
  return true;
}

std::string HotKeyToString(const HotKeyCombo& combo) {
  if (combo.empty()) return std::string(keys::kHotKeyNotSet);
  auto flag = [](bool on) { return on ? std::string("1|") : std::string("0|"); };
  return flag(combo.ctrl) + flag(combo.alt) + flag(combo.shift) + flag(combo.win) +
         std::to_string(combo.vk);
}

std::string DescribeHotKey(std::string_view text) {
  std::string out;
  if (FlagAt(text, 0)) out += "Ctrl + ";
  if (FlagAt(text, 2)) out += "Alt + ";
  if (FlagAt(text, 4)) out += "Shift + ";
  if (FlagAt(text, 6)) out += "Win + ";
  double value = 0;
  // The code starts at index 8, after four one-character flags and their bars. It is parsed as a
  // double so a very large number cannot overflow an integer.
  if (text.size() > 8) value = std::strtod(std::string(text.substr(8)).c_str(), nullptr);
  // Out-of-range codes cannot come from the dialog; they are shown as numbers, never cast.
  const double code = std::isfinite(value) ? std::trunc(value) : 0;
  // Codes 32..95 are printed as the character with that code, e.g. 82 gives R.
  if (code >= 32 && code <= 95) {
    out += static_cast<char>(code);
  } else if (code >= 112 && code <= 123) {
    out += "F" + std::to_string(static_cast<int>(code) - 111);
  } else {
    out += "ASCII(" + FormatNumber(code) + ")";
  }
  return out;
}

std::vector<std::string> HotKeyStatusLines(std::string_view read_key, std::string_view erase_key) {
  // The leading line is a single space, not an empty string.
  std::vector<std::string> lines{" "};
  lines.push_back(read_key == keys::kHotKeyNotSet
                      ? Msg(4540, "Manual READ HotKey not set.")
                      : Msg(4538, "Manual READ  HotKey: ") + DescribeHotKey(read_key));
  lines.push_back(erase_key == keys::kHotKeyNotSet
                      ? Msg(4541, "Manual ERASE HotKey not set.")
                      : Msg(4539, "Manual ERASE HotKey: ") + DescribeHotKey(erase_key));
  return lines;
}

}  // namespace vnt
