// `vantrel --headless --search` against the emulator: the ports come from the port map,
// every one but the emulator's leads to a device that does not exist.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_harness.h"

namespace vnt {
namespace {

using test::e2e::Contains;
using test::e2e::HeadlessE2eTest;
using test::e2e::Lines;
using test::e2e::Vantrel;
using namespace std::chrono_literals;

class SearchE2eTest : public HeadlessE2eTest {
 protected:
  // VANTREL_SCL_COM1..17 for the child, each to a missing device except `scanner_port`,
  // which the emulator (set up by StartScanner in this process) answers on.
  Lines PortMap(int scanner_port) {
    Lines env;
    for (int k = 1; k <= 17; ++k) {
      if (k == scanner_port) {
        env.push_back("VANTREL_SCL_COM" + std::to_string(k) + "=" + sim_->device_path());
      } else {
        env.push_back("VANTREL_SCL_COM" + std::to_string(k) + "=" +
                      (dir_ / ("absent-tty" + std::to_string(k))).string());
      }
    }
    return env;
  }
};

TEST_F(SearchE2eTest, FindsTheScannerOnTheThirdPortConnectsAndPrintsThePort) {
  StartScanner("3 - 4006381333931\n");
  Settings();
  Vantrel run(dir_, Args({"--search"}), PortMap(3));
  ASSERT_EQ(run.Wait(30s), 0) << run.Err();
  const Lines out = run.Out();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "COM3");
  EXPECT_TRUE(Contains(out, "Searching for scanner on COM3. Please Wait ...")) << run.Err();
  EXPECT_TRUE(Contains(out, "Scanner found on COM3."));
  EXPECT_TRUE(Contains(out, "Connecting to COM3 ...."));
  EXPECT_TRUE(Contains(out, "Connected."));
  EXPECT_NE(Ini().find("COM=COM3"), std::string::npos) << Ini();
  // The console answers the defaults question No; the scanner keeps its barcodes too.
  EXPECT_NE(run.Err().find("Set Default Scanner Properties?"), std::string::npos);
  EXPECT_EQ(sim_->StateValue("defaults"), 0);
  EXPECT_EQ(sim_->StateValue("count"), 1);
}

TEST_F(SearchE2eTest, WithoutAScannerTriesEveryPortAndExitsFour) {
  StartScanner("");
  Settings();
  Vantrel run(dir_, Args({"--search"}), PortMap(0));
  // Seventeen ports with their settling pause of a second each.
  ASSERT_EQ(run.Wait(60s), 4) << run.Err();
  EXPECT_NE(run.Err().find("[VANTREL] Scanner Not Found."), std::string::npos) << run.Err();
  EXPECT_FALSE(Contains(run.Out(), "Connected."));
  EXPECT_NE(Ini().find("COM=COM1"), std::string::npos) << Ini();
  EXPECT_EQ(sim_->StateValue("requests"), 0);
}

}  // namespace
}  // namespace vnt
