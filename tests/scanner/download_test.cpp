/*
 * Tests Download and QueryScannerModes against a FakeScanner that logs each library call by name.
 * The fixture's hooks write the pre and post events, deliveries and per-barcode steps into that
 * same log, so Milestones can check their order against the scanner calls. outcomes_ lets a test
 * make the sinks keep or fail a chosen barcode. The recording UI port captures output: Lines holds
 * what follows the status list's clear, and AllLines also holds the lines shown before it.
 */
#include "scanner/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/scanner/worker_fake_scanner.h"
#include "tests/support/recording_ui_port.h"

namespace vnt {
namespace {

using test::FakeScanner;
using Lines = std::vector<std::string>;

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DownloadTest : public testing::Test {
 protected:
  // table_ is copied from the fake before scl_ is built from it; the member order fake_, table_,
  // scl_ is what makes this initialization valid.
  DownloadTest() : table_(FakeScanner::Table()), scl_(table_) {
    hooks_.run_event = [this](ReadMoment m) {
      events_.push_back(m == ReadMoment::kPre ? "pre" : "post");
      // The event also goes into the fake's call log so its place relative to the scanner calls
      // can be checked.
      fake_.Record(m == ReadMoment::kPre ? "event:pre" : "event:post");
    };
    hooks_.deliver = [this](const BarcodeRecord& r) {
      records_.push_back(r);
      fake_.Record("deliver");
      auto it = outcomes_.find(r.barcode);
      // Any barcode not listed in outcomes_ counts as delivered.
      return it == outcomes_.end() ? SinkOutcome::kDelivered : it->second;
    };
    hooks_.begin_read = [this] { fake_.Record("begin_read"); };
    hooks_.finish_barcode = [this] { fake_.Record("finish_barcode"); };
  }

  DownloadResult Run() { return Download(scl_, context_, hooks_); }

  // The calls that matter for order, without the per-packet decoding calls.
  Lines Milestones() {
    Lines out;
    for (auto& c : fake_.Calls()) {
      if (c == "sclReadData" || c == "sclInterrogate" || c == "sclPowerDown" || c == "sclWakeUp" ||
          c.starts_with("event:") || c == "begin_read" || c == "deliver" || c == "finish_barcode" ||
          c == "sclClearData") {
        out.push_back(c);
      }
    }
    return out;
  }

  FakeScanner fake_;
  CommLibrary table_;
  SclCaller scl_;
  test::RecordingContext context_;
  WorkerState& state_ = context_.worker;
  DownloadHooks hooks_;
  test::RecordingUiPort& ui_ = context_.ui;
  std::vector<std::string> events_;
  std::vector<BarcodeRecord> records_;
  std::map<std::string, SinkOutcome> outcomes_;  // what the sinks answer per barcode
};

TEST_F(DownloadTest, ReadsEveryPacketInOrderWithScannerInformation) {
  // The packet type numbers 3 and 7 show up as "TYPE3" and "TYPE7" in both the record and the
  // listed line.
  fake_.packets = {FakeScanner::Packet(3, "4006381333931"), FakeScanner::Packet(7, "abc12")};
  DownloadResult result = Run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.count, 2);
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(records_[0].barcode, "4006381333931");
  EXPECT_EQ(records_[0].code_type, "TYPE3");
  EXPECT_EQ(records_[0].time_stamp, "");
  EXPECT_EQ(records_[0].scanner_id, "01AB00FF1020304000");
  // The record gets a 17-character system time; the exact text depends on the clock, so only its
  // length is checked.
  EXPECT_EQ(records_[0].system_time.size(), 17u);
  EXPECT_EQ(records_[1].barcode, "abc12");
  // The status list was emptied before the scanner information.
  EXPECT_EQ(ui_.Lines(),
            (Lines{"Scanner ID: 01AB00FF1020304000", "Software Version: V2.01",
                   "Comm. Lib Ver: 1.3.5  libfake.so", "System status: OK", "Protocol version:  2",
                   "", "Reading 2 Barcode(s).", "TYPE3 4006381333931", "TYPE7 abc12", "",
                   "Data reading completed successfully.", "Sending <Power Down> Command."}));
  // Order traced: the pre event and begin_read come before sclReadData, then wake-up and
  // power-down finish before the first delivery. Each delivery is followed by finish_barcode, and
  // the post event comes last.
  EXPECT_EQ(Milestones(),
            (Lines{"event:pre", "begin_read", "sclReadData", "sclWakeUp", "sclPowerDown", "deliver",
                   "finish_barcode", "deliver", "finish_barcode", "event:post"}));
}

TEST_F(DownloadTest, ModeQueryLinesPrecedeTheClearedList) {
  fake_.packets = {FakeScanner::Packet(3, "1")};
  Run();
  EXPECT_EQ(ui_.Clears(), 1);
  Lines all = ui_.AllLines();
  ASSERT_GE(all.size(), 2u);
  // The two mode queries are written before the single clear, so they appear only in AllLines.
  EXPECT_EQ(all[0], "Querying Scanner RTC Mode ...");
  EXPECT_EQ(all[1], "Querying Scanner ASCII Mode ...");
}

struct RtcCase {
  const char* name;
  int32_t rtc;
  std::string barcode;
  std::string stamp;
  std::string line;
};

class DownloadRtcTest : public DownloadTest, public testing::WithParamInterface<RtcCase> {};

TEST_P(DownloadRtcTest, TimeStampBytesAreCutAndDecodedOnlyForMode1) {
  fake_.rtc_mode = GetParam().rtc;
  fake_.packets = {FakeScanner::Packet(5, "ABC123", {0x11, 0x22, 0x33, 0x44})};
  Run();
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].barcode, GetParam().barcode);
  EXPECT_EQ(records_[0].time_stamp, GetParam().stamp);
  Lines lines = ui_.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), GetParam().line), lines.end());
}

