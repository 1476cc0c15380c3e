/*
 * Tests reading and writing INI-style profile files. ProfileLookup finds a key's raw value in a
 * named section. ProfileReadInt and ProfileReadString build on it, with defaults and C-style
 * capacity limits. ProfileWriteString and ProfileWriteEntries change only the lines they must,
 * keep the file's line endings, byte order mark, mode and symbolic links, and serialise concurrent
 * writers. A killed writer leaves either the old file or the new one, never a mix.
 * ProfileFileProblem names files that are not regular or not text, and such files are never opened
 * in a way that blocks.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A string literal with its embedded NUL bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N - 1 drops the terminator that the literal adds. Building the string from a pointer and a
  // length keeps embedded NULs, which constructing it from a bare char* would cut off.
  return std::string(literal, N - 1);
}

struct LookupCase {
  const char* name;
  std::string content;
  const char* key;
  // nullopt means the key is not found.
  std::optional<std::string> expected;
};

TEST(Profile, LookupFollowsTheProfileSyntax) {
  // Section and key names ignore case, and blanks are trimmed. One matching pair of quotes is
  // removed, while an unmatched or mixed quote is kept. The first duplicate key wins, but repeated
  // sections are all searched. Lines before any section, and lines without '=', never match.
  const std::vector<LookupCase> cases = {
      {"lf", "[VANTREL]\nCOM=COM3\n", "COM", "COM3"},
      {"crlf", "[VANTREL]\r\nCOM=COM3\r\nX=1\r\n", "COM", "COM3"},
      {"no_final_newline", "[VANTREL]\nCOM=COM3", "COM", "COM3"},
      {"names_ignore_case", "[vantrel]\ncom=COM3\n", "Com", "COM3"},
      {"blanks_and_tabs_trimmed", "  [ VANTREL ]\n \tCOM \t=  COM3 \t\n", "COM", "COM3"},
      {"double_quotes_removed", "[VANTREL]\nK=\" a b \"\n", "K", " a b "},
      {"single_quotes_removed", "[VANTREL]\nK='x'\n", "K", "x"},
      {"one_pair_only", "[VANTREL]\nK=\"\"x\"\"\n", "K", "\"x\""},
      {"unmatched_quote_kept", "[VANTREL]\nK=\"abc\n", "K", "\"abc"},
      {"mixed_quotes_kept", "[VANTREL]\nK=\"abc'\n", "K", "\"abc'"},
      {"lone_quote_kept", "[VANTREL]\nK=\"\n", "K", "\""},
      {"equals_in_value", "[VANTREL]\nK=a=b\n", "K", "a=b"},
      {"empty_value", "[VANTREL]\nK=\n", "K", ""},
      {"line_without_equals", "[VANTREL]\nK\n", "K", std::nullopt},
      {"comment", "[VANTREL]\n;K=1\n", ";K", std::nullopt},
      {"key_before_section", "K=1\n[VANTREL]\n", "K", std::nullopt},
      {"other_section", "[VANTREL]\nA=1\n[OTHER]\nK=2\n", "K", std::nullopt},
      {"first_duplicate_wins", "[VANTREL]\nK=1\nK=2\n", "K", "1"},
      {"repeated_section_searched", "[VANTREL]\nA=1\n[X]\nK=0\n[VANTREL]\nK=2\n", "K", "2"},
      {"byte_order_mark", "\xEF\xBB\xBF[VANTREL]\nK=1\n", "K", "1"},
      {"unclosed_section_header", "[VANTREL\nK=1\n", "K", "1"},
      {"nul_ends_value", Bytes("[VANTREL]\nK=ab\0cd\n"), "K", "ab"},
      {"binary_garbage", Bytes("\x00\xff[\x01\n=\n\xfe=\x80\n"), "K", std::nullopt},
  };
  TempDir dir;
  const std::string path = (dir / "vnt.ini").string();
  // A single file is rewritten for each case, so every case reads only its own content.
  for (const auto& c : cases) {
    WriteFile(path, c.content);
    EXPECT_EQ(ProfileLookup(path, "VANTREL", c.key), c.expected) << c.name;
  }
  EXPECT_EQ(ProfileLookup((dir / "missing.ini").string(), "VANTREL", "K"), std::nullopt);
  // A missing file and a directory both read as not found.
  EXPECT_EQ(ProfileLookup(dir.str(), "VANTREL", "K"), std::nullopt) << "a directory";
}

TEST(Profile, ReadIntTakesLeadingDigitsAndDefaultsWhenAbsentOrEmpty) {
  struct Case {
    const char* value;  // nullptr: key absent
    int expected;
  };
  // These cases show atoi-like parsing. Blanks and quotes are removed, one sign is taken, and
  // parsing stops at the first non-digit ("1.9" gives 1, "0x10" gives 0). No digits gives 0, and
  // overflow clamps to INT_MIN or INT_MAX. Only an absent or empty value falls back to the
  // default, 42.
  const Case cases[] = {
      {nullptr, 42},
      {"", 42},
      {"7", 7},
      {" 12abc ", 12},
      {"abc", 0},
      {"-5", -5},
      {"+4", 4},
      {"\"3\"", 3},
      {"1.9", 1},
      {"0x10", 0},
      {"- 5", 0},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  TempDir dir;
  const std::string path = (dir / "vnt.ini").string();
  for (const auto& c : cases) {
    // The file uses CRLF. The absent case writes the section header with no N line.
    WriteFile(path, c.value ? "[VANTREL]\r\nN=" + std::string(c.value) + "\r\n" : "[VANTREL]\r\n");
    EXPECT_EQ(ProfileReadInt(path, "VANTREL", "N", 42), c.expected)
        << (c.value ? c.value : "(absent)");
  }
}

TEST(Profile, ReadStringCutsValueAndDefaultToCapacity) {
  TempDir dir;
  const std::string path = (dir / "vnt.ini").string();
  const std::string long_value(100000, 'x');
  WriteFile(path, "[VANTREL]\nLONG=" + long_value + "\nHOT=1|0|0|0|65xxxxxxxx\n");
  // As with a C buffer, at most capacity − 1 characters come back: 2048 gives 2047, and 15 gives
  // 14.
  EXPECT_EQ(ProfileReadString(path, "VANTREL", "LONG", "", 2048), std::string(2047, 'x'));
  EXPECT_EQ(ProfileReadString(path, "VANTREL", "HOT", "", 15), "1|0|0|0|65xxxx");
  // The lookup itself is not cut; only ProfileReadString applies the capacity.
  EXPECT_EQ(ProfileLookup(path, "VANTREL", "LONG")->size(), long_value.size());
  // The default is cut to capacity − 1 ("abcd" for 5), and trailing blanks are trimmed from it
  // ("ab  " becomes "ab").
  EXPECT_EQ(ProfileReadString(path, "VANTREL", "NONE", "abcdef  ", 5), "abcd");
  EXPECT_EQ(ProfileReadString(path, "VANTREL", "NONE", "ab  ", 2048), "ab");
  // Capacities 1 and 0 leave no room for a character, so the result is empty.
  EXPECT_EQ(ProfileReadString(path, "VANTREL", "HOT", "", 1), "");
  EXPECT_EQ(ProfileReadString(path, "VANTREL", "HOT", "", 0), "");
}

struct WriteCase {
  const char* name;
  std::string before;  // "" with file_exists false: no file
  bool file_exists;
  const char* key;
  const char* value;
  std::string after;
};

TEST(Profile, WriteChangesOneLineAndKeepsEveryOther) {
  // A new file uses CRLF. An appended section follows the existing file's line endings, and a
  // missing final newline is added first. A replaced line keeps the key's spelling in the file but
  // loses its blanks. A new key goes after the last key line of the first matching section, before
  // comments and blank lines. Each line-break character in a value becomes a blank, so "\r\n"
  // becomes two blanks and cannot start a new key.
  const std::vector<WriteCase> cases = {
      {"new_file_is_crlf", "", false, "COM", "COM3", "[VANTREL]\r\nCOM=COM3\r\n"},
      {"section_appended_lf", "; top\n[OTHER]\nA=1\n", true, "COM", "COM3",
       "; top\n[OTHER]\nA=1\n[VANTREL]\nCOM=COM3\n"},
      {"section_appended_after_missing_newline", "[OTHER]\r\nA=1", true, "K", "v",
       "[OTHER]\r\nA=1\r\n[VANTREL]\r\nK=v\r\n"},
      {"replace_keeps_spelling_and_neighbours",
       "; comment\r\n[VANTREL]\r\n  com = COM1 \r\nUNKNOWN=x\r\n\r\n[OTHER]\r\nCOM=9\r\n", true,
       "COM", "COM4",
       "; comment\r\n[VANTREL]\r\ncom=COM4\r\nUNKNOWN=x\r\n\r\n[OTHER]\r\nCOM=9\r\n"},
      {"new_key_after_last_key_of_section", "[VANTREL]\nA=1\n; note\n\n[OTHER]\nB=2\n", true, "C",
       "3", "[VANTREL]\nA=1\nC=3\n; note\n\n[OTHER]\nB=2\n"},
      {"new_key_in_empty_section", "[VANTREL]\n[OTHER]\n", true, "C", "3",
       "[VANTREL]\nC=3\n[OTHER]\n"},
      {"new_key_on_last_line_without_newline", "[VANTREL]\nA=1", true, "C", "3",
       "[VANTREL]\nA=1\nC=3"},
      {"repeated_section_first_gets_new_key", "[VANTREL]\nA=1\n[X]\n[VANTREL]\nB=2\n", true, "C",
       "3", "[VANTREL]\nA=1\nC=3\n[X]\n[VANTREL]\nB=2\n"},
      {"repeated_section_key_updated_where_read", "[VANTREL]\nA=1\n[VANTREL]\nB=2\n", true, "B",
       "5", "[VANTREL]\nA=1\n[VANTREL]\nB=5\n"},
      {"line_breaks_in_value_cannot_add_keys", "[VANTREL]\n", true, "K", "x\r\nAUTOMODE=1",
       "[VANTREL]\nK=x  AUTOMODE=1\n"},
      {"six_digit_value_whole", "[VANTREL]\r\nCOMBaudRate=9600\r\n", true, "COMBaudRate", "115200",
       "[VANTREL]\r\nCOMBaudRate=115200\r\n"},
      {"byte_order_mark_kept", "\xEF\xBB\xBF[VANTREL]\nA=1\n", true, "A", "2",
       "\xEF\xBB\xBF[VANTREL]\nA=2\n"},
      {"binary_file_kept_and_extended", Bytes("\x00\x01\xff"), true, "K", "v",
       Bytes("\x00\x01\xff\r\n[VANTREL]\r\nK=v\r\n")},
  };
  for (const auto& c : cases) {
    // A fresh directory per case ensures the no-file case starts with no file.
    TempDir dir;
    const std::string path = (dir / "vnt.ini").string();
    if (c.file_exists) WriteFile(path, c.before);
    EXPECT_TRUE(ProfileWriteString(path, "VANTREL", c.key, c.value)) << c.name;
    EXPECT_EQ(ReadFile(path), c.after) << c.name;
  }
}

TEST(Profile, WriteThenReadRoundTripsThroughTheSameRules) {
  TempDir dir;
  const std::string path = (dir / "vnt.ini").string();
  const ProfileEntry entries[] = {{"A", "1"}, {"B", "two"}, {"A", "3"}};
  // The later A=3 replaces A=1 in place, so A stays ahead of B. A newly created file uses the
  // requested LF endings.
  ASSERT_TRUE(ProfileWriteEntries(path, "VANTREL", entries, NewFileLineEnd::kLf));
  EXPECT_EQ(ReadFile(path), "[VANTREL]\nA=3\nB=two\n");
  // The reads use lower-case section and key names to show that lookups still match after the
  // write.
  EXPECT_EQ(ProfileReadInt(path, "vantrel", "a", 0), 3);
  EXPECT_EQ(ProfileLookup(path, "VANTREL", "B"), "two");
}

TEST(Profile, InvalidNamesAndUnwritablePlacesFailAndLeaveTheFileAlone) {
  TempDir dir;
  const std::string path = (dir / "vnt.ini").string();
  const std::string before = "[VANTREL]\r\nA=1\r\n";
  WriteFile(path, before);
  // These keys are refused: empty, blanks only, containing '=', starting with '[' or ';', or
  // containing a line break.
  for (const char* key : {"", "  ", "A=B", "[X", ";X", "a\nb"}) {
    EXPECT_FALSE(ProfileWriteString(path, "VANTREL", key, "v")) << key;
  }
  EXPECT_FALSE(ProfileWriteString(path, "VAN]TREL", "K", "v"));
  EXPECT_FALSE(ProfileWriteString(path, "", "K", "v"));
  EXPECT_FALSE(ProfileWriteString("", "VANTREL", "K", "v"));
  EXPECT_EQ(ReadFile(path), before);

  // The directory stays writable; only the file itself is read-only, and the write must still
  // fail.
  chmod(path.c_str(), 0444);
  EXPECT_FALSE(ProfileWriteString(path, "VANTREL", "A", "2")) << "read-only file";
  EXPECT_EQ(ReadFile(path), before);

  EXPECT_FALSE(ProfileWriteString((dir / "no/such/dir/vnt.ini").string(), "VANTREL", "A", "2"));
  EXPECT_FALSE(ProfileWriteString(dir.str(), "VANTREL", "A", "2")) << "a directory";
  // A refused write must leave the directory in place.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

TEST(Profile, FilesThatAreNotRegularNeverBlockAndAreNamedAsProblems) {
  TempDir dir;
  const std::string fifo = (dir / "fifo.ini").string();
  // This uses a FIFO with no writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // No writer ever opens the FIFO: a blocking open would hang here for good.
  EXPECT_EQ(ProfileLookup(fifo, "VANTREL", "K"), std::nullopt);
  EXPECT_EQ(ProfileReadString(fifo, "VANTREL", "K", "dflt", 100), "dflt");
  EXPECT_FALSE(ProfileWriteString(fifo, "VANTREL", "K", "v"));
  EXPECT_EQ(ProfileLookup("/dev/zero", "VANTREL", "K"), std::nullopt);

  const std::string big = (dir / "big.ini").string();
  // The file is the header plus kProfileMaxFileSize bytes, so it exceeds the limit by the header's
  // length.
  WriteFile(big, "[VANTREL]\nK=1\n" + std::string(kProfileMaxFileSize, ';'));
  const std::string junk = (dir / "junk.ini").string();
  WriteFile(junk, Bytes("\x7F"
                        "ELF\x02\x01\x01\x00\x00[x]\n"));
  const std::string nul_in_value = (dir / "nul.ini").string();
  WriteFile(nul_in_value, Bytes("[VANTREL]\nK=ab\0cd\n"));
  const std::string good = (dir / "good.ini").string();
  WriteFile(good, "[VANTREL]\nK=1\n");
  struct Case {
    std::string path;
    std::optional<std::string> problem;
  };
  // A problem is reported as text describing the path. A NUL inside a value, a missing file and an
  // empty path are not problems.
  const Case cases[] = {
      {fifo, "is a FIFO, not a regular file"},
      {"/dev/null", "is a device, not a regular file"},
      {dir.str(), "is a directory"},
      {big, "is larger than 1024 KiB"},
      {junk, "holds binary data, not settings"},
      // Read as far as it goes, like any profile file.
      {nul_in_value, std::nullopt},
      {good, std::nullopt},
      {(dir / "missing.ini").string(), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfileFileProblem(c.path, "VANTREL"), c.problem) << c.path;
  // An oversized file is not read at all, even though the key sits at its very start.
  EXPECT_EQ(ProfileLookup(big, "VANTREL", "K"), std::nullopt);
}

// A directory the writer may not create files in. Root may write anywhere, so the attempt then
// runs in a child process that has dropped to an unprivileged user.
TEST(Profile, ReadOnlyDirectoryRefusesTheWriteSilently) {
  TempDir dir;
  // Mode 0755 lets the unprivileged child pass through the temporary directory.
  chmod(dir.str().c_str(), 0755);
  const std::filesystem::path locked = dir / "locked";
  std::filesystem::create_directory(locked);
  const std::string path = (locked / "vnt.ini").string();
  const std::string before = "[VANTREL]\nA=1\n";
  WriteFile(path, before);
  chmod(path.c_str(), 0666);  // the file itself could be written in place
  // Mode 0555 forbids creating files in the directory, so a write that needs a new file there
  // cannot happen.
  chmod(locked.c_str(), 0555);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is set before the user, because after setuid the process may no longer change its
    // group. Exit 3 means the drop failed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    bool wrote = ProfileWriteString(path, "VANTREL", "A", "2");
    bool read_ok = ProfileReadInt(path, "VANTREL", "A", 0) == 1;
    // Exit 1 means the write wrongly succeeded, 2 means the old value could not be read, and 0 is
    // the expected outcome.
    _exit(wrote ? 1 : (read_ok ? 0 : 2));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(path), before);
  // Write permission is restored so the temporary directory can be removed.
  chmod(locked.c_str(), 0755);
}

TEST(Profile, WriteKeepsModeAndWritesThroughSymbolicLinks) {
  TempDir dir;
  const std::string real = (dir / "real.ini").string();
  const std::string link = (dir / "vnt.ini").string();
  WriteFile(real, "[VANTREL]\nA=1\n");
  chmod(real.c_str(), 0640);
  std::filesystem::create_symlink(real, link);
  // The write must update the link's target and keep the link and the target's 0640 mode.
  ASSERT_TRUE(ProfileWriteString(link, "VANTREL", "A", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[VANTREL]\nA=2\n");
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Each write rewrites the whole file from what it read, so the two threads' writes must be
// serialised for all 80 keys to survive.
TEST(Profile, WritesFromTwoThreadsAreNotLost) {
  TempDir dir;
  const std::string path = (dir / "vnt.ini").string();
  constexpr int kPerThread = 40;
  auto writer = [&](char prefix) {
    for (int i = 0; i < kPerThread; ++i) {
      ProfileWriteString(path, "VANTREL", std::string(1, prefix) + std::to_string(i),
                         std::to_string(i));
    }
  };
  std::thread a(writer, 'A');
  std::thread b(writer, 'B');
  a.join();
  b.join();
  for (char prefix : {'A', 'B'}) {
    for (int i = 0; i < kPerThread; ++i) {
      EXPECT_EQ(ProfileReadInt(path, "VANTREL", std::string(1, prefix) + std::to_string(i), -1), i);
    }
  }
}

// A process killed at any moment while it rewrites vnt.ini leaves the old or the new whole
// file on disk, never a mixture or a truncated file.
TEST(Profile, KilledWriterLeavesOldOrNewWholeFile) {
  TempDir dir;
  const std::string path = (dir / "vnt.ini").string();
  const std::string head = "; keep this comment\r\n[VANTREL]\r\nCOM=COM1\r\n";
  // The two values differ in length, so a torn or truncated overwrite would show up as a file
  // equal to none of the three whole versions.
  const std::string a(300000, 'a');
  const std::string b(200000, 'b');
  const std::string with_a = head + "BIG=" + a + "\r\n";
  const std::string with_b = head + "BIG=" + b + "\r\n";
  int seen_a = 0, seen_b = 0;
  // Twenty-five rounds are run, each killing the writer at a different delay.
  for (int round = 0; round < 25; ++round) {
    WriteFile(path, head);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child writes in an endless loop and ends only by the kill below.
      for (;;) {
        ProfileWriteString(path, "VANTREL", "BIG", a);
        ProfileWriteString(path, "VANTREL", "BIG", b);
      }
    }
    // Let the writer finish its first write, however slow this build is, then kill it at a
    // different moment of its later writes each round.
    for (int waited = 0; ReadFile(path) == head && waited < 20000; ++waited) usleep(500);
    // The extra delay is 300 µs per round: 0 µs in round 0 and 7200 µs in round 24.
    usleep(static_cast<useconds_t>(300 * round));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string now = ReadFile(path);
    const bool whole = now == head || now == with_a || now == with_b;
    ASSERT_TRUE(whole) << "round " << round << ": " << now.size() << " bytes";
    seen_a += now == with_a;
    seen_b += now == with_b;
  }
  // At least one round must catch a completed write; otherwise the kills proved nothing about
  // finished writes.
  EXPECT_GT(seen_a + seen_b, 0) << "the writer never completed a write";
}

}  // namespace
}  // namespace vnt
