#include "events/read_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/settings_store.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using namespace std::chrono_literals;

class ReadEventTest : public testing::Test {
 protected:
  // Points the store at the test's own vnt.ini, with the folder given with a trailing slash.
  void SetUp() override { settings_.SetPath((dir_ / "vnt.ini").string(), dir_.str() + "/"); }
  void Ini(const std::string& body) { test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\n" + body); }

  test::TempDir dir_;
  test::RecordingContext context_;
  // Both names refer into context_, which events_ also holds; events_ is declared last so it is
  // built after context_.
  SettingsStore& settings_ = context_.settings;
  test::RecordingUiPort& ui_ = context_.ui;
  ReadEvents events_{context_};
};

TEST_F(ReadEventTest, MissingKeysGiveNoActionsAndDefaultTexts) {
  events_.Load(settings_);
  EXPECT_EQ(events_.Current(ReadMoment::kPre), ReadEvent{});
  EXPECT_EQ(events_.Current(ReadMoment::kPost), ReadEvent{});
  EXPECT_EQ(ReadEvent{}.script_file, "NONE");
  EXPECT_EQ(ReadEvent{}.script_function, "Startvb");
}

// Only the keys of the chosen type are read: the command event ignores PREVBSFILE and
// PREACTIVATEWIN, and the script event ignores PSTOPSYSCOMMAND. PREOPSYSFOLDER fills wait_flag and
// PREOPSYSPARMS fills visible_flag.
TEST_F(ReadEventTest, LoadsOnlyTheTextsOfTheConfiguredType) {
  Ini("PREEVENT=2\nPREOPSYSCOMMAND=touch x\nPREOPSYSFOLDER=1\nPREOPSYSPARMS=0\n"
      "PREVBSFILE=/s.vbs\nPREACTIVATEWIN=Pad\n"
      "PSTEVENT=1\nPSTVBSFUNC=Go\nPSTOPSYSCOMMAND=ls\n");
  events_.Load(settings_);
  ReadEvent pre = events_.Current(ReadMoment::kPre);
  EXPECT_EQ(pre.type, kEventCommand);
  EXPECT_EQ(pre.command, "touch x");
  EXPECT_EQ(pre.wait_flag, "1");
  EXPECT_EQ(pre.visible_flag, "0");
  EXPECT_EQ(pre.script_file, "NONE");
  EXPECT_EQ(pre.window_title, "");
  ReadEvent post = events_.Current(ReadMoment::kPost);
  EXPECT_EQ(post.type, kEventScript);
  EXPECT_EQ(post.script_file, "NONE");
  EXPECT_EQ(post.script_function, "Go");
  EXPECT_EQ(post.command, "");
}

// A 1500-character window title is cut to its first 1023 characters.
TEST_F(ReadEventTest, TextsKeepAtMost1023Characters) {
  Ini("PSTEVENT=3\nPSTACTIVATEWIN=" + std::string(1500, 'w') + "\n");
  events_.Load(settings_);
  EXPECT_EQ(events_.Current(ReadMoment::kPost).window_title, std::string(1023, 'w'));
}

// sh -c passes the marker path as $0; the wait flag of 1 makes Run return only after the 0.2 s
// sleep and touch, and nothing is reported.
TEST_F(ReadEventTest, WaitedCommandEndsBeforeTheCallReturns) {
  auto marker = dir_ / "waited";
  Ini("PREEVENT=2\nPREOPSYSCOMMAND=sh -c 'sleep 0.2; touch \"$0\"' " + marker.string() +
      "\nPREOPSYSFOLDER=1\nPREOPSYSPARMS=0\n");
  events_.Load(settings_);
  events_.Run(ReadMoment::kPre);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_TRUE(ui_.AllLines().empty());
}

// With a wait flag of 0, Run returns within 250 ms while the command sleeps 0.3 s; the loop then
// polls up to 100 times 20 ms, two seconds in all, for the marker.
TEST_F(ReadEventTest, UnwaitedCommandRunsOnAfterTheCall) {
  auto marker = dir_ / "later";
  Ini("PSTEVENT=2\nPSTOPSYSCOMMAND=sh -c 'sleep 0.3; touch \"$0\"' " + marker.string() +
      "\nPSTOPSYSFOLDER=0\nPSTOPSYSPARMS=1\n");
  events_.Load(settings_);
  auto start = std::chrono::steady_clock::now();
  events_.Run(ReadMoment::kPost);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// The script runner gets the default file and function, and its 0 leads to the error line, while
// the window runner's 0 leads to no line at all.
TEST_F(ReadEventTest, DispatchesScriptAndWindowActionsToTheirRunners) {
  std::vector<std::string> calls;
  events_.SetRunners({[&](const std::string& p, const std::string& f) {
                         calls.push_back("script " + p + " " + f);
                         return 0;
                       },
                       [&](const std::string& t) {
                         calls.push_back("window " + t);
                         return 0;
                       }});
  Ini("PREEVENT=1\nPSTEVENT=3\nPSTACTIVATEWIN=Untitled - Pad\n");
  events_.Load(settings_);
  events_.Run(ReadMoment::kPre);
  events_.Run(ReadMoment::kPost);
  EXPECT_EQ(calls, (std::vector<std::string>{"script NONE Startvb", "window Untitled - Pad"}));
  // A failed script is reported; a window not found passes silently.
  EXPECT_EQ(ui_.AllLines(), std::vector<std::string>{"Error Executing VBScript:"});
}

// With no runners set, the script and window actions each report one "not available" line.
TEST_F(ReadEventTest, ActionsWithoutARunnerSayTheyAreNotAvailable) {
  Ini("PREEVENT=1\nPSTEVENT=3\n");
  events_.Load(settings_);
  events_.Run(ReadMoment::kPre);
  events_.Run(ReadMoment::kPost);
  auto lines = ui_.AllLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("not available"), std::string::npos);
  EXPECT_NE(lines[1].find("not available"), std::string::npos);
}

// The same events_ is loaded again for each type; none of 0, 4 or -1 reaches a runner or the UI.
TEST_F(ReadEventTest, NoActionAndUnknownTypesDoNothing) {
  for (const char* type : {"0", "4", "-1"}) {
    Ini(std::string("PREEVENT=") + type + "\n");
    events_.Load(settings_);
    events_.Run(ReadMoment::kPre);
  }
  EXPECT_TRUE(ui_.AllLines().empty());
}

}  // namespace
}  // namespace vnt