// With mode 0 the four trailing bytes stay part of the barcode. With mode 1 they are cut off and
// shown as the digits "11223344", both in time_stamp and after the barcode. Any other answer cuts
// the bytes but gives no stamp.
INSTANTIATE_TEST_SUITE_P(Modes, DownloadRtcTest,
                         testing::Values(RtcCase{"NoClock", 0, "ABC123\x11\x22\x33\x44", "",
                                                 "TYPE5 ABC123\x11\x22\x33\x44"},
                                         RtcCase{"Clock", 1, "ABC123", "11223344",
                                                 "TYPE5 ABC123 11223344"},
                                         RtcCase{"OddAnswer", 2, "ABC123", "", "TYPE5 ABC123"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct RetryCase {
  const char* name;
  std::deque<int32_t> failures;
  Lines milestones;
  bool failed;
};

class DownloadRetryTest : public DownloadTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(DownloadRetryTest, ReadIsRetriedTwiceBeforeItFails) {
  fake_.packets = {};
  fake_.read_failures = GetParam().failures;
  DownloadResult result = Run();
  EXPECT_EQ(Milestones(), GetParam().milestones);
  if (GetParam().failed) {
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(ui_.AllLines(),
              (Lines{"ReadData Failed. Scanner Error Code -1", "Communications Error!"}));
    EXPECT_EQ(events_, Lines{"pre"});
  } else {
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ui_.AllLines(), Lines{" 0 Barcode(s) in memory."});
  }
}

// After the first failed read the library is interrogated and the read is tried again. After the
// second, the scanner is powered down and woken before a third read. In ThreeTimes the third read
// fails with -1, which is the code reported, the status becomes -1, and no post event runs.
INSTANTIATE_TEST_SUITE_P(
    Failures, DownloadRetryTest,
    testing::Values(RetryCase{"None", {}, {"event:pre", "begin_read", "sclReadData"}, false},
                    RetryCase{
                        "Once",
                        {-1},
                        {"event:pre", "begin_read", "sclReadData", "sclInterrogate", "sclReadData"},
                        false},
                    RetryCase{"Twice",
                              {-1, -7},
                              {"event:pre", "begin_read", "sclReadData", "sclInterrogate",
                               "sclReadData", "sclPowerDown", "sclWakeUp", "sclReadData"},
                              false},
                    RetryCase{"ThreeTimes",
                              {-7, -7, -1},
                              {"event:pre", "begin_read", "sclReadData", "sclInterrogate",
                               "sclReadData", "sclPowerDown", "sclWakeUp", "sclReadData"},
                              true}),
    [](const auto& row) { return std::string(row.param.name); });

// With no packets, no scanner identification is queried and only the pre event runs.
TEST_F(DownloadTest, EmptyScannerRunsNoPostReadActionAndNoInformation) {
  Run();
  EXPECT_EQ(ui_.AllLines(), Lines{" 0 Barcode(s) in memory."});
  EXPECT_EQ(events_, Lines{"pre"});
  EXPECT_EQ(fake_.Count("sclGetDeviceId"), 0);
}

// The fake logs the size it is asked for: 1502 for the 1500-byte barcode, so the whole packet is
// requested in one call. Zero and high bytes survive unchanged.
TEST_F(DownloadTest, LongPacketsAndZeroBytesArriveWhole) {
  fake_.packets = {FakeScanner::Packet(3, std::string(1500, 'x')),
                   FakeScanner::Packet(3, std::string("ab\0cd\x80\xff", 7))};
  DownloadResult result = Run();
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(records_[0].barcode, std::string(1500, 'x'));
  EXPECT_EQ(records_[1].barcode, std::string("ab\0cd\x80\xff", 7));
  EXPECT_EQ(fake_.Count("sclGetPacket:1502"), 1);
  EXPECT_TRUE(result.Complete());
}

// Unreadable index 1 is reported as "Packet 2". The whole read then delivers nothing, the status
// goes negative, and the data stays in the scanner.
TEST_F(DownloadTest, PacketThatCannotBeReadKeepsTheWholeRead) {
  fake_.packets = {FakeScanner::Packet(3, "1"), FakeScanner::Packet(3, "2"),
                   FakeScanner::Packet(3, "3")};
  fake_.unreadable_packets = {1};
  DownloadResult result = Run();
  EXPECT_TRUE(records_.empty());
  EXPECT_LT(result.status, 0);
  EXPECT_EQ(result.delivered, 0);
  EXPECT_EQ(events_, Lines{"pre"});
  Lines lines = ui_.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Packet 2 could not be read: Received Character Error!");
  EXPECT_EQ(lines.back(), "Data kept in the scanner: 0 of 3 barcode(s) delivered.");
}

TEST_F(DownloadTest, DeliveryStopsAtTheFirstBarcodeASinkCouldNotTake) {
  fake_.packets = {FakeScanner::Packet(3, "1"), FakeScanner::Packet(3, "2"),
                   FakeScanner::Packet(3, "3"), FakeScanner::Packet(3, "4")};
  // Traced: "1" is delivered, "2" is kept, which still counts, and "3" fails and stops delivery.
  // That gives 2 of 4 delivered and leaves the read incomplete.
  outcomes_ = {{"2", SinkOutcome::kKept}, {"3", SinkOutcome::kFailed}};
  DownloadResult result = Run();
  ASSERT_EQ(records_.size(), 3u);  // 4 is never handed over
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.delivered, 2);  // kept counts as delivered
  EXPECT_FALSE(result.Complete());
  EXPECT_TRUE(Has(ui_.AllLines(), "Data kept in the scanner: 2 of 4 barcode(s) delivered."));
  EXPECT_FALSE(Has(ui_.AllLines(), "Data reading completed successfully."));
}

TEST_F(DownloadTest, SinkThatCannotTakeABarcodeStopsBeforeAnySinkHasIt) {
  fake_.packets = {FakeScanner::Packet(3, "1")};
  // A non-empty message from not_ready stops the run before any record reaches a sink, and the
  // message is shown.
  hooks_.not_ready = [] { return std::string("Keystrokes not sent: no display."); };
  DownloadResult result = Run();
  EXPECT_TRUE(records_.empty());
  EXPECT_EQ(result.delivered, 0);
  EXPECT_TRUE(Has(ui_.AllLines(), "Keystrokes not sent: no display."));
}

TEST_F(DownloadTest, FailedIdentificationMarksEveryRecord) {
  fake_.packets = {FakeScanner::Packet(3, "1"), FakeScanner::Packet(3, "2")};
  // Records are still delivered when the device id query fails; each one carries the error id
  // instead.
  fake_.device_id_result = -1;
  Run();
  ASSERT_EQ(records_.size(), 2u);
  for (auto& r : records_) EXPECT_EQ(r.scanner_id, "ERROR_READ_ID#");
  Lines all = ui_.AllLines();
  EXPECT_NE(std::find(all.begin(), all.end(), "Communications Error!"), all.end());
}

struct StatusCase {
  const char* name;
  int32_t system_status;
  int32_t protocol;
  std::string status_line;
  std::string protocol_line;
};

class DownloadStatusTest : public DownloadTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(DownloadStatusTest, SystemStatusAndProtocolLines) {
  fake_.packets = {FakeScanner::Packet(3, "1")};
  fake_.system_status = GetParam().system_status;
  fake_.protocol = GetParam().protocol;
  Run();
  Lines lines = ui_.Lines();
  ASSERT_GE(lines.size(), 5u);
  // Index 3 is the status line and index 4 the protocol line, in the order shown by the first
  // test.
  EXPECT_EQ(lines[3], GetParam().status_line);
  EXPECT_EQ(lines[4], GetParam().protocol_line);
}

// 0 shows OK, 22 shows Low Battery, other codes are printed as numbers, and -1 shows Not
// Available. Note the two blanks before a protocol number but only one before Not Available.
INSTANTIATE_TEST_SUITE_P(
    Values, DownloadStatusTest,
    testing::Values(StatusCase{"Ok", 0, 0, "System status: OK", "Protocol version:  0"},
                    StatusCase{"LowBattery", 22, 3, "System status: Low Battery",
                               "Protocol version:  3"},
                    StatusCase{"Other", 7, 12, "System status: 7", "Protocol version:  12"},
                    StatusCase{"Unknown", -1, -1, "System status: Not Available",
                               "Protocol version: Not Available"}),
    [](const auto& row) { return std::string(row.param.name); });

struct AutoClearCase {
  const char* name;
  unsigned char value;
  int32_t failure;
  int32_t expected;
};

class QueryModesTest : public DownloadTest, public testing::WithParamInterface<AutoClearCase> {};

// Parameter 15 carries the auto-clear answer. Only the value 1 sets auto_clear to 1, any other
// value clears it, and so does a failed query, which also shows the error lines. state_ starts at
// the opposite of the expected value so that the change is visible.
TEST_P(QueryModesTest, KeepsOnlyTheAutoClearAnswer) {
  fake_.params[15] = GetParam().value;
  if (GetParam().failure) fake_.param_failures[15] = GetParam().failure;
  state_.auto_clear = 1 - GetParam().expected;
  QueryScannerModes(scl_, context_, false);
  EXPECT_EQ(state_.auto_clear.load(), GetParam().expected);
  // Called with false, the query makes no sclWakeUp call.
  EXPECT_EQ(fake_.Count("sclWakeUp"), 0);
  if (GetParam().failure) {
    EXPECT_EQ(ui_.AllLines(),
              (Lines{"Querying Scanner RTC Mode ...", "Querying Scanner ASCII Mode ...",
                     "Querying Scanner Failed.", "Communications Error!"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, QueryModesTest,
                         testing::Values(AutoClearCase{"On", 1, 0, 1},
                                         AutoClearCase{"Off", 0, 0, 0},
                                         AutoClearCase{"OtherValue", 2, 0, 0},
                                         AutoClearCase{"Failed", 1, -1, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vnt
