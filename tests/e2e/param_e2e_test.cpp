// `vantrel --headless --get-param / --set-param` against the emulator.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_harness.h"

namespace vnt {
namespace {

using test::e2e::HeadlessE2eTest;
using test::e2e::Lines;
using test::e2e::Vantrel;

// Each block starts its own program against the one emulator, so a value set in one block is what
// the later blocks find; parameter 10 reads 30 before any change.
TEST_F(HeadlessE2eTest, GetAndSetParamByNumberAndByLabel) {
  StartScanner("");
  Settings();
  {
    Vantrel run(dir_, Args({"--get-param", "10"}));
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Out().back(), "10=30");
  }
  {
    Vantrel run(dir_, Args({"--set-param", "10=200"}));
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Out().back(), "10=200");
    EXPECT_EQ(sim_->Control("PARAM 10"), "200");
  }
  {
    // A label of the parameter's list in propeng.ini, in any letter case.
    Vantrel run(dir_, Args({"--set-param=1=HIGH"}));
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Out().back(), "1=3");
    EXPECT_EQ(sim_->Control("PARAM 1"), "3");
  }
  {
    Vantrel run(dir_, Args({"--set-param", "1=Loud"}));
    // A word outside the label list ends with status 9, and the scanner still holds the 3 set by
    // the label above.
    EXPECT_EQ(run.Wait(), 9);
    EXPECT_NE(run.Err().find("'Loud' is no value of parameter 1 (a number 0 to 255, or one of: "
                             "Off, Low, Medium, High)"),
              std::string::npos)
        << run.Err();
    EXPECT_EQ(sim_->Control("PARAM 1"), "3");
  }
}

}  // namespace
}  // namespace vnt
