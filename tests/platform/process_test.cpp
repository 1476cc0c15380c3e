/*
 * Tests command-line splitting and process launching. SplitCommandLine parses a line the way a
 * shell does, but with no expansion; it returns nullopt when quoting or escaping is left open.
 * RunProcess splits its line the same way and then starts the program. It returns the exit code,
 * 128 plus the signal number, kProcessNotStarted, or, when the optional wait runs out,
 * kProcessStillRunning. Further tests check that the child gets null standard streams, does not
 * inherit our open descriptors and does not inherit a thread's raised priority.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

struct SplitCase {
  const char* name;
  const char* line;
  // nullopt means the line cannot be split.
  std::optional<Words> words;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAsAShellDoes) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().words);
}

// In single quotes everything is literal. In double quotes a backslash escapes only `"`, `\` and
// `$`, so `\n` stays two characters. Adjacent quoted and unquoted parts form one word, and an
// empty quoted pair still yields an empty word.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    testing::Values(
        SplitCase{"Empty", "", Words{}}, SplitCase{"OnlyBlanks", " \t \n", Words{}},
        SplitCase{"Plain", "  prog  a\tb  ", Words{"prog", "a", "b"}},
        SplitCase{"SingleQuotesKeepEverything", R"(echo 'a  b\ "c"')",
                  Words{"echo", R"(a  b\ "c")"}},
        SplitCase{"DoubleQuotesKeepBlanks", R"(echo "a  b" c)", Words{"echo", "a  b", "c"}},
        SplitCase{"BackslashInDoubleQuotes", R"(x "a\"b\\c\$d\n")", Words{"x", R"(a"b\c$d\n)"}},
        SplitCase{"BackslashOutsideQuotes", R"(x a\ b \'c)", Words{"x", "a b", "'c"}},
        SplitCase{"AdjacentPartsJoin", R"(x a"b c"'d'e)", Words{"x", "ab cde"}},
        SplitCase{"EmptyQuotedWord", R"(x "" '')", Words{"x", "", ""}},
        SplitCase{"NoExpansion", "echo $HOME *.txt ~", Words{"echo", "$HOME", "*.txt", "~"}},
        SplitCase{"UnterminatedSingle", "echo 'abc", std::nullopt},
        SplitCase{"UnterminatedDouble", "echo \"abc", std::nullopt},
        SplitCase{"TrailingBackslash", "echo abc\\", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RunProcessTest, ReturnsExitCodeAndSignal) {
  EXPECT_EQ(RunProcess("true", false, std::nullopt), 0);
  EXPECT_EQ(RunProcess("sh -c 'exit 7'", false, std::nullopt), 7);
  // A child killed by SIGTERM (15) reports 128 + 15 = 143, as shells do.
  EXPECT_EQ(RunProcess("sh -c 'kill -TERM $$'", false, std::nullopt), 128 + 15);
}

TEST(RunProcessTest, UnstartableCommandsReportNotStarted) {
  // An empty line, an unclosed quote and a missing program all fail before anything runs.
  EXPECT_EQ(RunProcess("", false, std::nullopt), kProcessNotStarted);
  EXPECT_EQ(RunProcess("echo 'open", false, std::nullopt), kProcessNotStarted);
  EXPECT_EQ(RunProcess("/nonexistent/program-xyz", false, std::nullopt), kProcessNotStarted);
}

TEST(RunProcessTest, ArgumentsArriveAsSplitWords) {
  test::TempDir dir;
  auto out = dir / "args.txt";
  // With sh -c, the first word after the script becomes $0, so the output path lands in $0 and the
  // two quoted words become $1 and $2. The double quotes around c'd keep its apostrophe.
  std::string line = "sh -c 'printf \"%s|\" \"$@\" > \"$0\"' " + out.string() + " 'a b' \"c'd\"";
  ASSERT_EQ(RunProcess(line, false, std::nullopt), 0);
  EXPECT_EQ(test::ReadFile(out), "a b|c'd|");
}

TEST(RunProcessTest, ShortWaitReturnsWhileTheProcessRunsOn) {
  test::TempDir dir;
  auto marker = dir / "done";
  auto start = std::chrono::steady_clock::now();
  // A 1 ms wait returns long before the 0.3 s sleep ends. The marker's later appearance proves
  // that the child was left running rather than killed.
  int code = RunProcess("sh -c 'sleep 0.3; touch \"$0\"' " + marker.string(), false, 1ms);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(code, kProcessStillRunning);
  EXPECT_LT(took, 250ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // This polls for up to 100 × 20 ms = 2 s.
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(RunProcessTest, InfiniteWaitWaitsForTheEnd) {
  test::TempDir dir;
  auto marker = dir / "done";
  // A nullopt wait blocks until the child exits, so the marker already exists when the call
  // returns.
  EXPECT_EQ(RunProcess("sh -c 'sleep 0.2; touch \"$0\"' " + marker.string(), true, std::nullopt),
            0);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(RunProcessTest, HiddenProcessGetsNullStreamsAndNoneOfOurDescriptors) {
  test::TempDir dir;
  auto out = dir / "fds.txt";
  auto ours = dir / "ours.txt";
  test::WriteFile(ours, "x");
  // The descriptor is opened without O_CLOEXEC, so it would pass to the child unless RunProcess
  // closes it.
  int fd = ::open(ours.c_str(), O_RDONLY);  // inheritable on purpose
  ASSERT_GE(fd, 0);
  std::string line =
      "sh -c 'for f in /proc/self/fd/*; do echo \"${f##*/} $(readlink $f)\"; "
      "done > \"$0\" 2>/dev/null' " +
      out.string();
  int code = RunProcess(line, false, std::nullopt);
  ::close(fd);
  ASSERT_EQ(code, 0);
  std::string text = test::ReadFile(out);
  // Descriptor 1 is redirected to the output file by the shell itself, so only 0 and 2 are checked
  // for /dev/null.
  EXPECT_NE(text.find("0 /dev/null"), std::string::npos) << text;
  EXPECT_NE(text.find("2 /dev/null"), std::string::npos) << text;
  // Finding ours.txt in any readlink output would mean our descriptor leaked into the child.
  EXPECT_EQ(text.find("ours.txt"), std::string::npos) << text;
}

