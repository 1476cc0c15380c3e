/*
 * Checks that --get-param takes a parameter number from 0 to 255 and that --set-param takes
 * "number=value". Each sets the action, param_number and param_value, and malformed or
 * out-of-range arguments are refused with a non-empty error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/headless/headless_options.h"

namespace vnt {
namespace {

TEST(HeadlessParamOptions, GetAndSetParamTakeANumberAndAValue) {
  // In "--set-param=255=High" the first '=' ends the flag and the second separates number from
  // value. Blanks around a value are trimmed, so " Binary " becomes "Binary".
  struct Case {
    std::vector<std::string> args;
    HeadlessAction action;
    int number;
    const char* value;
  } cases[] = {
      {{"--get-param", "10"}, HeadlessAction::kGetParam, 10, ""},
      {{"--get-param=0"}, HeadlessAction::kGetParam, 0, ""},
      {{"--set-param", "1=3"}, HeadlessAction::kSetParam, 1, "3"},
      {{"--set-param=255=High"}, HeadlessAction::kSetParam, 255, "High"},
      {{"--set-param", "79= Binary "}, HeadlessAction::kSetParam, 79, "Binary"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    auto options = ParseHeadlessOptions(args, error);
    ASSERT_TRUE(options) << c.args[0] << ": " << error;
    EXPECT_EQ(options->action, c.action);
    EXPECT_EQ(options->param_number, c.number);
    EXPECT_EQ(options->param_value, c.value);
  }
  // Refused: numbers above 255, negative or non-numeric numbers, a missing argument, a missing or
  // empty side of '=', and a second action such as --read after the first.
  const std::vector<std::string> refused[] = {
      {"--get-param", "256"}, {"--get-param", "-1"},    {"--get-param", "x"},
      {"--get-param"},        {"--set-param", "1"},     {"--set-param", "1="},
      {"--set-param", "=3"},  {"--set-param", "300=1"}, {"--get-param", "1", "--read"},
  };
  for (const auto& args : refused) {
    std::vector<std::string> all = {"--headless"};
    all.insert(all.end(), args.begin(), args.end());
    std::string error;
    EXPECT_FALSE(ParseHeadlessOptions(all, error)) << args[0] << " " << args.back();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace vnt
