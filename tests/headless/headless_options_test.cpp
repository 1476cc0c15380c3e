/*
 * Checks that ParseHeadlessOptions accepts --port and --baud only in the forms the main dialog
 * offers, normalises ports to "COMn", and rejects anything else with a message that quotes the
 * value and lists the allowed choices. It also checks --settings against a temporary folder
 * holding a regular file, a missing file and a FIFO, plus /dev/null.
 */
#include "app/headless/headless_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

// Takes the arguments by value, so inserting "--headless" at the front leaves the caller's vector
// untouched and each case lists only the flags after it.
std::optional<HeadlessOptions> Parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "--headless");
  return ParseHeadlessOptions(args, error);
}

TEST(HeadlessOptions, PortAndBaudTakeOnlyTheMainDialogsChoices) {
  struct Case {
    std::vector<std::string> args;
    const char* port;  // nullptr: refused
    const char* baud;
  };
  // Both "--flag value" and "--flag=value" work. "com16" is upper-cased, and bare or zero-padded
  // numbers such as "07" become "COM7". An option that is not given stays an empty string.
  const Case cases[] = {
      {{"--port", "COM1"}, "COM1", ""},
      {{"--port=com16"}, "COM16", ""},
      {{"--port", "7"}, "COM7", ""},
      {{"--port", "07"}, "COM7", ""},
      {{"--baud", "110"}, "", "110"},
      {{"--baud=9600"}, "", "9600"},
      {{"--baud", "256000", "--port", "3"}, "COM3", "256000"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto options = Parse(c.args, error);
    ASSERT_TRUE(options) << c.args[0] << ": " << error;
    EXPECT_EQ(options->port, c.port);
    EXPECT_EQ(options->baud, c.baud);
  }
  const std::string bauds =
      "(allowed: 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, "
      "115200, 128000, 256000)";
  const std::string ports = "(allowed: COM1 to COM16, or 1 to 16)";
  // A baud rate must be one of the listed values exactly as written, so a leading zero, a blank,
  // an exponent or an empty string are all refused. A control byte in a refused value is shown
  // escaped, as with the ESC in the last port.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--baud", "7"}, "bad baud rate '7' " + bauds},
      {{"--baud", "9601"}, "bad baud rate '9601' " + bauds},
      {{"--baud", "09600"}, "bad baud rate '09600' " + bauds},
      {{"--baud", " 9600"}, "bad baud rate ' 9600' " + bauds},
      {{"--baud", "1e4"}, "bad baud rate '1e4' " + bauds},
      {{"--baud", ""}, "bad baud rate '' " + bauds},
      {{"--port", "COM0"}, "bad port 'COM0' " + ports},
      {{"--port", "COM17"}, "bad port 'COM17' " + ports},
      {{"--port", "17"}, "bad port '17' " + ports},
      {{"--port", "COM\x1B[2J"}, "bad port 'COM\\x1B[2J' " + ports},
  };
  for (const auto& [args, message] : refused) {
    std::string error;
    // args[1] is the refused value, printed to identify the failing case.
    EXPECT_FALSE(Parse(args, error)) << args[1];
    EXPECT_EQ(error, message);
  }
}

TEST(HeadlessOptions, SettingsFileMustBeARegularFileOrNoneYet) {
  test::TempDir dir;
  const std::string file = (dir / "vnt.ini").string();
  const std::string fifo = (dir / "fifo.ini").string();
  // Mode 0600 creates a named pipe, a path that exists but is not a regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  // Not there yet: the first write creates it.
  ASSERT_TRUE(Parse({"--settings", file}, error)) << error;
  test::WriteFile(file, "[VANTREL]\r\n");
  auto options = Parse({"--settings", file}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->settings_file, file);

  const std::pair<std::string, std::string> refused[] = {
      {fifo, "is a FIFO, not a regular file"},
      {dir.str(), "is a directory, not a settings file"},
      {"/dev/null", "is not a regular file"},
  };
  // Each message is "--settings", the path, then a reason that depends on the file type.
  for (const auto& [path, why] : refused) {
    EXPECT_FALSE(Parse({"--settings", path}, error)) << path;
    EXPECT_EQ(error, "--settings " + path + " " + why);
  }
}

}  // namespace
}  // namespace vnt
