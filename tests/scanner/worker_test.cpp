/*
 * Drives a real ScannerWorker thread through FakeScanner's table. The fixture's hooks collect
 * delivered barcodes and simulate connect requests. Each test scripts the fake, signals a command
 * through WorkerState, and syncs on the worker reaching its wait, on the finished counter or on
 * calls the fake records. A pulse reaches the worker only while it waits, so a command stored
 * during polling is acted on when the loop ends. ScannerSessionTest checks the main dialog's
 * operations with no worker running, and ScannerTimeTextTest checks the twelve-hour time text.
 */
#include "scanner/worker.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "scanner/scanner_session.h"
#include "tests/scanner/worker_fake_scanner.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using namespace std::chrono_literals;
using test::FakeScanner;
using Lines = std::vector<std::string>;

// Compared whole against ButtonStates(): kConnectOnly sets only the first flag, kDisconnectOnly
// only the second.
constexpr ScanButtons kAllOff{false, false, false, false};
constexpr ScanButtons kDisconnectOnly{false, true, false, false};
constexpr ScanButtons kConnectedManual{false, true, true, true};

class WorkerTest : public testing::Test {
 protected:
  // deliver reports kFailed for failing_barcode_ alone, so a test can make one record
  // undeliverable; connect counts requests and sets connected only when connect_succeeds_ allows
  // it.
  WorkerTest() : table_(FakeScanner::Table()) {
    hooks_.download.run_event = [](ReadMoment) {};
    hooks_.download.deliver = [this](const BarcodeRecord& r) {
      std::lock_guard lock(records_mutex_);
      records_.push_back(r.barcode);
      return failing_barcode_ == r.barcode ? SinkOutcome::kFailed : SinkOutcome::kDelivered;
    };
    hooks_.connect = [this] {
      ++connect_requests_;
      if (connect_succeeds_) state_.connected = 1;
    };
  }
  // The exit request alone does not wake a waiting worker, so a pulse follows; the join is bounded
  // so a stuck worker cannot hang teardown.
  ~WorkerTest() override {
    if (worker_) {
      state_.RequestExit();
      state_.wake.Pulse();
      worker_->Join(5s);
    }
  }

  // Waits until the worker sits in its wait, since an earlier pulse would find nobody and be lost.
  void Start() {
    worker_ = std::make_unique<ScannerWorker>(context_, SclCaller(table_), hooks_, timings_);
    worker_->Start();
    ASSERT_TRUE(state_.wake.AwaitWaiters(1, 2s));
  }
  // Signals a command to the waiting worker and waits until it has run.
  void RunAndWait(int32_t command) {
    ASSERT_TRUE(state_.wake.AwaitWaiters(1, 2s));
    // The count is taken before signalling, so any change afterwards proves this command finished.
    int32_t seen = state_.finished.load();
    ASSERT_TRUE(state_.Signal(command));
    ASSERT_NE(state_.AwaitFinished(seen, 5s), seen);
  }
  Lines Records() {
    std::lock_guard lock(records_mutex_);
    return records_;
  }
  bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Declared first so it is built before the table and the worker and destroyed after them;
  // members are destroyed in reverse order.
  FakeScanner fake_;
  CommLibrary table_;
  test::RecordingContext context_;
  // Binds into context_, which is declared and therefore constructed before it.
  WorkerState& state_ = context_.worker;
  ScannerWorker::Hooks hooks_;
  test::RecordingUiPort& ui_ = context_.ui;
  std::unique_ptr<ScannerWorker> worker_;
  std::mutex records_mutex_;
  Lines records_;
  std::atomic<int> connect_requests_{0};
  bool connect_succeeds_ = true;
  std::string failing_barcode_;  // the sinks cannot take this one
  // Short pauses keep the retry tests quick.
  WorkerTimings timings_{.retry_pause = 20ms, .max_retry_pause = 40ms};
};

// Both packets are delivered in stored order, and the read count matches the two packets.
TEST_F(WorkerTest, PulseToAWaitingWorkerRunsTheCommand) {
  fake_.packets = {FakeScanner::Packet(3, "111"), FakeScanner::Packet(3, "222")};
  Start();
  RunAndWait(kCmdRead);
  EXPECT_EQ(Records(), (Lines{"111", "222"}));
  EXPECT_EQ(state_.last_result.load(), 0);
  EXPECT_EQ(state_.last_read_count.load(), 2);
  EXPECT_EQ(ui_.ButtonStates().back(), kConnectedManual);
  EXPECT_EQ(ui_.Label(UiLabel::kMode), "CTS: Not Set");
  // A manual read clears nothing.
  EXPECT_EQ(fake_.Count("sclClearData"), 0);
}

