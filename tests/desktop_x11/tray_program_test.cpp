// The tray program on a real X server with a window manager and a tray host (trayer):
// the tray icon and its menu, the tray host restarting, a global hot key, and the single
// instance. Run under scripts/test-services, which provides DISPLAY.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/x11/global_hot_keys.h"
#include "platform/x11/x_display_service.h"
#include "tests/support/child_process.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/x11/xterm_capture.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::string AllText(const fs::path& dir) {
  std::string all;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

class TrayProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under scripts/test-services)";
    if (Output("command -v trayer").empty()) GTEST_SKIP() << "trayer is not installed";
    test::WriteFile(dir_ / "barcodes.txt", "3 - 4006381333931\n3 - 9780201379624\n");
    sim_ = std::make_unique<test::ScannerSimProcess>(
        test::ScannerSimConfig{.fixture = (dir_ / "barcodes.txt").string()});
    ASSERT_TRUE(sim_->running()) << sim_->error();
    sim_->ExposeAsPort(0);
    Settings("");
    StartTrayHost();
  }
  void Settings(const std::string& extra) {
    test::WriteFile(dir_ / "vnt.ini",
                    "[VANTREL]\nCOM=COM1\nCOMBaudRate=115200\nMINIMIZE=1\nMULTI_FILE_MODE=1\n"
                    "READHOTKEY=1|1|0|0|82\nERASEHOTKEY=1|1|0|0|69\nLOG_DIR=" +
                        (dir_ / "log").string() + "\n" + extra);
  }
  void TearDown() override {
    for (auto& copy : copies_) copy->Stop(SIGTERM, 5s);
    tray_host_.Stop(SIGTERM, 2s);
  }

  void StartTrayHost() {
    ASSERT_TRUE(
        tray_host_.Start({"trayer", "--widthtype", "request"},
                         {.out = test::ChildStream::Null(), .err = test::ChildStream::Null()}))
        << tray_host_.error();
    ASSERT_TRUE(WaitFor([] { return !Output("xdotool search --name '^panel$'").empty(); }));
  }

  test::ChildProcess& StartCopy() {
    copies_.push_back(std::make_unique<test::ChildProcess>());
    const std::string n = std::to_string(copies_.size());
    EXPECT_TRUE(copies_.back()->Start(
        {std::string(VANTREL_PROGRAM_DIR) + "/vantrel", "--settings", (dir_ / "vnt.ini").string()},
        {.out = test::ChildStream::File((dir_ / ("out" + n + ".txt")).string()),
         .err = test::ChildStream::File((dir_ / ("err" + n + ".txt")).string())}))
        << copies_.back()->error();
    return *copies_.back();
  }

  // A copy started with MINIMIZE=1, past its splash (which carries the program's title too)
  // and with its worker running.
  test::ChildProcess& StartMinimized() {
    test::ChildProcess& copy = StartCopy();
    EXPECT_TRUE(WaitFor([] { return !EmbeddedIcon().empty(); }));
    // The icon comes before the splash; the splash library is unloaded once it has closed.
    const std::string maps = "/proc/" + std::to_string(copy.pid()) + "/maps";
    EXPECT_TRUE(WaitFor([&] {
      const std::string text = test::ReadFile(maps);
      return !text.empty() && text.find("libsplash.so") == std::string::npos;
    }));
    EXPECT_TRUE(WaitFor([] { return !DialogVisible(); }));
    std::this_thread::sleep_for(500ms);
    return copy;
  }

  // The tray icon's window inside the tray host, or "" when it is not embedded.
  static std::string EmbeddedIcon() {
    const std::string panels = Output("xdotool search --name '^panel$'");
    std::istringstream ids(panels);
    std::string id;
    while (ids >> id) {
      std::istringstream tree(Output("xwininfo -tree -id " + id));
      std::string line;
      while (std::getline(tree, line)) {
        if (line.find("(\"vantrel\" \"vantrel\")") == std::string::npos) continue;
        std::istringstream words(line);
        std::string window;
        words >> window;
        return window;
      }
    }
    return {};
  }

  // A visible window with the program's title, larger than a tray icon (xdotool matches
  // names without regard to case, and the icon's window is named after the program too).
  static bool DialogVisible() {
    std::istringstream ids(Output("xdotool search --onlyvisible --name '^VANTREL$'"));
    std::string id;
    while (ids >> id) {
      const std::string info = Output("xwininfo -id " + id);
      const size_t at = info.find("Width: ");
      if (at != std::string::npos && std::atoi(info.c_str() + at + 7) > 100) return true;
    }
    return false;
  }

  test::TempDir dir_;
  std::unique_ptr<test::ScannerSimProcess> sim_;
  test::ChildProcess tray_host_;
  std::vector<std::unique_ptr<test::ChildProcess>> copies_;
};

