#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vnt::diag {

// Text built into a caller's fixed buffer, for code that may not allocate, lock or call the
// C library's formatted output (a signal handler). The text is always NUL-terminated;
// whatever does not fit is cut, and later appends are cut with it.
class FixedText {
 public:
  // `capacity` counts the terminating NUL; it must be at least 1.
  FixedText(char* buffer, size_t capacity);

  void Append(std::string_view text);
  void Append(char c);
  void AppendDecimal(long long value);
  // `value` in lower-case hexadecimal, zero-padded to `digits` (more digits when needed).
  void AppendHex(uint64_t value, int digits);

  const char* data() const { return buffer_; }
  size_t size() const { return size_; }
  std::string_view view() const { return {buffer_, size_}; }
  // Whether something was cut.
  bool truncated() const { return truncated_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool truncated_ = false;
};

// The length of a NUL-terminated text, at most `limit`. Safe in a signal handler.
size_t BoundedLength(const char* text, size_t limit);

}  // namespace vnt::diag