TEST_F(WorkerTest, PulseToABusyWorkerIsLost) {
  fake_.packets = {FakeScanner::Packet(3, "111")};
  // Holding the read keeps the worker busy inside the download, so the next pulse has no waiter.
  fake_.hold_read = true;
  Start();
  ASSERT_TRUE(state_.Signal(kCmdRead));
  ASSERT_TRUE(fake_.WaitForCall("sclReadData"));
  // The worker is inside the download: the clear command's pulse finds nobody waiting.
  EXPECT_FALSE(state_.Signal(kCmdClear));
  fake_.Release();
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  // Gives a lost clear time to show up in the counts if it ran anyway.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Records(), Lines{"111"});
  EXPECT_EQ(fake_.Count("sclClearData"), 0);
  // Only the read's cycle finished.
  EXPECT_EQ(state_.finished.load(), 1);
}

TEST_F(WorkerTest, ClearReportsSuccessOrTheStatusMessage) {
  Start();
  RunAndWait(kCmdClear);
  // The second clear fails with -1, reported as its status message.
  fake_.clear_result = -1;
  RunAndWait(kCmdClear);
  EXPECT_EQ(ui_.AllLines(), (Lines{"Data Cleared Successfully.", "Communications Error!"}));
  EXPECT_EQ(state_.last_result.load(), -1);
  EXPECT_EQ(ui_.ButtonStates().back(), kConnectedManual);
}

TEST_F(WorkerTest, AutoModeDownloadsClearsAndPollsOn) {
  // The dialog is open and connected is set only after Start, so auto mode runs with a connected
  // scanner.
  state_.dialog_open = 1;
  Start();
  state_.connected = 1;
  fake_.packets = {FakeScanner::Packet(3, "A1"), FakeScanner::Packet(3, "A2")};
  fake_.PushCts({0, 0, 1});  // the check after wake-up, an idle pass, then data
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitForCall("sclClearData"));
  // Polling goes on after the read.
  int polls = fake_.Count("sclGetCTS");
  // One more poll after the read's clear shows polling went on.
  ASSERT_TRUE(fake_.WaitForCall("sclGetCTS", polls + 1));
  EXPECT_EQ(state_.polling.load(), 1);
  state_.RequestStop();
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  EXPECT_EQ(state_.polling.load(), 0);
  EXPECT_EQ(Records(), (Lines{"A1", "A2"}));
  Lines all = ui_.AllLines();
  EXPECT_EQ(all.front(), "Entering Auto Mode ...");
  EXPECT_TRUE(Has(all, "Sending <Clear Data> Command To Scanner."));
  EXPECT_EQ(all.back(), "Automatic Polling Stoped.");
  EXPECT_EQ(all[all.size() - 2], "Data reading completed successfully.");
  EXPECT_EQ(ui_.ButtonStates().front(), kDisconnectOnly);
  // The idle check after wake-up found no data and powered the scanner down.
  auto calls = fake_.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ((Lines{calls[0], calls[1], calls[2]}),
            (Lines{"sclWakeUp", "sclGetCTS", "sclPowerDown"}));
}

TEST_F(WorkerTest, AutoClearScannerForgetsTheReadOnlyAfterDelivery) {
  fake_.packets = {FakeScanner::Packet(3, "A1")};
  // Parameter 15 set to 1 is what makes the worker report auto-clear enabled; it then clears
  // without announcing the clear command.
  fake_.params[15] = 1;
  fake_.PushCts({1, 1});
  Start();
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitFor([&] {
    for (auto& l : ui_.AllLines()) {
      if (l == "Scanner Auto-Clear option Enabled.") return true;
    }
    return false;
  }));
  state_.RequestStop();
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  // The scanner forgets what the read carried when told so after the delivery.
  EXPECT_EQ(fake_.Count("sclClearData"), 1);
  EXPECT_FALSE(Has(ui_.AllLines(), "Sending <Clear Data> Command To Scanner."));
}

