// The test helper that starts child processes: exit status, environment, redirection,
// waits with a timeout and stopping.
#include "tests/support/child_process.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt::test {
namespace {

using namespace std::chrono_literals;

// Reads until read returns 0 at end of stream or -1 on error; either ends the loop and the text
// read so far is returned.
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// code is the exit code, or -1 when a signal ended the child; shell_code follows the shell rule of
// 128 plus the signal, so SIGTERM, 15, gives 143.
struct EndCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  int signal;
  int shell_code;
};

// Lets gtest print a failing row by its name instead of raw bytes.
void PrintTo(const EndCase& row, std::ostream* out) {
  *out << row.name;
}

class ChildEndTest : public testing::TestWithParam<EndCase> {};

// After Wait reports the end, running() is false.
TEST_P(ChildEndTest, ReportsHowTheChildEnded) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(GetParam().args)) << child.error();
  const auto status = child.Wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, GetParam().code);
  EXPECT_EQ(status->signal, GetParam().signal);
  EXPECT_EQ(status->ShellCode(), GetParam().shell_code);
  EXPECT_FALSE(child.running());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildEndTest,
    testing::Values(EndCase{"Success", {"true"}, 0, 0, 0},
                    EndCase{"ExitCode", {"sh", "-c", "exit 7"}, 7, 0, 7},
                    EndCase{"Signal", {"sh", "-c", "kill -TERM $$"}, -1, SIGTERM, 128 + SIGTERM},
                    EndCase{"ByPath", {"/bin/sh", "-c", "exit 3"}, 3, 0, 3}),
    [](const auto& row) { return std::string(row.param.name); });

// A failed start leaves an error message, no stdout pipe, and a Wait that yields nothing; an empty
// argument list also fails to start.
TEST(ChildProcess, AProgramThatCannotStartReportsWhy) {
  ChildProcess child;
  EXPECT_FALSE(child.Start({"/nonexistent/program"}, {.out = ChildStream::Pipe()}));
  EXPECT_NE(child.error().find("cannot start /nonexistent/program"), std::string::npos)
      << child.error();
  EXPECT_FALSE(child.running());
  EXPECT_EQ(child.stdout_fd(), -1);
  EXPECT_FALSE(child.Wait(10ms));
  EXPECT_FALSE(child.Start({}));
}

// env entries replace inherited values and add new ones; unset_env takes a trailing * to drop
// every matching name. grep -c counting 1 shows the replaced name appears once, not twice.
TEST(ChildProcess, EnvironmentAdditionsReplaceAndUnsetsLeaveOut) {
  ScopedEnv replaced("VNT_CHILD_REPLACED", "ours");
  ScopedEnv kept("VNT_CHILD_KEPT", "kept");
  ScopedEnv dropped_one("VNT_CHILD_DROP_1", "x");
  ScopedEnv dropped_two("VNT_CHILD_DROP_2", "y");
  ChildProcess child;
  ASSERT_TRUE(child.Start(
      {"sh", "-c",
       "echo \"$VNT_CHILD_REPLACED|$VNT_CHILD_NEW|$VNT_CHILD_KEPT|${VNT_CHILD_DROP_1-unset}|"
       "${VNT_CHILD_DROP_2-unset}\"; env | grep -c '^VNT_CHILD_REPLACED='"},
      {.env = {"VNT_CHILD_REPLACED=theirs", "VNT_CHILD_NEW=new"},
       .unset_env = {"VNT_CHILD_DROP_*"},
       .out = ChildStream::Pipe()}))
      << child.error();
  EXPECT_EQ(ReadToEnd(child.stdout_fd()), "theirs|new|kept|unset|unset\n1\n");
  EXPECT_EQ(child.Wait()->code, 0);
}

// Closing stdin gives cat end of input so it can finish; stderr is read to its end before Wait,
// and stdout lands in the file.
TEST(ChildProcess, StreamsGoToPipesFilesAndNull) {
  TempDir dir;
  WriteFile(dir / "in.txt", "from a file\n");
  ChildProcess child;
  ASSERT_TRUE(child.Start({"sh", "-c", "cat; echo oops >&2"},
                          {.in = ChildStream::Pipe(),
                           .out = ChildStream::File((dir / "out.txt").string()),
                           .err = ChildStream::Pipe()}))
      << child.error();
  ASSERT_EQ(write(child.stdin_fd(), "typed\n", 6), 6);
  child.CloseStdin();
  EXPECT_EQ(ReadToEnd(child.stderr_fd()), "oops\n");
  EXPECT_EQ(child.Wait()->code, 0);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "typed\n");

  ChildProcess from_file;
  ASSERT_TRUE(from_file.Start({"sh", "-c", "cat; echo done >&2"},
                              {.in = ChildStream::File((dir / "in.txt").string()),
                               .out = ChildStream::Pipe(),
                               .err = ChildStream::Null()}))
      << from_file.error();
  // TakeStdout hands the descriptor to the caller, so the child then reports -1 and the caller
  // must close it.
  const int out = from_file.TakeStdout();
  EXPECT_EQ(from_file.stdout_fd(), -1);
  EXPECT_EQ(ReadToEnd(out), "from a file\n");
  close(out);
  EXPECT_EQ(from_file.Wait()->code, 0);
}

// A timed Wait returns empty and leaves the child running; once the child is reaped, Signal
// returns false.
TEST(ChildProcess, WaitWithATimeoutReturnsWhileTheChildRunsOn) {
  ChildProcess child;
  ASSERT_TRUE(child.Start({"sleep", "10"})) << child.error();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(child.Wait(50ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(child.running());
  EXPECT_TRUE(child.Signal(SIGTERM));
  const auto status = child.Wait(5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_FALSE(child.Signal(SIGTERM));
}

// The shell ignores TERM and exec keeps that ignored setting for sleep, so Stop waits its 200 ms
// and then sends SIGKILL.
TEST(ChildProcess, StopKillsAChildThatIgnoresTheFirstSignal) {
  ChildProcess child;
  ASSERT_TRUE(child.Start({"sh", "-c", "trap '' TERM; exec sleep 10"})) << child.error();
  std::this_thread::sleep_for(100ms);  // let the shell set its trap
  const auto start = std::chrono::steady_clock::now();
  const auto status = child.Stop(SIGTERM, 200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
  // Stopping again reports the same end.
  EXPECT_EQ(child.Stop()->signal, SIGKILL);
}

// The destructor kills and reaps the child, so kill with signal 0 finds no such process, not even
// a zombie.
TEST(ChildProcess, GoingAwayKillsAndReapsARunningChild) {
  pid_t pid = -1;
  {
    ChildProcess child;
    ASSERT_TRUE(child.Start({"sleep", "10"})) << child.error();
    pid = child.pid();
  }
  // Reaped: the number no longer names a process of ours.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace vnt::test
