/*
 * Small byte-level text helpers with no locale: trimming by a caller-given character set, ASCII
 * case mapping, and escaping a text for a terminal. EscapeControlBytes walks the text once and
 * sends each byte one of three ways: printable ASCII is copied, a whole well-formed UTF-8 sequence
 * is copied, and anything else becomes \xHH through the two helpers in the unnamed namespace.
 */
#include "resources/ascii_text.h"

namespace vnt {

std::string_view TrimAscii(std::string_view text, std::string_view set) {
  const size_t first = text.find_first_not_of(set);
  // No character outside the set, which includes an empty text, gives an empty view.
  if (first == std::string_view::npos) return {};
  // For "  ab " and a blank set, first is 2 and the last kept index is 3, so the length is 3 - 2 +
  // 1 = 2.
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

char UpperAscii(char c) {
  // Only 'a' to 'z' change, so bytes of 0x80 and above pass as they are, whether char is signed or
  // not.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence of at least two bytes at text[i], or 0.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  // The cast keeps bytes of 0x80 and above positive where char is signed.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // The lead bytes 0xC0, 0xC1 and 0xF5 and above never start a valid sequence, so they fall to the
  // final branch and give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text gives 0, so only its lead byte is escaped.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // ASCII control bytes skip the UTF-8 check and are escaped alone.
    const size_t length = c >= 0x80 ? Utf8SequenceLength(text, i) : 0;
    // U+0080 to U+009F are the C1 controls.
    const bool c1_control =
        length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (length > 0 && !c1_control) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    // A C1 control escapes both of its bytes, e.g. C2 85 becomes \xC2\x85; a malformed byte
    // escapes alone, so the bytes after it are examined again.
    const size_t escaped = c1_control ? 2 : 1;
    for (size_t k = 0; k < escaped; ++k)
      AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
    i += escaped;
  }
  return out;
}

}  // namespace vnt