TEST_F(WorkerTest, ReadNotFullyDeliveredIsKeptInAutoAndManualMode) {
  fake_.packets = {FakeScanner::Packet(3, "A1"), FakeScanner::Packet(3, "A2")};
  fake_.params[15] = 1;
  failing_barcode_ = "A2";
  // An idle answer, then two data answers, so two reads happen in auto mode.
  fake_.PushCts({0, 1, 1});
  Start();
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitForCall("sclReadData", 2));
  state_.RequestStop();
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  EXPECT_EQ(fake_.Count("sclClearData"), 0);
  EXPECT_EQ(state_.last_result.load(), kResultIncomplete);
  EXPECT_FALSE(Has(ui_.AllLines(), "Data reading completed successfully."));
  // A manual read with auto-clear on forgets nothing either.
  state_.auto_mode = 0;
  RunAndWait(kCmdRead);
  EXPECT_EQ(fake_.Count("sclClearData"), 0);
  EXPECT_EQ(state_.last_result.load(), kResultIncomplete);
  failing_barcode_.clear();
  // Once every record is delivered, the read is cleared and the result is 0.
  RunAndWait(kCmdRead);
  EXPECT_EQ(fake_.Count("sclClearData"), 1);
  EXPECT_EQ(state_.last_result.load(), 0);
}

TEST_F(WorkerTest, FailedClearIsRetriedAloneBeforeAnyNewDownload) {
  fake_.packets = {FakeScanner::Packet(3, "A1")};
  // Two refusals, then success: three clears but only one read, because a failed clear is retried
  // before any new download.
  fake_.clear_failures = {SCL_INVALID_COMMAND_NUMBER, SCL_INVALID_COMMAND_NUMBER};
  fake_.PushCts({0, 1});
  Start();
  state_.auto_mode = 1;
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitForCall("sclClearData", 3));
  ASSERT_TRUE(fake_.WaitFor([&] { return Has(ui_.AllLines(), "Data reading completed successfully."); }));
  state_.RequestStop();
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  EXPECT_EQ(fake_.Count("sclReadData"), 1);
  EXPECT_EQ(Records(), Lines{"A1"});
  Lines all = ui_.AllLines();
  EXPECT_EQ(std::count(all.begin(), all.end(), "Invalid Command Number!"), 2);
  // The download says it read everything; success of the whole pass is said only after
  // the clear that worked.
  EXPECT_EQ(std::count(all.begin(), all.end(), "Data reading completed successfully."), 2);
  // Searching from the end gives a smaller distance for later lines, so the last success must
  // follow the last refusal.
  auto done = std::find(all.rbegin(), all.rend(), "Data reading completed successfully.");
  auto refused = std::find(all.rbegin(), all.rend(), "Invalid Command Number!");
  EXPECT_LT(done - all.rbegin(), refused - all.rbegin());
}

TEST_F(WorkerTest, LostLinkIsSaidAndOpenedAgainUntilTheScannerAnswers) {
  fake_.packets = {FakeScanner::Packet(3, "A1")};
  // After wake-up; a hang-up; the first reopened link meets silence, the second an answer;
  // then data.
  fake_.PushCts({0, -1, -1, 0, 1});
  state_.dialog_open = 1;
  state_.auto_mode = 1;
  Start();
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitFor([&] { return Records() == Lines{"A1"}; }));
  state_.RequestStop();
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  Lines all = ui_.AllLines();
  // The hang-up is reported with -1's status message; the restore line follows once a reopened
  // link answers.
  EXPECT_TRUE(Has(all, "Connection to the scanner lost: Communications Error!"));
  EXPECT_TRUE(Has(all, "Connection to the scanner restored."));
  EXPECT_GE(fake_.Count("sclInit"), 2);  // the restore's second init met the silent scanner
  // Only the read that succeeded is cleared, and only once.
  EXPECT_EQ(fake_.Count("sclClearData"), 1);
}

