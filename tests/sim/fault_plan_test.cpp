/*
 * Tests FaultPlan, which accepts specs of the form kind:frame with an optional count or length,
 * then answers call by call which faults the next frame, request or long packet gets. The
 * parameterised suites add specs, drain NextFrame through Schedule and compare the words it
 * builds, or check that a refused spec leaves a reason and an empty plan. The last tests cover
 * request faults, long packet lengths and Describe with Clear.
 */
#include "tools/scanner-sim/fault_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vnt::sim {
namespace {

// The faults of the next `frames` frames, one word per frame: "-" for none, otherwise C
// (checksum), D (drop), N (noise), W (wrong command), H (hang-up), S<ms> (stall).
std::string Schedule(FaultPlan& plan, int frames) {
  // Each NextFrame call moves the plan on by one frame, so the result depends on how many frames
  // earlier calls used up. A frame with several faults gets their letters in the fixed order
  // below: a checksum fault plus a 10 ms stall gives CS10.
  std::string text;
  for (int i = 0; i < frames; ++i) {
    const FaultPlan::FrameFaults f = plan.NextFrame();
    std::string word;
    if (f.bad_checksum) word += "C";
    if (f.drop) word += "D";
    if (f.noise) word += "N";
    if (f.wrong_command) word += "W";
    if (f.hangup) word += "H";
    if (f.stall_ms) word += "S" + std::to_string(f.stall_ms);
    // Words are joined by single blanks with none before the first, so three clean frames give "-
    // - -".
    text += (i ? " " : "") + (word.empty() ? "-" : word);
  }
  return text;
}

// One case: the specs added in order, how many frames to draw, and the expected words.
struct ScheduleCase {
  const char* name;
  std::vector<std::string> specs;
  int frames;
  std::string schedule;
};

// Lets gtest show a failing row by its name.
void PrintTo(const ScheduleCase& row, std::ostream* out) {
  *out << row.name;
}

class FaultScheduleTest : public testing::TestWithParam<ScheduleCase> {};

TEST_P(FaultScheduleTest, HitsTheFramesItNames) {
  FaultPlan plan;
  std::string error;
  // ASSERT ends the case at the first refused spec and prints its reason.
  for (const auto& spec : GetParam().specs) ASSERT_TRUE(plan.Add(spec, error)) << error;
  EXPECT_EQ(Schedule(plan, GetParam().frames), GetParam().schedule);
}

// Frames count from 1. "checksum:2:3" marks frames 2, 3 and 4, and a count of 0 keeps the fault on
// from its frame onward. A hangup hits one frame whatever its count. Stalls on one frame add up,
// and two stalls of the largest int stay at that value.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaultScheduleTest,
    testing::Values(
        ScheduleCase{"ChecksumDefaultsToOneFrame", {"checksum:2"}, 4, "- C - -"},
        ScheduleCase{"ChecksumOnARange", {"checksum:2:3"}, 6, "- C C C - -"},
        ScheduleCase{"CountZeroMeansEveryFrameFromK", {"checksum:3:0"}, 6, "- - C C C C"},
        ScheduleCase{"Drop", {"drop:1:2"}, 3, "D D -"},
        ScheduleCase{"Noise", {"noise:3"}, 4, "- - N -"},
        ScheduleCase{"WrongCommand", {"wrongcmd:1"}, 2, "W -"},
        ScheduleCase{"StallDefaultsTo2000Ms", {"stall:2"}, 3, "- S2000 -"},
        ScheduleCase{"StallWithItsLength", {"stall:1:50"}, 2, "S50 -"},
        ScheduleCase{"HangupHitsOneFrameWhateverTheCount", {"hangup:2:5"}, 4, "- H - -"},
        ScheduleCase{"FaultsCombine", {"checksum:1", "stall:1:10", "drop:2"}, 3, "CS10 D -"},
        ScheduleCase{"StallsAddUp", {"stall:1:10", "stall:1:20"}, 2, "S30 -"},
        ScheduleCase{
            "HugeStallsSaturate", {"stall:1:2147483647", "stall:1:2147483647"}, 1, "S2147483647"},
        ScheduleCase{"RequestAndPacketFaultsLeaveFramesAlone", {"unknown:1", "long:1"}, 2, "- -"}),
    [](const auto& row) { return std::string(row.param.name); });

struct BadSpecCase {
  const char* name;
  const char* spec;
  const char* error;  // the start of the reason
};

