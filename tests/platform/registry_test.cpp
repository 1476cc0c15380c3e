/*
 * Tests the registry emulation, which keeps each registry root in an INI-style file under
 * configuration directories taken from environment variables. The fixture gives every test fresh
 * user and system directories. Reads look in the user file before the system file, and writes to
 * either root land in the user file. Key and value names match without regard to case. Writing a
 * value under the Run key also keeps an autostart desktop entry in step with it.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/profile.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::ScopedEnv;

constexpr const char* kInstallKey = "Software\\Morvane\\VANTREL";

// User and system configuration directories inside a temporary directory.
class RegistryTest : public ::testing::Test {
 protected:
  // dir_ is declared first so it is built before the ScopedEnv members that use its path, and
  // destroyed only after they have restored the environment.
  TempDir dir_;
  // The user file and the autostart entries both derive from this variable:
  // user/vantrel/registry.ini and user/autostart/<name>.desktop.
  ScopedEnv user_{"XDG_CONFIG_HOME", (dir_ / "user").string()};
  ScopedEnv system_{"VANTREL_SYSTEM_CONFIG_DIR", (dir_ / "system").string()};

  std::filesystem::path SystemFile() const { return dir_ / "system/vantrel/registry.ini"; }
  std::filesystem::path Entry() const { return dir_ / "user/autostart/vantrel.desktop"; }
};

// The three paths come only from the two variables the fixture sets, and the name passed to
// AutostartEntryPath becomes the .desktop file name.
TEST_F(RegistryTest, FilesFollowTheEnvironment) {
  EXPECT_EQ(RegistryUserFile(), (dir_ / "user/vantrel/registry.ini").string());
  EXPECT_EQ(RegistrySystemFile(), SystemFile().string());
  EXPECT_EQ(AutostartEntryPath("VANTREL"), Entry().string());
}

TEST_F(RegistryTest, UserValueOverridesSystemValueAndMissingReadsEmpty) {
  // The fixture does not create the system directory, so the test builds it before writing the
  // system file by hand.
  std::filesystem::create_directories(SystemFile().parent_path());
  WriteFile(SystemFile(),
            "[HKEY_LOCAL_MACHINE\\Software\\Morvane\\VANTREL]\nInstallPath=/opt/vantrel\n");
  EXPECT_EQ(RegistryRead(RegistryRoot::kLocalMachine, kInstallKey, "InstallPath"), "/opt/vantrel");
  EXPECT_EQ(RegistryRead(RegistryRoot::kLocalMachine, "SOFTWARE\\MORVANE\\vantrel", "installpath"),
            "/opt/vantrel");
  // The value exists only under the local machine section, so the current user root reads empty.
  EXPECT_EQ(RegistryRead(RegistryRoot::kCurrentUser, kInstallKey, "InstallPath"), "");
  // A missing value reads as the empty string, which a caller cannot tell apart from a stored
  // empty value.
  EXPECT_EQ(RegistryRead(RegistryRoot::kLocalMachine, kInstallKey, "Other"), "");

  // The write goes to the user file, whose value then shadows the system file's /opt/vantrel.
  ASSERT_TRUE(RegistryWrite(RegistryRoot::kLocalMachine, kInstallKey, "InstallPath", "/home/x"));
  EXPECT_EQ(RegistryRead(RegistryRoot::kLocalMachine, kInstallKey, "InstallPath"), "/home/x");
  // An empty user value still counts as present.
  ASSERT_TRUE(RegistryWrite(RegistryRoot::kLocalMachine, kInstallKey, "InstallPath", ""));
  // Reading gives "" here rather than falling back to the system file's value.
  EXPECT_EQ(RegistryRead(RegistryRoot::kLocalMachine, kInstallKey, "InstallPath"), "");
}

TEST_F(RegistryTest, TextsRoundTripExactlyAndLongOnesAreCut) {
  // Leading and trailing blanks, quotes, '=' and ';', and backslashes must all come back
  // unchanged.
  const std::string texts[] = {" ", "  padded  ", "\"quoted\"", "a=b;c", "C:\\Program Files\\V"};
  for (const auto& text : texts) {
    ASSERT_TRUE(RegistryWrite(RegistryRoot::kCurrentUser, "Software\\T", "V", text)) << text;
    EXPECT_EQ(RegistryRead(RegistryRoot::kCurrentUser, "Software\\T", "V"), text);
  }
  ASSERT_TRUE(
      RegistryWrite(RegistryRoot::kCurrentUser, "Software\\T", "V", std::string(5000, 'z')));
  EXPECT_EQ(RegistryRead(RegistryRoot::kCurrentUser, "Software\\T", "V"), std::string(2047, 'z'));
  EXPECT_FALSE(std::filesystem::exists(Entry())) << "only the Run key has an autostart entry";
}

TEST_F(RegistryTest, RunValueWritesAndThenHidesTheAutostartEntry) {
  // The command is a quoted path that contains a space, and the Exec line keeps those quotes as
  // given.
  ASSERT_TRUE(RegistryWrite(RegistryRoot::kLocalMachine, kRunKeyPath, "VANTREL",
                            "\"/opt/my app/vantrel\""));
  const std::string entry = Entry().string();
  EXPECT_EQ(ReadFile(entry),
            "[Desktop Entry]\nType=Application\nName=VANTREL\nExec=\"/opt/my app/vantrel\"\n"
            "Hidden=false\nX-GNOME-Autostart-enabled=true\n");
  // A line the user added survives both changes.
  WriteFile(entry, ReadFile(entry) + "Comment=mine\n");

  // A single blank reads back exactly as " ". It turns the existing entry off with Hidden=true and
  // leaves Exec and the added Comment line untouched.
  ASSERT_TRUE(RegistryWrite(RegistryRoot::kLocalMachine, kRunKeyPath, "VANTREL", " "));
  EXPECT_EQ(RegistryRead(RegistryRoot::kLocalMachine, kRunKeyPath, "VANTREL"), " ");
  EXPECT_EQ(ProfileLookup(entry, "Desktop Entry", "Hidden"), "true");
  EXPECT_EQ(ProfileLookup(entry, "Desktop Entry", "Comment"), "mine");
  EXPECT_EQ(ReadFile(entry).find("Exec=\"/opt/my app/vantrel\"\n") != std::string::npos, true);

  // Writing a command again sets Hidden=false and still keeps the user's line.
  ASSERT_TRUE(RegistryWrite(RegistryRoot::kLocalMachine, kRunKeyPath, "VANTREL",
                            "\"/opt/my app/vantrel\""));
  EXPECT_EQ(ProfileLookup(entry, "Desktop Entry", "Hidden"), "false");
  EXPECT_EQ(ProfileLookup(entry, "Desktop Entry", "Comment"), "mine");
}

// Clearing the value when no entry exists leaves no file behind.
TEST_F(RegistryTest, ClearingTheRunValueCreatesNoEntry) {
  ASSERT_TRUE(RegistryWrite(RegistryRoot::kLocalMachine, kRunKeyPath, "VANTREL", " "));
  EXPECT_FALSE(std::filesystem::exists(Entry()));
}

TEST_F(RegistryTest, ExecLineEscapesWhatTheDesktopEntrySyntaxReserves) {
  struct Case {
    const char* run_value;
    const char* exec;
  };
  // Case 2 traced: '$' and '`' each get two backslashes in front, one backslash becomes four, and
  // '%' becomes "%%". Case 3 keeps arguments after the closing quote as they are. Case 4 wraps an
  // unquoted path in quotes.
  const Case cases[] = {
      {"\"/opt/v/vantrel\"", "\"/opt/v/vantrel\""},
      {"\"/o/a$b\\c%d`e/vantrel\"", "\"/o/a\\\\$b\\\\\\\\c%%d\\\\`e/vantrel\""},
      {"\"/opt/v/vantrel\" /MINIMIZE", "\"/opt/v/vantrel\" /MINIMIZE"},
      {"/usr/bin/vantrel", "\"/usr/bin/vantrel\""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(RegistryWrite(RegistryRoot::kLocalMachine, kRunKeyPath, "VANTREL", c.run_value));
    const std::string content = ReadFile(Entry());
    EXPECT_NE(content.find("\nExec=" + std::string(c.exec) + "\n"), std::string::npos)
        << c.run_value << "\n"
        << content;
  }
  // A value name that is not a plain file name is refused, as is a command that contains a
  // newline.
  EXPECT_FALSE(RegistryWrite(RegistryRoot::kLocalMachine, kRunKeyPath, "../evil", "\"/x\""));
  EXPECT_FALSE(RegistryWrite(RegistryRoot::kLocalMachine, kRunKeyPath, "VANTREL", "\"/x\ny\""));
}

}  // namespace
}  // namespace vnt