TEST_F(WorkerTest, ReadOrClearStoredDuringPollingIsDropped) {
  for (int32_t command : {kCmdRead, kCmdClear}) {
    // Counts cover this iteration only; the worker started in the first pass is reused.
    fake_.calls.clear();
    if (!worker_) Start();
    state_.connected = 1;
    // The previous iteration's RequestStop left the stop flag set.
    state_.stop_request = 0;
    ASSERT_TRUE(state_.Signal(kCmdAutoMode));
    ASSERT_TRUE(fake_.WaitForCall("sclGetCTS", 2));
    // Stored without a pulse, as a producer does while the worker polls.
    state_.command = command;  // a read or clear whose pulse the polling worker missed
    state_.RequestStop();
    ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
    EXPECT_EQ(fake_.Count("sclClearData"), 0);
    EXPECT_EQ(fake_.Count("sclReadData"), 0);
    EXPECT_EQ(ui_.AllLines().back(),
              "Command " + std::to_string(command) + " given while polling was not run.");
  }
}

TEST_F(WorkerTest, FailedReadInAutoModeKeepsTheData) {
  fake_.packets = {FakeScanner::Packet(3, "A1")};
  // Every read fails, so nothing may be cleared and no success line may appear.
  fake_.read_failures = {-1, -1, -1};
  fake_.PushCts({0, 1});
  Start();
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitForCall("sclReadData", 3));
  int polls = fake_.Count("sclGetCTS");
  ASSERT_TRUE(fake_.WaitForCall("sclGetCTS", polls + 1));
  state_.RequestStop();
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  EXPECT_EQ(fake_.Count("sclClearData"), 0);
  Lines all = ui_.AllLines();
  EXPECT_TRUE(Has(all, "ReadData Failed. Scanner Error Code -1"));
  EXPECT_FALSE(Has(all, "Data reading completed successfully."));
}

TEST_F(WorkerTest, AutoModeConnectsThroughTheDialogAndStopsWhenThatFails) {
  state_.dialog_open = 1;
  // The dialog's connect runs but leaves the scanner disconnected.
  connect_succeeds_ = false;
  Start();
  RunAndWait(kCmdAutoMode);
  EXPECT_EQ(connect_requests_.load(), 1);
  EXPECT_EQ(state_.last_result.load(), kResultNotConnected);
  EXPECT_EQ(fake_.Count("sclGetCTS"), 0);
  EXPECT_EQ(ui_.AllLines(), Lines{"Entering Auto Mode ..."});
  // With the dialog closed no connect is asked for.
  state_.dialog_open = 0;
  RunAndWait(kCmdAutoMode);
  EXPECT_EQ(connect_requests_.load(), 1);
}

TEST_F(WorkerTest, CommandStoredDuringPollingRunsWhenTheLoopEnds) {
  Start();
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitForCall("sclGetCTS", 2));
  // The search tool stops polling and stores its command; its pulse is lost.
  state_.RequestStop();
  // The stored search runs right after polling stops, so its line follows the stop line.
  state_.Signal(kCmdSearch);
  ASSERT_TRUE(fake_.WaitFor(
      [&] { return Has(ui_.AllLines(), "Scanner search is not available in this build."); }));
  Lines all = ui_.AllLines();
  EXPECT_EQ(all.back(), "Scanner search is not available in this build.");
  EXPECT_EQ(all[all.size() - 2], "Automatic Polling Stoped.");
}

TEST_F(WorkerTest, ManualModeDuringPollingDoesNotRestartAnything) {
  Start();
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitForCall("sclGetCTS", 2));
  state_.RequestStop();
  // A stored kCmdAutoModeLeft only ends the loop; finished staying at 1 shows no new cycle
  // started.
  state_.command = kCmdAutoModeLeft;
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  EXPECT_EQ(state_.finished.load(), 1);
}

TEST_F(WorkerTest, ExitDuringPollingPowersDownAndClosesThePort) {
  Start();
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitForCall("sclGetCTS", 2));
  auto start = std::chrono::steady_clock::now();
  state_.RequestExit();
  ASSERT_TRUE(worker_->Join(2s));
  // The polling loop must notice the exit well within one of its own waits.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 350ms);
  auto calls = fake_.Calls();
  ASSERT_GE(calls.size(), 2u);
  // Power-down comes before the port is closed, and both are the last calls.
  EXPECT_EQ((Lines{calls[calls.size() - 2], calls.back()}), (Lines{"sclPowerDown", "sclRestore"}));
}

