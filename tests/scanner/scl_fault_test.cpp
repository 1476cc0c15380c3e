// Faults injected by scanner-sim end in the right status code, within the timeout and
// retry budget, without a crash or a leaked descriptor; the next call (or the next
// sclInit after a hang-up) works.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/scanner/scl_test_library.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace vnt::test {
namespace {

using Clock = std::chrono::steady_clock;

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// 300 barcodes fill several bulk blocks, so faults can hit the middle of a transfer.
std::string WriteManyBarcodes(const TempDir& dir) {
  std::ofstream out(dir / "many.txt");
  for (int i = 0; i < 300; ++i) {
    out << "3 2024-05-06T07:08:09 " << 4000000000000 + i * 7 << "\n";
  }
  return (dir / "many.txt").string();
}

class SclFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    descriptors_ = OpenDescriptors();
    sim = std::make_unique<ScannerSimProcess>(ScannerSimConfig{.fixture = WriteManyBarcodes(dir)});
    ASSERT_TRUE(sim->running()) << sim->error();
    sim->ExposeAsPort(3);
    ASSERT_TRUE(scl.Load(SclLibrary::Path("libscl135.so"))) << scl.error;
    ASSERT_EQ(scl.sclInit(3, 230400), 0);
  }
  void TearDown() override {
    scl.Unload();
    sim.reset();
    EXPECT_EQ(OpenDescriptors(), descriptors_) << "a descriptor leaked";
  }
  void Arm(const std::string& spec) { ASSERT_EQ(sim->Control("FAULT " + spec), "OK") << spec; }
  // Every packet of the 300 came home whole.
  void ExpectAllPackets() {
    ASSERT_EQ(scl.sclReadData(), 300);
    for (int i = 0; i < 300; i += 37) {
      unsigned char packet[1024];
      ASSERT_EQ(scl.sclGetPacket(packet, i, 1024), 19);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(packet) + 2, 13),
                std::to_string(4000000000000 + i * 7));
    }
  }

  TempDir dir;
  std::unique_ptr<ScannerSimProcess> sim;
  SclLibrary scl;
  int descriptors_ = 0;
};

struct FaultRow {
  const char* spec;
  int withoutRetry;  // status when the library may not retry
};

// Faults on the answer to a single request.
const FaultRow kAnswerFaults[] = {
    {"checksum:1", SCL_COMMAND_LRC_ERROR},      {"noise:1", SCL_RECEIVED_CHARACTER_ERROR},
    {"drop:1", SCL_COMMUNICATIONS_ERROR},       {"wrongcmd:1", SCL_INVALID_COMMAND_NUMBER},
    {"stall:1:1500", SCL_COMMUNICATIONS_ERROR},
};

TEST_F(SclFaultTest, EachAnswerFaultGivesItsStatusAndTheNextCallWorks) {
  ASSERT_EQ(scl.sclSetRetryCount(0), 0);
  for (const auto& row : kAnswerFaults) {
    SCOPED_TRACE(row.spec);
    Arm(row.spec);
    auto start = Clock::now();
    EXPECT_EQ(scl.sclInterrogate(), row.withoutRetry);
    // Well inside the budget: one attempt waits for well under a second.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    Arm("none");
    EXPECT_EQ(scl.sclInterrogate(), 0);
    unsigned char value[1];
    EXPECT_EQ(scl.sclGetParam(35, value, 1), 0);
  }
}

TEST_F(SclFaultTest, ASingleDamagedAnswerIsRecoveredByARetry) {
  ASSERT_EQ(scl.sclSetRetryCount(2), 0);
  for (const auto& row : kAnswerFaults) {
    SCOPED_TRACE(row.spec);
    Arm(row.spec);
    unsigned char id[9] = {};
    EXPECT_EQ(scl.sclGetDeviceId(id, 8), 8);
    EXPECT_EQ(id[0], 0x56);
    Arm("none");
  }
}

