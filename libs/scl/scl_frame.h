#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/scl/scl_protocol.h"

namespace vnt::scl {

// CRC-16/CCITT (polynomial 0x1021, initial value 0xFFFF), over command, sequence, length
// and payload.
uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc = 0xFFFF);

struct Frame {
  uint8_t command = 0;
  uint8_t sequence = 0;
  std::vector<uint8_t> payload;
};

std::vector<uint8_t> EncodeFrame(uint8_t command, uint8_t sequence, const uint8_t* payload,
                                 size_t size);
inline std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  return EncodeFrame(frame.command, frame.sequence, frame.payload.data(), frame.payload.size());
}

void Append16(std::vector<uint8_t>& out, uint32_t value);
void Append32(std::vector<uint8_t>& out, uint32_t value);

// Incremental frame parser over a byte stream. Bytes that cannot start a frame are
// skipped one at a time, so the parser finds the next frame after noise or a damaged
// frame; each skip is reported through the result.
class FrameParser {
 public:
  enum class Result {
    kFrame,           // a frame was taken out of the buffer
    kNeedMore,        // the buffer holds the beginning of a frame (or nothing)
    kUnexpectedByte,  // a byte where a frame should start was dropped
    kBadChecksum,     // a frame failed its checksum; its first byte was dropped
    kTooLong,         // a header announced more than kMaxPayload; its first byte was dropped
  };

  void Feed(const uint8_t* data, size_t size);
  Result Next(Frame& out);
  bool Empty() const { return begin_ == buffer_.size(); }
  // Bytes of an incomplete frame still waiting for the rest.
  size_t Pending() const { return buffer_.size() - begin_; }
  void Clear();

 private:
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
};

// Readable one-line description of a frame for traces: "cmd=0x20 seq=3 len=2 [00 01]".
std::string DescribeFrame(const std::vector<uint8_t>& bytes, size_t max_shown = 48);

}  // namespace vnt::scl