TEST_F(TrayProgramTest, IconEmbedsComesBackAfterTheTrayHostRestartsAndItsMenuExits) {
  test::ChildProcess& copy = StartMinimized();
  ASSERT_FALSE(EmbeddedIcon().empty());

  tray_host_.Stop(SIGTERM, 2s);
  StartTrayHost();
  ASSERT_TRUE(WaitFor([] { return !EmbeddedIcon().empty(); })) << "the icon did not come back";

  // A click on the icon opens the tray menu; its Exit entry ends the program in order.
  // Under load the menu may open after the key was typed: then the menu is closed and the
  // click given again.
  const std::string icon = EmbeddedIcon();
  std::optional<test::ExitStatus> status;
  for (int attempt = 0; attempt < 3 && !status; ++attempt) {
    std::system(("xdotool mousemove --window " + icon + " 8 8 click 1").c_str());
    std::this_thread::sleep_for(1s);
    std::system("xdotool key x");
    status = copy.Wait(attempt < 2 ? 4s : 10s);
    if (!status) std::system("xdotool key Escape");
  }
  ASSERT_TRUE(status) << "the tray menu's Exit did not end the program";
  EXPECT_EQ(status->ShellCode(), 0);
}

TEST_F(TrayProgramTest, HotKeyReadsWithTheDialogClosed) {
  StartMinimized();
  std::system("xdotool key ctrl+alt+r");
  // Not connected yet: the key connects with the stored settings first, then reads.
  EXPECT_TRUE(WaitFor([this] {
    return AllText(dir_ / "log").find("9780201379624") != std::string::npos;
  })) << test::ReadFile(dir_ / "err1.txt");
}

TEST_F(TrayProgramTest, HotKeyReadTypesIntoTheActiveWindowAndWritesTheLogFile) {
  Settings("MULTI_KEYB_MODE=1\n");
  test::XtermCapture xterm("vantrel-typing-target");
  ASSERT_TRUE(xterm.Ready());
  StartMinimized();
  ASSERT_TRUE(xterm.Activate());
  std::system("xdotool key ctrl+alt+r");
  std::string typed;
  WaitFor(
      [&] {
        typed += xterm.TakeNew(1, 500ms);
        return typed.find("9780201379624") != std::string::npos;
      },
      30s);
  EXPECT_NE(typed.find("4006381333931"), std::string::npos) << typed;
  EXPECT_NE(typed.find("9780201379624"), std::string::npos) << typed;
  EXPECT_TRUE(
      WaitFor([this] { return AllText(dir_ / "log").find("4006381333931") != std::string::npos; }));
}

TEST_F(TrayProgramTest, AutoModeAtStartUpPollsOrFallsBackToManual) {
  // With the scanner on the stored port the program connects and polls: the barcodes
  // arrive without a key pressed.
  Settings("AUTOMODE=1\n");
  test::ChildProcess& polling = StartMinimized();
  EXPECT_TRUE(
      WaitFor([this] { return AllText(dir_ / "log").find("9780201379624") != std::string::npos; }));
  ASSERT_TRUE(polling.Stop(SIGTERM, 10s));

  // Without a scanner on the stored port the start-up ends in manual mode, AUTOMODE=0.
  sim_->Stop();
  Settings("AUTOMODE=1\n");
  test::ChildProcess& manual = StartMinimized();
  // The failed connect is written as the start-up goes on, which a slow build may not have
  // reached yet.
  EXPECT_TRUE(WaitFor([this] {
    return test::ReadFile(dir_ / "vnt.ini").find("AUTOMODE=0") != std::string::npos;
  })) << test::ReadFile(dir_ / "vnt.ini");
  auto status = manual.Stop(SIGTERM, 10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->ShellCode(), 0);
}