TEST_F(WorkerTest, ExitWhileWaitingPowersDownAndClosesThePort) {
  Start();
  // Set directly, with no wake-up beforehand, so those two calls are all the fake sees.
  state_.exit_request = 1;
  state_.wake.Pulse();
  ASSERT_TRUE(worker_->Join(2s));
  EXPECT_EQ(fake_.Calls(), (Lines{"sclPowerDown", "sclRestore"}));
}

TEST_F(WorkerTest, SetDefaultsAndGetTimeReportInBoxes) {
  int editor_calls = 0;
  hooks_.editor_items_enabled = [&](bool) { ++editor_calls; };
  hooks_.editor_reload = [&] { ++editor_calls; };
  Start();
  RunAndWait(kCmdSetDefaults);
  fake_.defaults_result = -1;
  RunAndWait(kCmdSetDefaults);
  // The fake's clock bytes give the third box's time text.
  RunAndWait(kCmdGetTime);
  fake_.time_result = -4;
  RunAndWait(kCmdGetTime);
  auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, "Operation Completed Successfully!-Default Settings Loaded.");
  EXPECT_EQ(boxes[0].caption, "OK!");
  EXPECT_EQ(boxes[1].text, "Communications Error!");
  EXPECT_EQ(boxes[1].caption, "ERROR!");
  EXPECT_EQ(boxes[2].text, "Scanner Time: 12:05:09 AM 2/3/05");
  EXPECT_EQ(boxes[2].caption, "Report");
  EXPECT_EQ(boxes[3].text, "Invalid Command Number!");
  EXPECT_EQ(editor_calls, 5);                 // disable+reload+enable, then disable+enable
  // Power-down follows only the successful time request, not the defaults or the failed time
  // request.
  EXPECT_EQ(fake_.Count("sclPowerDown"), 1);  // after the successful get time only
}

TEST_F(WorkerTest, StartupTriplePulseStartsAutoModeForALateWorker) {
  ScannerSession session(context_, SclCaller(table_));
  int waits = 0;
  // The first pulse goes out before the worker thread exists; the worker reaches its wait
  // during the first timer interval.
  session.sleep = [&](std::chrono::milliseconds) {
    if (waits++ == 0) {
      Start();
      state_.connected = 1;
    } else {
      ASSERT_TRUE(fake_.WaitForCall("sclGetCTS", 2));
    }
  };
  session.PulseAutoModeAtStartup();
  // Three pulses with two sleeps between them.
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(state_.polling.load(), 1);
  // Only the second pulse started a cycle; the third found the worker polling.
  Lines all = ui_.AllLines();
  EXPECT_EQ(std::count(all.begin(), all.end(), "Entering Auto Mode ..."), 1);
}

TEST_F(WorkerTest, ManualReadModeLeavesAutoModeWithoutAPulse) {
  SettingsStore& settings = context_.settings;
  test::TempDir dir;
  settings.SetPath((dir / "vnt.ini").string(), dir.str() + "/");
  ScannerSession session(context_, SclCaller(table_));
  session.sleep = [](std::chrono::milliseconds) {};
  Start();
  state_.connected = 1;
  ASSERT_TRUE(state_.Signal(kCmdAutoMode));
  ASSERT_TRUE(fake_.WaitForCall("sclGetCTS", 2));
  // Stores kCmdAutoModeLeft without a pulse and writes AUTOMODE=0 to the file.
  session.ManualReadMode();
  EXPECT_EQ(state_.command.load(), kCmdAutoModeLeft);
  ASSERT_TRUE(state_.wake.AwaitWaiters(1, 3s));
  EXPECT_EQ(state_.polling.load(), 0);
  EXPECT_TRUE(Has(ui_.AllLines(), "Entering Manual Read Mode."));
  EXPECT_TRUE(Has(ui_.AllLines(), "Automatic Polling Stoped."));
  EXPECT_NE(test::ReadFile(dir / "vnt.ini").find("AUTOMODE=0"), std::string::npos);
}

// The main dialog's operations on their own: no worker runs, so the test sees what each
// producer leaves behind (lines, buttons, labels, flags, AUTOMODE, the command).
struct SessionCase {
  const char* name;
  int32_t connected;
  int32_t auto_mode;
  int32_t command;
  int32_t polling;
  int32_t init_result;
  int32_t restore_result;
  // A plain function pointer, so the test can tell DoConnect rows by comparison.
  void (*act)(ScannerSession&);
  Lines lines;
  std::vector<ScanButtons> buttons;
  std::array<const char*, 3> labels;  // port, mode, connection; "" when untouched
  int32_t connected_after;
  int32_t command_after;
  int automode_after;      // 7 when AUTOMODE was not written
  std::vector<int> waits;  // ms the operation waited, in order
};

