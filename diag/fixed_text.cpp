/*
 * Builds NUL-terminated text in a caller's buffer. Every append ends in Append(string_view), which
 * keeps one byte for the NUL and marks the text truncated at the first character that does not
 * fit. The number appends write digits least significant first into a local array, then reverse
 * them and append them in one call.
 */
#include "diag/fixed_text.h"

namespace vnt::diag {

FixedText::FixedText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
  buffer_[0] = '\0';
}

void FixedText::Append(std::string_view text) {
  for (char c : text) {
    // With capacity 4, at most 3 characters are stored; once this is reached, later appends stop
    // at once and are cut too.
    if (size_ + 1 >= capacity_) {
      truncated_ = true;
      break;
    }
    buffer_[size_++] = c;
  }
  buffer_[size_] = '\0';
}

void FixedText::Append(char c) {
  Append(std::string_view(&c, 1));
}

void FixedText::AppendDecimal(long long value) {
  char digits[24];
  int n = 0;
  // Negated as unsigned so that the smallest value does not overflow.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[n++] = '-';
  char ordered[24];
  for (int i = 0; i < n; ++i) ordered[i] = digits[n - 1 - i];
  Append(std::string_view(ordered, static_cast<size_t>(n)));
}

void FixedText::AppendHex(uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  char reversed[16];
  int n = 0;
  do {
    reversed[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n < digits && n < 16) reversed[n++] = '0';
  char ordered[16];
  for (int i = 0; i < n; ++i) ordered[i] = reversed[n - 1 - i];
  Append(std::string_view(ordered, static_cast<size_t>(n)));
}

size_t BoundedLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

}  // namespace vnt::diag