void PrintTo(const BadSpecCase& row, std::ostream* out) {
  *out << row.name;
}

class BadFaultSpecTest : public testing::TestWithParam<BadSpecCase> {};

TEST_P(BadFaultSpecTest, IsRefusedWithAReason) {
  FaultPlan plan;
  std::string error;
  // A refused spec must leave nothing in the plan.
  EXPECT_FALSE(plan.Add(GetParam().spec, error));
  EXPECT_TRUE(error.starts_with(GetParam().error)) << error;
  EXPECT_TRUE(plan.Empty());
}

// Frame numbers start at 1 and must fit an int, counts may be 0 but not negative, and a long
// packet's length must lie from 1 to 60000.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFaultSpecTest,
    testing::Values(BadSpecCase{"Empty", "", "fault spec is"},
                    BadSpecCase{"KindOnly", "checksum", "fault spec is"},
                    BadSpecCase{"TooManyFields", "checksum:1:2:3", "fault spec is"},
                    BadSpecCase{"UnknownKind", "bitflip:1", "unknown fault kind: bitflip"},
                    BadSpecCase{"EmptyFrameNumber", "checksum:", "bad number"},
                    BadSpecCase{"EmptyCount", "checksum:1:", "bad number"},
                    BadSpecCase{"FrameZero", "drop:0", "bad number"},
                    BadSpecCase{"NegativeFrame", "drop:-1", "bad number"},
                    BadSpecCase{"NotANumber", "noise:x", "bad number"},
                    BadSpecCase{"TrailingJunk", "noise:1x", "bad number"},
                    BadSpecCase{"NegativeCount", "checksum:1:-2", "bad number"},
                    BadSpecCase{"FrameNumberPastInt", "checksum:2147483648", "bad number"},
                    BadSpecCase{"FrameNumberPastLong", "checksum:99999999999999999999",
                                "bad number"},
                    BadSpecCase{"StallNotANumber", "stall:1:soon", "bad number"},
                    BadSpecCase{"LongLengthZero", "long:1:0", "long packet length must be"},
                    BadSpecCase{"LongLengthTooBig", "long:1:60001", "long packet length must be"}),
    [](const auto& row) { return std::string(row.param.name); });

// Drawing frames does not move the request count: "unknown:2:2" still lands on the second and
// third NextRequestUnknown calls.
TEST(FaultPlan, RequestsAreCountedApartFromFrames) {
  FaultPlan plan;
  std::string error;
  ASSERT_TRUE(plan.Add("unknown:2:2", error)) << error;
  ASSERT_TRUE(plan.Add("checksum:1", error)) << error;
  EXPECT_EQ(Schedule(plan, 3), "C - -");
  std::string requests;
  for (int i = 0; i < 5; ++i) requests += plan.NextRequestUnknown() ? "U" : "-";
  EXPECT_EQ(requests, "-UU--");
}

// Without a length a long packet gets 1500 bytes; a packet number that no spec names gives -1.
TEST(FaultPlan, LongPacketsByNumber) {
  FaultPlan plan;
  std::string error;
  ASSERT_TRUE(plan.Add("long:3", error)) << error;
  ASSERT_TRUE(plan.Add("long:5:60000", error)) << error;
  ASSERT_TRUE(plan.Add("long:6:1", error)) << error;
  EXPECT_EQ(plan.LongPacketLength(1), -1);
  EXPECT_EQ(plan.LongPacketLength(3), 1500);
  EXPECT_EQ(plan.LongPacketLength(5), 60000);
  EXPECT_EQ(plan.LongPacketLength(6), 1);
  // Every bulk read asks again; the answer does not wear off.
  EXPECT_EQ(plan.LongPacketLength(3), 1500);
}

// Describe lists the accepted specs as given, joined by commas in the order added, and gives
// "none" for an empty plan.
TEST(FaultPlan, DescribesItsSpecsUntilCleared) {
  FaultPlan plan;
  std::string error;
  EXPECT_EQ(plan.Describe(), "none");
  ASSERT_TRUE(plan.Add("checksum:1", error)) << error;
  ASSERT_TRUE(plan.Add("stall:2:5", error)) << error;
  EXPECT_EQ(plan.Describe(), "checksum:1,stall:2:5");
  plan.Clear();
  EXPECT_TRUE(plan.Empty());
  EXPECT_EQ(plan.Describe(), "none");
}

}  // namespace
}  // namespace vnt::sim
