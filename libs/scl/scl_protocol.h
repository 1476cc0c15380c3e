#pragma once

#include <cstddef>
#include <cstdint>

// Constants of the serial protocol between the scl library and the scanner. The protocol
// is described in docs/scl-protocol.md; the library and scanner-sim share these numbers.
namespace vnt::scl {

constexpr uint8_t kStx = 0x02;
constexpr size_t kHeaderSize = 5;   // STX, command, sequence, length (2)
constexpr size_t kTrailerSize = 2;  // CRC-16
constexpr size_t kFrameOverhead = kHeaderSize + kTrailerSize;
constexpr size_t kMaxPayload = 4096;             // longest payload either side accepts
constexpr size_t kBlockSize = 2048;              // data bytes per bulk block
constexpr uint32_t kMaxStoredPackets = 1000000;  // sanity bounds for a bulk header
constexpr uint32_t kMaxBulkBytes = 64u * 1024u * 1024u;

// Request commands; a reply carries the request's command with the high bit set.
enum Command : uint8_t {
  kPing = 0x01,
  kWake = 0x02,
  kSleep = 0x03,
  kDataStatus = 0x04,
  kGetId = 0x10,
  kGetSwVersion = 0x11,
  kGetSystemStatus = 0x12,
  kGetProtocol = 0x13,
  kGetTime = 0x14,
  kSetTime = 0x15,
  kGetParam = 0x16,
  kSetParam = 0x17,
  kSetDefaults = 0x18,
  kClearData = 0x19,
  kReadStart = 0x20,
  kReadBlock = 0x21,
  kReadDone = 0x22,
  kForgetRead = 0x23,
};
constexpr uint8_t kReplyBit = 0x80;
constexpr uint8_t kNak = 0x7F;  // payload: request command, reason

enum NakReason : uint8_t {
  kNakUnknownCommand = 1,
  kNakBadArgument = 2,
  kNakBadChecksum = 3,
  kNakNoData = 4,
};

// Bulk header: count (4), total bytes (4), block count (2), block size (2), RTC mode (1).
constexpr size_t kReadHeaderSize = 13;

// In the bulk image each packet starts with its own length in byte 0; a packet of 255
// bytes or more carries 255 there and its real length in the two bytes that follow in
// the image (those two bytes are not part of the packet).
constexpr uint8_t kLongPacketMark = 255;
constexpr size_t kMaxPacketLength = 65535;

// Device protocol version reported by scanner-sim.
constexpr int kProtocolVersion = 3;

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace vnt::scl