constexpr ScanButtons kConnectOnly{true, false, false, false};
const std::array<const char*, 3> kNoLabels = {"", "", ""};

class ScannerSessionTest : public testing::TestWithParam<SessionCase> {};

// Free functions give each case a comparable pointer to one session operation.
void DoConnect(ScannerSession& s) {
  s.Connect();
}
void DoStoredConnect(ScannerSession& s) {
  s.ConnectWithStoredSettings();
}
void DoDisconnect(ScannerSession& s) {
  s.Disconnect();
}
void DoAuto(ScannerSession& s) {
  s.AutoReadMode();
}
void DoManual(ScannerSession& s) {
  s.ManualReadMode();
}
void DoRead(ScannerSession& s) {
  s.ReadData();
}
void DoClear(ScannerSession& s) {
  s.ClearData();
}

TEST_P(ScannerSessionTest, SetsLinesButtonsLabelsFlagsAndAutomode) {
  const SessionCase& c = GetParam();
  FakeScanner fake;
  CommLibrary table = FakeScanner::Table();
  fake.init_result = c.init_result;
  fake.restore_result = c.restore_result;
  test::RecordingContext context;
  test::RecordingUiPort& ui = context.ui;
  test::TempDir dir;
  // AUTOMODE is seeded with 7, so reading 7 back means the operation never wrote it; " com3 " is
  // trimmed and shown as COM3.
  test::WriteFile(dir / "vnt.ini", "[VANTREL]\nCOM= com3 \nCOMBaudRate=115200\nAUTOMODE=7\n");
  SettingsStore& settings = context.settings;
  settings.SetPath((dir / "vnt.ini").string(), dir.str() + "/");
  WorkerState& state = context.worker;
  state.connected = c.connected;
  state.auto_mode = c.auto_mode;
  state.command = c.command;
  state.polling = c.polling;
  ScannerSession session(context, SclCaller(table));
  std::vector<int> waits;
  // Waits are recorded, not slept, so a row lists what a disconnect would wait, such as 1000 and
  // then 2000 while polling.
  session.sleep = [&](std::chrono::milliseconds ms) {
    waits.push_back(static_cast<int>(ms.count()));
  };
  // Reads the port and baud rate from the file before the operation runs.
  session.LoadSelection();

  c.act(session);

  EXPECT_EQ(ui.Lines(), c.lines);
  EXPECT_EQ(ui.ButtonStates(), c.buttons);
  EXPECT_EQ(ui.Label(UiLabel::kPort), c.labels[0]);
  EXPECT_EQ(ui.Label(UiLabel::kMode), c.labels[1]);
  EXPECT_EQ(ui.Label(UiLabel::kConnection), c.labels[2]);
  EXPECT_EQ(state.connected.load(), c.connected_after);
  EXPECT_EQ(state.command.load(), c.command_after);
  EXPECT_EQ(settings.Read(keys::kAutoMode), c.automode_after);
  EXPECT_EQ(waits, c.waits);
  // COM3 is port 2 in the library's zero-based numbering, and the baud rate comes from the file.
  if (c.act == DoConnect) {
    EXPECT_EQ(fake.init_args, (std::vector<int32_t>{2, 115200}));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Operations, ScannerSessionTest,
    testing::Values(
        //          name, connected, auto, command, polling, init, restore, act,
        //          lines, buttons, labels, connected after, command after, AUTOMODE, waits
        SessionCase{"ConnectSucceeds", 0, 0, kCmdIdle, 0, 0, 0, DoConnect,
                    {"Connecting to COM3 ....", "Connected."}, {kConnectedManual},
                    {"COM3", "CTS: Not Set", "Connected."}, 1, kCmdIdle, 0, {}},
        SessionCase{"ConnectInAutoModeKeepsAutomode", 0, 1, kCmdIdle, 0, 0, 0, DoConnect,
                    {"Connecting to COM3 ....", "Connected."}, {kConnectedManual},
                    {"COM3", "CTS: Not Set", "Connected."}, 1, kCmdIdle, 1, {}},
        SessionCase{"ConnectFailsNamingThePort", 0, 0, kCmdIdle, 0, 2, 0, DoConnect,
                    {"Connecting to COM3 ...", "COM Port Not Fuund!"}, {kConnectOnly},
                    kNoLabels, 0, kCmdIdle, 7, {}},
        SessionCase{"StoredSettingsConnectShowsNothing", 0, 1, kCmdIdle, 0, 0, 0, DoStoredConnect,
                    {}, {}, kNoLabels, 1, kCmdIdle, 7, {}},
        SessionCase{"FailedStoredSettingsConnectLeavesAutoMode", 1, 1, kCmdIdle, 0, 2, 0,
                    DoStoredConnect, {}, {}, kNoLabels, 0, kCmdIdle, 0, {}},
        SessionCase{"DisconnectSucceeds", 1, 0, kCmdAutoMode, 0, 0, 0, DoDisconnect,
                    {"Disconnected."}, {kAllOff, kConnectOnly},
                    {"", "Manual Mode", "Disconnected."}, 0, kCmdAutoMode, 0, {1000}},
        SessionCase{"DisconnectWhilePollingWaitsLonger", 1, 1, kCmdAutoMode, 1, 0, 0, DoDisconnect,
                    {"Disconnected."}, {kAllOff, kConnectOnly},
                    {"", "Auto Mode", "Disconnected."}, 0, kCmdAutoMode, 0, {1000, 2000}},
        SessionCase{"DisconnectFails", 1, 0, kCmdIdle, 0, 0, -1, DoDisconnect,
                    {"Communications Error!"}, {kAllOff, kConnectedManual},
                    kNoLabels, 1, kCmdIdle, 0, {1000}},
        SessionCase{"AutoReadModeConnected", 1, 0, kCmdIdle, 0, 0, 0, DoAuto,
                    {}, {kAllOff, kDisconnectOnly}, kNoLabels, 1, kCmdAutoMode, 1, {}},
        SessionCase{"AutoReadModeDisconnected", 0, 0, kCmdIdle, 0, 0, 0, DoAuto,
                    {}, {kAllOff}, kNoLabels, 0, kCmdAutoMode, 1, {}},
        SessionCase{"ManualReadModeLeavesAutoMode", 1, 1, kCmdAutoMode, 1, 0, 0, DoManual,
                    {"Entering Manual Read Mode."}, {kConnectedManual},
                    kNoLabels, 1, kCmdAutoModeLeft, 0, {2000}},
        SessionCase{"ManualReadModeDisconnected", 0, 1, kCmdRead, 0, 0, 0, DoManual,
                    {}, {kConnectOnly}, kNoLabels, 0, kCmdRead, 0, {2000}},
        SessionCase{"ReadData", 1, 0, kCmdIdle, 0, 0, 0, DoRead,
                    {"Requesting Data ..."}, {kAllOff}, kNoLabels, 1, kCmdRead, 0, {}},
        SessionCase{"ClearData", 1, 1, kCmdIdle, 0, 0, 0, DoClear,
                    {"Sending Clear Command..."}, {kAllOff}, kNoLabels, 1, kCmdClear, 0, {}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

struct TimeCase {
  const char* name;
  // Seconds, minutes, hours, day, month, year; hour 0 shows as 12 AM and hour 12 as 12 PM, and the
  // year keeps two digits, so 0 gives "00".
  unsigned char clock[6];
  const char* text;
};

class ScannerTimeTextTest : public testing::TestWithParam<TimeCase> {};

TEST_P(ScannerTimeTextTest, TwelveHourClock) {
  EXPECT_EQ(ScannerTimeText(GetParam().clock), GetParam().text);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Times, ScannerTimeTextTest,
    testing::Values(
        TimeCase{"AfterMidnight", {9, 5, 0, 3, 2, 5}, "Scanner Time: 12:05:09 AM 2/3/05"},
        TimeCase{"Noon", {0, 0, 12, 31, 12, 99}, "Scanner Time: 12:00:00 PM 12/31/99"},
        TimeCase{"LastSecond", {59, 59, 23, 1, 1, 0}, "Scanner Time: 11:59:59 PM 1/1/00"},
        TimeCase{"Morning", {7, 30, 11, 15, 6, 24}, "Scanner Time: 11:30:07 AM 6/15/24"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vnt