TEST(RunProcessTest, ChildOfARaisedThreadRunsAtNormalPriority) {
  test::TempDir dir;
  auto out = dir / "nice.txt";
  errno = 0;
  const int normal = getpriority(PRIO_PROCESS, getpid());
  ASSERT_EQ(errno, 0);
  int code = -100;
  int after = 0;
  bool raised = false;
  // The scanner worker raises only its own thread; so does this one.
  std::thread([&] {
    // PRIO_PROCESS given a thread id changes that one thread's nice value on Linux, and a child
    // created from that thread would start with it.
    const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
    // Lowering nice by 5 raises priority, which needs privileges; on failure the test is skipped
    // below.
    if (setpriority(PRIO_PROCESS, tid, normal - 5) != 0) return;
    raised = true;
    // Field 19 of /proc/self/stat is the nice value.
    code = RunProcess("sh -c 'cut -d\" \" -f19 /proc/self/stat > \"$0\"' " + out.string(), false,
                      std::nullopt);
    after = getpriority(PRIO_PROCESS, tid);
  }).join();
  if (!raised) GTEST_SKIP() << "raising a thread's priority needs privileges here";
  ASSERT_EQ(code, 0);
  // The child reads its own nice value and must match the process's normal value, not the raised
  // thread's value.
  EXPECT_EQ(std::stoi(test::ReadFile(out)), normal);
  EXPECT_EQ(after, normal - 5);  // the calling thread keeps its raised priority
}

}  // namespace
}  // namespace vnt
