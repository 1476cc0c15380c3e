/*
 * Tests the frame codec of the scanner link: building frames, a CRC check, a parser that takes
 * bytes in any split and turns them into frames or named faults, and a short text form of a frame.
 * Encoded builds frames, and the byte helpers cut, join or damage them. Each parser test feeds
 * bytes, then Drain pulls results until the parser asks for more, so a test compares one line of
 * text. A frame is a start byte, command, sequence, a two-byte big-endian length, the payload and
 * a two-byte big-endian CRC over everything after the start byte.
 */
#include "libs/scl/scl_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace vnt::scl {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encoded(uint8_t command, uint8_t sequence, Bytes payload) {
  return EncodeFrame(Frame{command, sequence, std::move(payload)});
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Drops the last tail bytes, making a frame that is cut short; tail must not exceed the size.
Bytes Without(Bytes bytes, size_t tail) {
  bytes.resize(bytes.size() - tail);
  return bytes;
}

Bytes WithByteFlipped(Bytes bytes, size_t index) {
  // XOR with a nonzero constant always changes the byte, so the CRC check must fail.
  bytes[index] ^= 0x5A;
  return bytes;
}

// Everything the parser makes of its buffer until it needs more, as text: "frame 81/3/2"
// for a frame (command in hex, sequence, payload length), otherwise the result's name;
// a run of equal faults shows as one entry with its count ("unexpected x3").
std::string Drain(FrameParser& parser, std::vector<Frame>* frames = nullptr) {
  std::vector<std::string> events;
  std::vector<int> repeats;
  Frame frame;
  for (;;) {
    const FrameParser::Result result = parser.Next(frame);
    std::string event;
    switch (result) {
      case FrameParser::Result::kNeedMore:
        break;
      case FrameParser::Result::kFrame: {
        char text[48];
        std::snprintf(text, sizeof text, "frame %02X/%u/%zu", frame.command, frame.sequence,
                      frame.payload.size());
        event = text;
        if (frames) frames->push_back(frame);
        break;
      }
      case FrameParser::Result::kUnexpectedByte:
        event = "unexpected";
        break;
      case FrameParser::Result::kBadChecksum:
        event = "checksum";
        break;
      case FrameParser::Result::kTooLong:
        event = "too-long";
        break;
    }
    // An empty event means kNeedMore, the only way out of the loop.
    if (event.empty()) break;
    // Frames are never merged, so each one keeps its own entry even when two look alike.
    if (!events.empty() && events.back() == event && !event.starts_with("frame")) {
      ++repeats.back();
    } else {
      events.push_back(event);
      repeats.push_back(1);
    }
  }
  std::string text;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i) text += ", ";
    text += events[i];
    if (repeats[i] > 1) text += " x" + std::to_string(repeats[i]);
  }
  return text;
}

TEST(Crc16, MatchesTheCcittCheckValue) {
  const std::string check = "123456789";
  // The CRC of the nine ASCII digits is compared with a fixed check value, which pins down the
  // polynomial, start value and bit order together.
  EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x29B1);
}

TEST(EncodeFrame, LaysOutHeaderPayloadAndChecksum) {
  const Bytes bytes = Encoded(0x81, 3, {0x10, 0x20});
  // A two-byte payload gives 9 bytes, so the fixed overhead is 7: 5 header bytes and 2 CRC bytes.
  ASSERT_EQ(bytes.size(), kFrameOverhead + 2);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7),
            (Bytes{kStx, 0x81, 3, 0x00, 0x02, 0x10, 0x20}));
  const uint16_t crc = Crc16(bytes.data() + 1, 6);
  EXPECT_EQ(bytes[7], crc >> 8);
  EXPECT_EQ(bytes[8], crc & 0xFF);
}

struct ParseCase {
  const char* name;
  Bytes input;
  std::string events;  // what Drain() reports
  size_t pending;      // bytes left waiting for the rest of a frame
};

// Gives gtest the row's name instead of a byte dump in failure messages.
void PrintTo(const ParseCase& row, std::ostream* out) {
  *out << row.name;
}

class FrameParserTest : public testing::TestWithParam<ParseCase> {};

TEST_P(FrameParserTest, FindsFramesAndReportsFaults) {
  FrameParser parser;
  parser.Feed(GetParam().input.data(), GetParam().input.size());
  EXPECT_EQ(Drain(parser), GetParam().events);
  EXPECT_EQ(parser.Pending(), GetParam().pending);
}

// Each of these frames is 10 bytes: 7 of overhead plus a 3-byte payload.
const Bytes kFrameA = Encoded(0x81, 1, {0x10, 0x20, 0x30});
const Bytes kFrameB = Encoded(0x82, 2, {0x40, 0x50, 0x60});