TEST_F(SclFaultTest, PersistentFaultsExhaustTheRetriesAndReportTheirStatus) {
  ASSERT_EQ(scl.sclSetRetryCount(5), 0);
  const FaultRow rows[] = {{"checksum:1:0", SCL_COMMAND_LRC_ERROR},
                           {"noise:1:0", SCL_RECEIVED_CHARACTER_ERROR},
                           {"wrongcmd:1:0", SCL_INVALID_COMMAND_NUMBER},
                           {"drop:1:0", SCL_COMMUNICATIONS_ERROR}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.spec);
    Arm(row.spec);
    long before = sim->StateValue("requests");
    EXPECT_EQ(scl.sclGetCTS(), row.withoutRetry);
    EXPECT_EQ(sim->StateValue("requests") - before, 6) << "one attempt and five retries";
    Arm("none");
    EXPECT_EQ(scl.sclGetCTS(), 1);
  }
}

TEST_F(SclFaultTest, AnUnknownCommandIsReportedAtOnceWithoutRetries) {
  ASSERT_EQ(scl.sclSetRetryCount(5), 0);
  Arm("unknown:1");
  long before = sim->StateValue("requests");
  EXPECT_EQ(scl.sclWakeUp(), SCL_INVALID_COMMAND_NUMBER);
  EXPECT_EQ(sim->StateValue("requests") - before, 1);
  EXPECT_EQ(scl.sclWakeUp(), 0);
}

TEST_F(SclFaultTest, DamagedBlocksInsideABulkTransferAreFetchedAgain) {
  ASSERT_EQ(scl.sclSetRetryCount(2), 0);
  // Frame 1 answers the read; frames 2 to 4 carry the three blocks.
  for (const char* spec : {"checksum:3", "drop:2", "noise:4", "stall:3:1500", "checksum:2:3"}) {
    SCOPED_TRACE(spec);
    Arm(spec);
    long before = sim->StateValue("block_requests");
    ExpectAllPackets();
    EXPECT_GE(sim->StateValue("block_requests") - before, 1);
    Arm("none");
  }
  // A damaged answer to the read itself is retried as a whole.
  Arm("checksum:1");
  ExpectAllPackets();
}

TEST_F(SclFaultTest, ABulkTransferThatKeepsFailingReportsTheFault) {
  ASSERT_EQ(scl.sclSetRetryCount(1), 0);
  Arm("checksum:3:0");
  EXPECT_EQ(scl.sclReadData(), SCL_COMMAND_LRC_ERROR);
  unsigned char packet[1024];
  EXPECT_EQ(scl.sclGetPacket(packet, 0, 0), SCL_BAD_PARAM) << "no half-read packets";
  Arm("none");
  ExpectAllPackets();
}

TEST_F(SclFaultTest, AHangUpInTheMiddleOfABulkTransferNeedsANewInit) {
  ASSERT_EQ(scl.sclSetRetryCount(5), 0);
  unsigned char autoClear[1] = {1};
  ASSERT_EQ(scl.sclSetParam(SCL_PARAM_AUTO_CLEAR, autoClear, 1), 0);
  Arm("hangup:3");
  auto start = Clock::now();
  EXPECT_EQ(scl.sclReadData(), SCL_COMMUNICATIONS_ERROR);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(scl.sclGetCTS(), SCL_COMMUNICATIONS_ERROR) << "the line stays down";
  EXPECT_EQ(sim->StateValue("hangups"), 1);
  EXPECT_EQ(sim->StateValue("count"), 300) << "a broken transfer never clears the scanner";
  ASSERT_EQ(scl.sclInit(3, 230400), 0);
  ExpectAllPackets();
}

TEST_F(SclFaultTest, ABadBulkHeaderIsNotTrustedForASize) {
  // The read's answer loses a byte: the header no longer adds up, nothing is allocated
  // from it, and the retry reads everything.
  ASSERT_EQ(scl.sclSetRetryCount(0), 0);
  Arm("drop:1");
  EXPECT_LT(scl.sclReadData(), 0);
  Arm("none");
  ExpectAllPackets();
}

}  // namespace
}  // namespace vnt::test