TEST_F(TrayProgramTest, EraseKeyClearsInManualModeAndDoesNothingInAutoMode) {
  struct Case {
    const char* settings;
    bool clears;
  };
  for (const Case& c : {Case{"AUTOMODE=1\n", false}, Case{"AUTOMODE=0\n", true}}) {
    SCOPED_TRACE(c.settings);
    Settings(c.settings);
    const long before = sim_->StateValue("clears");
    test::ChildProcess& copy = StartMinimized();
    std::this_thread::sleep_for(2500ms);  // auto mode's start-up pulses
    std::system("xdotool key ctrl+alt+e");
    if (c.clears) {
      EXPECT_TRUE(WaitFor([&] { return sim_->StateValue("clears") > before; }));
    } else {
      std::this_thread::sleep_for(3s);
      EXPECT_EQ(sim_->StateValue("clears"), before);
    }
    auto status = copy.Stop(SIGTERM, 10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->ShellCode(), 0);
  }
}

// The answers of the hot-key boxes, pressed as they appear (each is a small window with the
// given title); returns how many were answered.
int AnswerBoxes(const std::vector<std::string>& titles) {
  int answered = 0;
  for (const std::string& title : titles) {
    std::string id;
    const bool shown = WaitFor(
        [&] {
          std::istringstream ids(Output("xdotool search --onlyvisible --name '^" + title + "$'"));
          std::string each;
          while (ids >> each) {
            const std::string info = Output("xwininfo -id " + each);
            const size_t at = info.find("Width: ");
            if (at != std::string::npos && std::atoi(info.c_str() + at + 7) > 100) id = each;
          }
          return !id.empty();
        },
        10s);
    if (!shown) break;
    std::system(("xdotool windowactivate --sync " + id + " key Return").c_str());
    ++answered;
    std::this_thread::sleep_for(300ms);
  }
  return answered;
}

TEST_F(TrayProgramTest, KeyHeldByAnotherClientFailsWithBothBoxes) {
  XDisplayService display;
  GlobalHotKeys other(display);
  ASSERT_EQ(other.Register(1, HotKey{.ctrl = true, .alt = true, .vk = 'R'}), HotKeyStatus::kOk);
  test::ChildProcess& copy = StartCopy();
  // "Setup Hotkeys failed! [RegisterHotKey]" under the program's caption, then the reason.
  EXPECT_EQ(AnswerBoxes({"VANTREL", "GetLastError"}), 2);
  // The program runs on without that key.
  EXPECT_TRUE(WaitFor([] { return !EmbeddedIcon().empty(); }));
  EXPECT_TRUE(copy.running());
}

TEST_F(TrayProgramTest, MissingInspectorLibraryEndsTheStartUpWithTheErrorReport) {
  // A program directory with the communication libraries but without libinspector.so.
  const fs::path program = dir_ / "program";
  fs::create_directories(program);
  for (const auto& entry : fs::directory_iterator(VANTREL_PROGRAM_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == "vantrel" || (name.starts_with("libscl") && name.ends_with(".so"))) {
      fs::copy_file(entry.path(), program / name);
    }
  }
  test::ChildProcess copy;
  ASSERT_TRUE(
      copy.Start({(program / "vantrel").string(), "--settings", (dir_ / "vnt.ini").string()},
                 {.out = test::ChildStream::Null(), .err = test::ChildStream::Null()}));
  EXPECT_EQ(AnswerBoxes({"Error Report"}), 1);
  auto status = copy.Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->ShellCode(), 3);
  EXPECT_TRUE(EmbeddedIcon().empty());
}

TEST_F(TrayProgramTest, SecondCopyOpensTheFirstsDialogAndAKilledCopyDoesNotBlock) {
  test::ChildProcess& first = StartMinimized();
  ASSERT_FALSE(DialogVisible());
  test::ChildProcess& second = StartCopy();
  auto status = second.Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->ShellCode(), 0);
  EXPECT_TRUE(WaitFor(DialogVisible)) << "the first copy did not open its dialog";

  // A copy killed outright leaves its socket behind; the next copy starts all the same.
  first.Signal(SIGKILL);
  first.Wait(5s);
  ASSERT_TRUE(WaitFor([] { return EmbeddedIcon().empty(); }));
  test::ChildProcess& third = StartCopy();
  EXPECT_TRUE(WaitFor([] { return !EmbeddedIcon().empty(); })) << test::ReadFile(dir_ / "err3.txt");
  EXPECT_TRUE(third.running());
}

}  // namespace
}  // namespace vnt