// The numbers in the fault rows follow from the 10-byte frames. After a failed frame only its
// start byte is consumed, so its other 9 bytes (7 when truncated by 2) are unexpected. A cut frame
// borrows the next frame's first bytes as its CRC. A length of 0x1001 is one over 4096 and is
// rejected, while 0x1000 waits for its body.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameParserTest,
    testing::Values(
        ParseCase{"OneFrame", kFrameA, "frame 81/1/3", 0},
        ParseCase{"EmptyPayload", Encoded(0x01, 0, {}), "frame 01/0/0", 0},
        ParseCase{"LargestPayload", Encoded(0xA1, 7, Bytes(kMaxPayload, 0x55)), "frame A1/7/4096",
                  0},
        ParseCase{"StartBytesInsidePayload", Encoded(0x81, 1, {kStx, kStx, kStx}), "frame 81/1/3",
                  0},
        ParseCase{"TwoFramesBackToBack", kFrameA + kFrameB, "frame 81/1/3, frame 82/2/3", 0},
        ParseCase{"NoiseBeforeFrame", Bytes{0x55, 0xFF, 0x00} + kFrameA,
                  "unexpected x3, frame 81/1/3", 0},
        ParseCase{"HeaderCutShortWaits", Without(kFrameA, kFrameA.size() - 4), "", 4},
        ParseCase{"LastByteMissingWaits", Without(kFrameA, 1), "", kFrameA.size() - 1},
        // A damaged frame loses its start byte only; the rest is skipped byte by byte
        // until the next start byte.
        ParseCase{"BadChecksumThenFrame", WithByteFlipped(kFrameA, kFrameA.size() - 1) + kFrameB,
                  "checksum, unexpected x9, frame 82/2/3", 0},
        ParseCase{"DamagedPayloadThenFrame", WithByteFlipped(kFrameA, 6) + kFrameB,
                  "checksum, unexpected x9, frame 82/2/3", 0},
        ParseCase{"TruncatedFrameThenFrame", Without(kFrameA, 2) + kFrameB,
                  "checksum, unexpected x7, frame 82/2/3", 0},
        ParseCase{"LengthOverTheLimit", Bytes{kStx, 0x81, 1, 0x10, 0x01} + kFrameB,
                  "too-long, unexpected x4, frame 82/2/3", 0},
        ParseCase{"LengthAtTheLimitWaitsForTheBody", Bytes{kStx, 0x81, 1, 0x10, 0x00}, "", 5},
        ParseCase{"LengthFieldAllOnes", Bytes{kStx, 0x81, 1, 0xFF, 0xFF} + kFrameB,
                  "too-long, unexpected x4, frame 82/2/3", 0},
        ParseCase{"NothingFed", Bytes{}, "", 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FrameParser, ByteAtATimeGivesTheSameFrames) {
  // The leading 0x13 is noise, and the 300-byte payload makes the length field use its high byte.
  const Bytes stream = Bytes{0x13} + kFrameA + Encoded(0x83, 9, Bytes(300, 0x02)) + kFrameB;
  FrameParser parser;
  std::vector<Frame> frames;
  std::string events;
  for (uint8_t byte : stream) {
    parser.Feed(&byte, 1);
    std::string more = Drain(parser, &frames);
    if (!more.empty()) events += (events.empty() ? "" : ", ") + more;
  }
  EXPECT_EQ(events, "unexpected, frame 81/1/3, frame 83/9/300, frame 82/2/3");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].payload, (Bytes{0x10, 0x20, 0x30}));
  EXPECT_EQ(frames[1].payload, Bytes(300, 0x02));
  EXPECT_TRUE(parser.Empty());
}

TEST(FrameParser, FrameSplitAcrossALongRunOfNoiseSurvivesCompaction) {
  // More than 64 KiB consumed ahead of a half-received frame makes the parser move the
  // pending bytes to the front of its buffer.
  const Bytes frame = Encoded(0x84, 5, Bytes(1000, 0xAB));
  // The frame is 1007 bytes; holding back its last 500 leaves 507 pending behind 70000 noise
  // bytes.
  const Bytes first = Bytes(70000, 0xEE) + Without(frame, 500);
  FrameParser parser;
  parser.Feed(first.data(), first.size());
  EXPECT_EQ(Drain(parser), "unexpected x70000");
  EXPECT_EQ(parser.Pending(), frame.size() - 500);
  // The rest arrives in a second feed, so the frame must be joined across the compacted buffer.
  parser.Feed(frame.data() + frame.size() - 500, 500);
  std::vector<Frame> frames;
  EXPECT_EQ(Drain(parser, &frames), "frame 84/5/1000");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload, Bytes(1000, 0xAB));
}

TEST(FrameParser, ClearDropsAHalfFrame) {
  FrameParser parser;
  parser.Feed(kFrameA.data(), 6);
  // Without Clear, the six bytes of frame A would take frame B's bytes as its body.
  parser.Clear();
  parser.Feed(kFrameB.data(), kFrameB.size());
  EXPECT_EQ(Drain(parser), "frame 82/2/3");
}

TEST(DescribeFrame, ShowsHeaderFieldsAndTheFirstBytes) {
  EXPECT_EQ(DescribeFrame({}), "fragment len=0 []");
  EXPECT_EQ(DescribeFrame({kStx, 0x81, 3}), "fragment len=3 [02 81 03]");
  // The second argument limits the bytes shown to four, and the rest are elided; inputs too short
  // for a header show only as a fragment.
  EXPECT_EQ(DescribeFrame(Encoded(0x81, 3, {0x10}), 4), "cmd=0x81 seq=3 len=1 [02 81 03 00 ...]");
}

}  // namespace
}  // namespace vnt::scl
