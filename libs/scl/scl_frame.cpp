/*
 * Builds and parses the wire frames of the scanner link: STX, command, sequence, a 16-bit
 * big-endian payload length, the payload, then a CRC-16 over everything after STX. EncodeFrame
 * produces outgoing frames. FrameParser buffers incoming bytes fed in chunks of any size and hands
 * out whole frames through Next, advancing a read offset instead of erasing after each frame.
 * DescribeFrame renders frame bytes for trace output.
 */
#include "libs/scl/scl_frame.h"

#include <cstdio>

namespace vnt::scl {

// Bitwise, most-significant-bit-first CRC with no final XOR. Passing an earlier result as crc
// continues the checksum over a split buffer.
uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

// Writes big-endian and keeps only the low 16 bits of value; for example, 0x12345 gives 23 45.
void Append16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void Append32(std::vector<uint8_t>& out, uint32_t value) {
  Append16(out, value >> 16);
  Append16(out, value & 0xFFFF);
}

std::vector<uint8_t> EncodeFrame(uint8_t command, uint8_t sequence, const uint8_t* payload,
                                 size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + kFrameOverhead);
  out.push_back(kStx);
  out.push_back(command);
  out.push_back(sequence);
  Append16(out, static_cast<uint32_t>(size));
  if (size) out.insert(out.end(), payload, payload + size);
  // The CRC covers command through payload, skipping the STX, and is appended high byte first.
  Append16(out, Crc16(out.data() + 1, out.size() - 1));
  return out;
}

void FrameParser::Feed(const uint8_t* data, size_t size) {
  // Consumed bytes are dropped lazily: all at once when everything is consumed, or in one erase
  // once more than 64 KiB of consumed prefix has piled up. Next therefore never shifts memory per
  // frame.
  if (begin_ > 0 && begin_ == buffer_.size()) {
    buffer_.clear();
    begin_ = 0;
  } else if (begin_ > 65536) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(begin_));
    begin_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

void FrameParser::Clear() {
  buffer_.clear();
  begin_ = 0;
}

FrameParser::Result FrameParser::Next(Frame& out) {
  const size_t avail = buffer_.size() - begin_;
  if (avail == 0) return Result::kNeedMore;
  const uint8_t* p = buffer_.data() + begin_;
  // Any byte other than STX is dropped alone and reported, so noise before a frame costs one call
  // per byte.
  if (p[0] != kStx) {
    ++begin_;
    return Result::kUnexpectedByte;
  }
  if (avail < kHeaderSize) return Result::kNeedMore;
  const size_t length = Get16(p + 3);
  // A length over kMaxPayload cannot belong to a real header. Only the STX is dropped, and
  // scanning resumes at the next byte instead of waiting for a huge frame.
  if (length > kMaxPayload) {
    ++begin_;
    return Result::kTooLong;
  }
  const size_t total = kHeaderSize + length + kTrailerSize;
  if (avail < total) return Result::kNeedMore;
  // On a bad CRC only the STX is dropped, because the length field itself may be damaged and the
  // true next frame may start inside what looked like this one.
  if (Crc16(p + 1, kHeaderSize - 1 + length) != Get16(p + kHeaderSize + length)) {
    ++begin_;
    return Result::kBadChecksum;
  }
  out.command = p[1];
  out.sequence = p[2];
  out.payload.assign(p + kHeaderSize, p + kHeaderSize + length);
  begin_ += total;
  return Result::kFrame;
}

std::string DescribeFrame(const std::vector<uint8_t>& bytes, size_t max_shown) {
  char head[64];
  // Fewer bytes than a header are shown as a fragment. Only the first max_shown bytes are printed
  // in hex, with " ..." marking the rest.
  if (bytes.size() < kHeaderSize) {
    std::snprintf(head, sizeof head, "fragment len=%zu", bytes.size());
  } else {
    std::snprintf(head, sizeof head, "cmd=0x%02X seq=%u len=%u", bytes[1], bytes[2],
                  static_cast<unsigned>(Get16(bytes.data() + 3)));
  }
  std::string text = head;
  text += " [";
  size_t shown = bytes.size() < max_shown ? bytes.size() : max_shown;
  for (size_t i = 0; i < shown; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
    text += hex;
  }
  if (shown < bytes.size()) text += " ...";
  text += "]";
  return text;
}

}  // namespace vnt::scl
