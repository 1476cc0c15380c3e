#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnt::scl {

// The debug builds' readable record of the wire: one line per frame sent or received and
// per timeout, retry or fault. Lines go to the file named by VANTREL_SCL_TRACE (appended),
// or to the standard error stream when it is unset or "-".
class WireTrace {
 public:
  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }
  void Frame(const char* direction, const std::vector<uint8_t>& bytes);
  void Note(const std::string& text);

 private:
  void Write(const std::string& line);
  bool enabled_ = false;
};

}  // namespace vnt::scl
