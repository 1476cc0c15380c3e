/*
 * Runs request-reply exchanges with the scanner over a serial port, and the bulk download of
 * stored barcodes. Transact wraps Attempt in a retry loop. Attempt encodes a frame with a fresh
 * sequence number, writes it, then has Pump read and parse bytes until the matching reply, a NAK
 * or a timeout. Pump, Drain and Attempt share the port, the parser and hung_up_; once a hang-up is
 * seen, Transact fails at once until Open or Close. ReadAll requests a bulk header, collects the
 * streamed blocks, asks again for missing ones, then splits the joined bytes into packets.
 */
#include "libs/scl/scl_link.h"

#include <algorithm>

#include "libs/scl/scl_protocol.h"

namespace vnt::scl {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Maps a NAK's reason byte, the second payload byte, to a status. Only a checksum NAK is marked
// retryable, since the device received damaged bytes; the other reasons would fail the same way
// again.
int StatusForNak(const std::vector<uint8_t>& payload, bool& retryable) {
  retryable = false;
  uint8_t reason = payload.size() >= 2 ? payload[1] : 0;
  switch (reason) {
    case kNakUnknownCommand:
      return -4;
    case kNakBadArgument:
      return -2;
    case kNakBadChecksum:
      retryable = true;
      return -7;
    // A NAK too short to carry a reason byte also lands here.
    default:
      return -9;
  }
}

}  // namespace

int Link::Open(const std::string& path, int baud) {
  parser_.Clear();
  hung_up_ = false;
  int status = port_.Open(path, baud);
  trace_.Note("open " + path + " at " + std::to_string(baud) + " -> " + std::to_string(status));
  return status;
}

void Link::Close() {
  if (port_.IsOpen()) trace_.Note("close");
  port_.Close();
  parser_.Clear();
  hung_up_ = false;
}

// Ten bit times per byte. For example, 100 bytes at 9600 baud take 104166 microseconds; an unknown
// baud counts as 9600.
microseconds Link::WireTime(size_t bytes) const {
  int baud = port_.Baud() > 0 ? port_.Baud() : 9600;
  return microseconds(static_cast<long long>(bytes) * 10 * 1000000 / baud);
}

// Reads until on_frame accepts a frame, which returns 0, or a deadline passes. The first deadline
// is first_byte_by; after any bytes arrive it slides to gap after the last byte, and hard_deadline
// caps both. Returns -1 on hang-up or a silent timeout, or -7 or -8 when a framing fault came
// before the timeout.
int Link::Pump(const Timing& timing, const std::function<bool(const Frame&)>& on_frame) {
  int framing_error = 0;
  bool bytes_seen = false;
  SteadyTime last_byte{};
  uint8_t chunk[4096];
  Frame frame;
  for (;;) {
    for (;;) {
      auto result = parser_.Next(frame);
      if (result == FrameParser::Result::kNeedMore) break;
      if (result == FrameParser::Result::kFrame) {
        if (trace_.Enabled()) trace_.Frame("RX", EncodeFrame(frame));
        // Frames that on_frame rejects, such as ones with stale sequence numbers, are skipped and
        // parsing goes on.
        if (on_frame(frame)) return 0;
        continue;
      }
      // The first fault decides the status: the bytes after a damaged frame start are
      // mostly fallout of the same fault.
      if (result == FrameParser::Result::kBadChecksum) {
        trace_.Note("bad checksum");
        if (!framing_error) framing_error = -7;
      } else {
        if (!framing_error) trace_.Note("unexpected byte");
        if (!framing_error) framing_error = -8;
      }
    }
    SteadyTime deadline = bytes_seen ? last_byte + timing.gap : timing.first_byte_by;
    deadline = std::min(deadline, timing.hard_deadline);
    long n = port_.Read(chunk, sizeof chunk, deadline);
    // A negative read is treated as a hang-up and ends the exchange for good; a zero read means
    // the deadline passed.
    if (n < 0) {
      hung_up_ = true;
      trace_.Note("hang-up");
      return -1;
    }
    if (n == 0) {
      trace_.Note(parser_.Pending() ? "timeout inside a frame" : "timeout");
      return framing_error ? framing_error : -1;
    }
    parser_.Feed(chunk, static_cast<size_t>(n));
    bytes_seen = true;
    last_byte = Clock::now();
  }
}

