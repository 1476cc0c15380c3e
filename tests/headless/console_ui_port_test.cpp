/*
 * Checks that ConsoleUiPort writes status lines to its first stream and message boxes to its
 * second, one line per text line. It escapes control bytes before they reach either stream. Each
 * box is answered at once with the first button of its style.
 */
#include "app/headless/console_ui_port.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vnt {
namespace {

// Flushes so that buffered writes reach the temporary file, rewinds, then reads 256-byte chunks
// until fread returns 0 and joins them into one string.
std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

TEST(ConsoleUiPort, StatusLinesGoToStdoutAndBoxesToStderrOneLineEach) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ConsoleUiPort port(out, err);
  port.StatusLog(" 3 Barcode(s) in memory.");
  int answer = port.MessageBox("SQL Statement failed:\r\nINSERT\r\n", "Error Report",
                               kMbOk | kMbIconError | kMbSystemModal);
  EXPECT_EQ(answer, kIdOk);
  EXPECT_EQ(Contents(out), " 3 Barcode(s) in memory.\n");
  // Box format: the caption goes in brackets, each CRLF ends a line, and later lines are indented
  // two spaces. The trailing CRLF leaves one empty indented line.
  EXPECT_EQ(Contents(err), "[Error Report] SQL Statement failed:\n  INSERT\n  \n");
  std::fclose(out);
  std::fclose(err);
}

TEST(ConsoleUiPort, ControlBytesNeverReachTheTerminalRaw) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ConsoleUiPort port(out, err);
  // A barcode that would retitle the terminal and clear it.
  port.StatusLog("Barcode \x1B]0;owned\x07\x1B[2J read");
  port.MessageBox("SQL Statement failed:\r\nbad \x1B[2J\rrow\r\n", "Error Report", kMbOk);
  EXPECT_EQ(Contents(out), "Barcode \\x1B]0;owned\\x07\\x1B[2J read\n");
  // A lone carriage return is escaped as \x0D, while CRLF still splits the line.
  EXPECT_EQ(Contents(err), "[Error Report] SQL Statement failed:\n  bad \\x1B[2J\\x0Drow\n  \n");
  std::fclose(out);
  std::fclose(err);
}

TEST(ConsoleUiPort, BoxesAnswerWithTheirFirstButton) {
  // Icon bits do not change the answer; only the button style picks OK or Yes.
  EXPECT_EQ(ConsoleUiPort::DefaultAnswer(kMbOk | kMbIconError), kIdOk);
  EXPECT_EQ(ConsoleUiPort::DefaultAnswer(kMbOkCancel), kIdOk);
  EXPECT_EQ(ConsoleUiPort::DefaultAnswer(kMbYesNo | kMbIconQuestion), kIdYes);
  EXPECT_EQ(ConsoleUiPort::DefaultAnswer(kMbYesNoCancel), kIdYes);
}

}  // namespace
}  // namespace vnt