void Link::Drain() {
  // Let whatever the device is still sending run out, so that its tail is not taken for
  // the start of the next answer.
  const auto quiet = kLatency + milliseconds(40) + WireTime(4);
  // quiet is how long the line must stay silent before the drain ends. stop caps the whole drain
  // at one second, so a device that keeps sending cannot stall the retry.
  const auto stop = Clock::now() + milliseconds(1000);
  uint8_t chunk[4096];
  for (;;) {
    auto deadline = std::min(Clock::now() + quiet, stop);
    long n = port_.Read(chunk, sizeof chunk, deadline);
    if (n <= 0 || Clock::now() >= stop) break;
  }
  if (port_.HungUp()) hung_up_ = true;
  // Any partly parsed bytes are thrown away along with the parser buffer.
  parser_.Clear();
}

int Link::Attempt(uint8_t command, const std::vector<uint8_t>& payload, std::vector<uint8_t>& reply,
                  bool& retryable) {
  retryable = false;
  // Each attempt, retries included, takes a new sequence number, so a late reply to an earlier
  // attempt can be told apart and ignored. The uint8_t counter wraps from 255 to 0.
  const uint8_t seq = ++sequence_;
  auto bytes = EncodeFrame(command, seq, payload.data(), payload.size());
  auto start = Clock::now();
  trace_.Frame("TX", bytes);
  if (!port_.Write(bytes.data(), bytes.size(),
                   start + milliseconds(500) + WireTime(bytes.size()))) {
    hung_up_ = port_.HungUp();
    retryable = !hung_up_;
    trace_.Note(hung_up_ ? "hang-up while sending" : "send timeout");
    return -1;
  }
  Timing timing;
  // The first reply byte is due after latency, the device allowance and the request's own wire
  // time. The hard deadline adds room for two maximum-size frames plus 100 ms.
  timing.first_byte_by = Clock::now() + kLatency + kDeviceAllowance + WireTime(bytes.size());
  timing.gap = kLatency + milliseconds(50) + WireTime(20);
  timing.hard_deadline =
      timing.first_byte_by + 2 * WireTime(kMaxPayload + kFrameOverhead) + milliseconds(100);
  int status = -1;
  int pumped = Pump(timing, [&](const Frame& f) {
    if (f.sequence != seq) return false;  // a late answer to an earlier request
    if (f.command == (command | kReplyBit)) {
      reply = f.payload;
      status = 0;
    } else if (f.command == kNak) {
      bool again = false;
      status = StatusForNak(f.payload, again);
      retryable = again;
    } else {
      // Any other command carrying this sequence is an unexpected reply. It is reported as an
      // unknown command and may be retried.
      status = -4;
      retryable = true;
    }
    return true;
  });
  if (pumped != 0) {
    // A pump failure is retryable unless the line hung up.
    retryable = !hung_up_;
    return pumped;
  }
  // last_sequence_ records the request the device last answered; ReadAll expects the block stream
  // to carry that sequence.
  if (status == 0) last_sequence_ = seq;
  return status;
}

int Link::Transact(uint8_t command, const std::vector<uint8_t>& payload,
                   std::vector<uint8_t>& reply) {
  // A hung-up link fails at once without touching the port; only Open or Close clears hung_up_.
  if (!port_.IsOpen() || hung_up_) return -1;
  int status = -1;
  // For example, retries_ of 3 allows up to four attempts.
  for (int attempt = 0; attempt <= retries_; ++attempt) {
    if (attempt > 0) {
      trace_.Note("retry " + std::to_string(attempt) + " after status " + std::to_string(status));
      Drain();
      if (hung_up_) return -1;
    }
    // Stale input is discarded before each attempt so that an old reply cannot be mistaken for
    // this one.
    port_.FlushInput();
    parser_.Clear();
    bool retryable = false;
    status = Attempt(command, payload, reply, retryable);
    if (status == 0 || !retryable) return status;
  }
  return status;
}

int Link::ReadAll(BulkImage& image) {
  image = BulkImage{};
  std::vector<uint8_t> header;
  int status = Transact(kReadStart, {}, header);
  if (status != 0) return status;
  if (header.size() != kReadHeaderSize) return -8;
  const uint32_t count = Get32(header.data());
  const uint32_t total = Get32(header.data() + 4);
  const uint32_t blocks = Get16(header.data() + 8);
  const uint32_t block_size = Get16(header.data() + 10);
  const int rtc = header[12];
  // Plausibility checks before any allocation. blocks must equal total divided by block_size
  // rounded up; for example, total 1000 with block_size 300 needs 4 blocks. A block must fit a
  // payload alongside its 2-byte index, zero packets must mean zero bytes, and each packet needs
  // at least two bytes.
  if (count > kMaxStoredPackets || total > kMaxBulkBytes || block_size == 0 ||
      block_size > kMaxPayload - 2 || blocks != (total + block_size - 1) / block_size ||
      (count == 0) != (total == 0) || total < 2ull * count) {
    trace_.Note("implausible bulk header");
    return -8;
  }
  const uint8_t stream_seq = last_sequence_;
  // Every block but the last is full; the last holds the rest, for example 1000 - 300*3 = 100
  // bytes.
  auto expected_size = [&](uint32_t b) {
    return b + 1 < blocks ? block_size : total - block_size * (blocks - 1);
  };
  std::vector<std::vector<uint8_t>> data(blocks);
  std::vector<bool> have(blocks, false);
  uint32_t received = 0;
  // Accepts a block frame only if it carries the right sequence and command, an index in range not
  // yet seen, and exactly the expected length. Duplicates and stray frames are ignored.
  auto take = [&](const Frame& f, uint8_t seq) {
    if (f.sequence != seq || f.command != (kReadBlock | kReplyBit) || f.payload.size() < 2) {
      return false;
    }
    uint32_t b = Get16(f.payload.data());
    if (b >= blocks || have[b] || f.payload.size() - 2 != expected_size(b)) return false;
    data[b].assign(f.payload.begin() + 2, f.payload.end());
    have[b] = true;
    ++received;
    return true;
  };
  if (blocks > 0) {
    Timing timing;
    const auto now = Clock::now();
    timing.first_byte_by = now + kLatency + kDeviceAllowance;
    timing.gap = kLatency + kDeviceAllowance;
    timing.hard_deadline =
        now + WireTime(total + blocks * (kFrameOverhead + 2)) * 5 / 4 + milliseconds(1000);
    // The stream is read once, and its result is not treated as an error. Blocks it missed or
    // damaged are requested by number in the loop below; only a hang-up ends the read here.
    Pump(timing, [&](const Frame& f) { return take(f, stream_seq) && received == blocks; });
    if (hung_up_) return -1;
    for (uint32_t b = 0; b < blocks; ++b) {
      if (have[b]) continue;
      trace_.Note("asking again for block " + std::to_string(b));
      std::vector<uint8_t> reply;
      status = Transact(kReadBlock, {static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)}, reply);
      if (status != 0) return status;
      // The reply is wrapped back into a frame so that it passes the same checks as a streamed
      // block.
      Frame f{static_cast<uint8_t>(kReadBlock | kReplyBit), last_sequence_, std::move(reply)};
      if (!take(f, last_sequence_) || !have[b]) return -8;
    }
  }
  image.raw.reserve(total);
  for (auto& block : data) image.raw.insert(image.raw.end(), block.begin(), block.end());
  // Split the image into packets; every length is checked against what is left.
  size_t pos = 0;
  const auto& raw = image.raw;
  image.packets.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (pos >= raw.size()) return -8;
    size_t length = raw[pos];
    size_t body = pos + 1;
    // A length byte equal to kLongPacketMark is followed by a 16-bit length. The copied packet
    // still begins with the mark byte, then the body, so its size equals length.
    if (length == kLongPacketMark) {
      if (raw.size() - pos < 3) return -8;
      length = Get16(raw.data() + pos + 1);
      body = pos + 3;
      // The long form must not encode a length that the short form could carry.
      if (length < kLongPacketMark) return -8;
    }
    // length counts the leading length byte, so the body is length-1 bytes; for example, length 5
    // means 4 body bytes. In RTC mode every packet must have at least 6 bytes.
    if (length < 2 || (rtc != 0 && length < 6) || raw.size() - body < length - 1) return -8;
    std::vector<uint8_t> packet;
    packet.reserve(length);
    packet.push_back(raw[pos]);
    packet.insert(packet.end(), raw.begin() + static_cast<std::ptrdiff_t>(body),
                  raw.begin() + static_cast<std::ptrdiff_t>(body + length - 1));
    image.packets.push_back(std::move(packet));
    pos = body + length - 1;
  }
  // Bytes left over after count packets mean the header and the data disagree.
  if (pos != raw.size()) return -8;
  image.rtc_mode = rtc;
  trace_.Note("read " + std::to_string(count) + " packets, " + std::to_string(total) + " bytes");
  return 0;
}

}  // namespace vnt::scl
