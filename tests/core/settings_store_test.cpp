/*
 * Tests how SettingsStore finds its vnt.ini, what it reads and writes there, and how it turns
 * stored text into numbers. ResolvePath uses the registry's InstallPath only when that directory
 * holds a regular vnt.ini. Otherwise it uses the program directory, or a per-user config folder
 * when the program directory cannot be written. Reads fall back to each key's default when the
 * file is missing or unusable, and they are cut to each key's capacity. The fixture points the
 * user config, system config and drive C variables into one temporary directory, so the registry
 * file, autostart entry and settings files all stay inside it.
 */
#include "core/settings_store.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/dynlib.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// A program directory, an install directory and the registry files, all in one temporary
// directory; the process-wide program directory is put back afterwards.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // Both directories exist before the store resolves anything, so only the presence of vnt.ini
  // decides between them.
  SettingsStoreTest() {
    std::filesystem::create_directories(program_);
    std::filesystem::create_directories(install_);
    SetProgramDirectory(program_.string());
  }
  // Runs before the ScopedEnv members are destroyed, so the old program directory comes back while
  // the test's variables are still set.
  ~SettingsStoreTest() override { SetProgramDirectory(saved_program_dir_); }

  // With XDG_CONFIG_HOME redirected, this value lands in config/vantrel/registry.ini under the
  // temporary directory, which is why removing that file clears it.
  void SetInstallPath(const std::string& value) {
    RegistryWrite(RegistryRoot::kLocalMachine, "Software\\Morvane\\VANTREL", "InstallPath", value);
  }

  // Declared first, so it is built before the paths and variables derived from it and destroyed
  // after them.
  TempDir dir_;
  std::filesystem::path program_ = dir_ / "bin";
  std::filesystem::path install_ = dir_ / "inst";
  ScopedEnv user_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
  ScopedEnv system_{"VANTREL_SYSTEM_CONFIG_DIR", (dir_ / "etc").string()};
  // Maps the drive letter C onto the temporary directory, so "C:\inst" in a case below names
  // install_.
  ScopedEnv drive_c_{"VANTREL_DRIVE_C", dir_.str()};
  // Member initialisers run before the constructor body, so this captures the program directory in
  // effect before SetProgramDirectory replaces it.
  std::string saved_program_dir_ = ProgramDirectory();
  // Left unresolved; each test calls ResolvePath or SetPath itself.
  SettingsStore store_;
};

TEST_F(SettingsStoreTest, ResolvesInstallPathOnlyWhenItHoldsTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> install_path;  // nullopt: no registry value
    bool file_in_install;
    bool expect_install;
  };
  const std::string inst = install_.string();
  // Blanks around the value and one trailing slash or backslash are dropped, and a blank value
  // counts as none; the install directory wins only when it exists and holds vnt.ini.
  const std::vector<Case> cases = {
      {"no_install_path", std::nullopt, true, false},
      {"empty_install_path", "", true, false},
      {"blank_install_path", "  \t", true, false},
      {"without_trailing_separator", inst, true, true},
      {"with_trailing_slash", inst + "/", true, true},
      {"with_trailing_backslash", inst + "\\", true, true},
      {"blanks_around", "  " + inst + " \t", true, true},
      {"drive_path", "C:\\inst", true, true},
      {"drive_path_with_backslash", "C:\\inst\\", true, true},
      {"install_dir_without_file", inst, false, false},
      {"missing_install_dir", inst + "/gone", true, false},
  };
  for (const auto& c : cases) {
    // Clears the previous case's registry value, so a case without install_path really has none.
    std::filesystem::remove(dir_ / "config/vantrel/registry.ini");
    if (c.install_path) SetInstallPath(*c.install_path);
    std::filesystem::remove(install_ / "vnt.ini");
    // COM7 differs from the default COM1, so the Read check below shows which file was used.
    if (c.file_in_install) WriteFile(install_ / "vnt.ini", "[VANTREL]\r\nCOM=COM7\r\n");
    store_.ResolvePath();
    // Directory() always ends in "/", and Path() is that directory plus the file name.
    const std::string expected_dir = (c.expect_install ? install_ : program_).string() + "/";
    EXPECT_EQ(store_.Directory(), expected_dir) << c.name;
    EXPECT_EQ(store_.Path(), expected_dir + "vnt.ini") << c.name;
    EXPECT_EQ(store_.Read(keys::kCom), c.expect_install ? "COM7" : "COM1") << c.name;
    // When the program directory is writable, the library directory follows whichever directory
    // was chosen.
    EXPECT_EQ(store_.LibraryDirectory(), expected_dir) << c.name;
  }
}

// An installed copy: the program directory belongs to root, so the user's files go to
// $XDG_CONFIG_HOME/vantrel (or ~/.config/vantrel) while the libraries still load from the
// program directory. InstallPath with a vnt.ini keeps winning.
TEST_F(SettingsStoreTest, UnwritableProgramDirectoryMovesUserFilesToTheConfigFolder) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::optional<std::string> xdg_config_home;  // nullopt: unset
    bool install_path;
    fs::path expected_dir;
  };
  const fs::path home = dir_ / "home";
  // A relative XDG_CONFIG_HOME is treated as unset, so its case ends in $HOME/.config/vantrel like
  // the unset case. The install_path case comes last because nothing in the loop removes the
  // registry value again.
  const std::vector<Case> cases = {
      {"xdg_config_home", (dir_ / "xdg").string(), false, dir_ / "xdg/vantrel"},
      {"xdg_unset_uses_home", std::nullopt, false, home / ".config/vantrel"},
      {"relative_xdg_is_ignored", "rel/config", false, home / ".config/vantrel"},
      {"install_path_still_wins", (dir_ / "xdg").string(), true, install_},
  };
  // Present in every case but used only once InstallPath points at it.
  WriteFile(install_ / "vnt.ini", "[VANTREL]\r\nCOM=COM7\r\n");
  // The unprivileged child must be able to create xdg and home inside the temporary directory.
  fs::permissions(dir_.str(), fs::perms::all);
  // Mode 0555 takes write access away from everyone, the owner included.
  fs::permissions(program_, fs::perms(0555));
  ScopedEnv home_env("HOME", home.string());

  // Root may write to any folder, so the checks run in a child that gives up root first.
  auto check = [&]() -> std::string {
    std::ostringstream failures;
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) failures << what << "\n";
    };
    expect(!ProgramDirectoryWritable(), "program directory counts as writable");
    for (const auto& c : cases) {
      ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg_config_home ? c.xdg_config_home->c_str() : nullptr);
      // The folders are removed so each case checks that the store creates them, with mode 0700.
      fs::remove_all(dir_ / "xdg");
      fs::remove_all(home);
      if (c.install_path) SetInstallPath(install_.string());
      store_.ResolvePath();
      const std::string expected = c.expected_dir.string() + "/";
      const std::string name = std::string(c.name) + ": ";
      expect(store_.Directory() == expected, name + "directory " + store_.Directory());
      expect(store_.Path() == expected + "vnt.ini", name + "path " + store_.Path());
      // Outside the install case, libraries keep loading from the read-only program directory.
      const std::string library = c.install_path ? expected : program_.string() + "/";
      expect(store_.LibraryDirectory() == library, name + "library " + store_.LibraryDirectory());
      if (c.install_path) {
        expect(store_.Read(keys::kCom) == "COM7", name + "install settings not read");
        continue;
      }
      expect(DataDirectory() == expected, name + "data directory " + DataDirectory());
      const auto perms = fs::status(c.expected_dir).permissions() & fs::perms::all;
      expect(perms == fs::perms::owner_all, name + "folder not 0700");
      // The first write has to create vnt.ini inside the new folder.
      store_.WriteString("COM", "COM3");
      expect(store_.Read(keys::kCom) == "COM3", name + "write not read back");
      expect(fs::is_regular_file(c.expected_dir / "vnt.ini"), name + "no vnt.ini");
    }
    return failures.str();
  };
  // The group is dropped before the user, because a process that is no longer root cannot change
  // its group. Exit code 3 marks a failed drop, and the empty pattern accepts any stderr.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const std::string failures = check();
        std::fputs(failures.c_str(), stderr);
        _exit(failures.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Gives the owner write access to the program directory again once the child has finished.
  fs::permissions(program_, fs::perms::owner_all);
}

// A program directory that is missing stays the answer: writing there fails visibly instead
// of going somewhere else unnoticed.
TEST_F(SettingsStoreTest, MissingProgramDirectoryIsNotReplaced) {
  // A directory that does not exist still counts as writable, and DataDirectory returns it
  // unchanged.
  SetProgramDirectory((dir_ / "gone/bin").string());
  EXPECT_TRUE(ProgramDirectoryWritable());
  EXPECT_EQ(DataDirectory(), (dir_ / "gone/bin").string() + "/");
  store_.ResolvePath();
  EXPECT_EQ(store_.Directory(), (dir_ / "gone/bin").string() + "/");
}

// The install path holds a directory named vnt.ini rather than a regular file, so it is passed
// over.
TEST_F(SettingsStoreTest, AFileNamedLikeTheSettingsButADirectoryIsIgnored) {
  SetInstallPath(install_.string());
  std::filesystem::create_directory(install_ / "vnt.ini");
  store_.ResolvePath();
  EXPECT_EQ(store_.Directory(), program_.string() + "/");
}

TEST_F(SettingsStoreTest, AnUnusableFileIsReportedOnceNamingIt) {
  const std::string path = (program_ / "vnt.ini").string();
  // No InstallPath is set, so the store resolves to the program directory.
  store_.ResolvePath();
  test::RecordingUiPort ui;
  // No file yet, or a good one: nothing to say.
  store_.ReportFileProblem(ui);
  WriteFile(path, "[VANTREL]\r\nCOM=COM2\r\n");
  store_.ReportFileProblem(ui);
  EXPECT_TRUE(ui.AllLines().empty());

  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  // FileProblem re-examines the path on each call, so a directory that replaces the good file is
  // noticed without resolving again.
  EXPECT_EQ(store_.FileProblem(), "is a directory");
  ::testing::internal::CaptureStderr();
  store_.ReportFileProblem(ui);
  // The second call adds nothing: the problem is reported once, to the UI and to stderr with a
  // "vantrel: " prefix.
  store_.ReportFileProblem(ui);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string line = "Settings file " + path + " is a directory: default settings are used.";
  EXPECT_EQ(ui.AllLines(), std::vector<std::string>{line});
  EXPECT_EQ(said, "vantrel: " + line + "\n");
  // An unusable file gives the same defaults as a missing one.
  EXPECT_EQ(store_.Read(keys::kCom), "COM1");
}

TEST_F(SettingsStoreTest, EveryKeyHasItsDefaultWithoutAFileAndTheFirstWriteCreatesIt) {
  store_.ResolvePath();
  using Default = std::variant<int, std::string>;
  struct Case {
    std::string key;
    Default expected;
  };
  const std::vector<Case> cases = {
      {"COM", "COM1"},
      {"COMBaudRate", "9600"},
      {"AUTOMODE", 0},
      {"MINIMIZE", 0},
      {"RUN", 1},
      {"LIBVER", 0},
      {"MULTI_ODBC_MODE", 0},
      {"MULTI_FILE_MODE", 1},
      {"MULTI_KEYB_MODE", 0},
      {"LOG_DIR", "C:\\VAZORO\\LOGFILE"},
      {"LOG_FILE", "VNT_LOG.TXT"},
      {"LOG_FIELDS", "BARCODE,CODTYPE,TIMESTAMP,SYSTIME,SCANNERID"},
      {"HALTTIMER", "1"},
      {"READHOTKEY", "0|0|0|0|0"},
      {"ERASEHOTKEY", "0|0|0|0|0"},
      {"KEYFIELDS", "BARCODE,CODTYPE,TIMESTAMP,SYSTIME,SCANNERID{ENTER}"},
      {"KEYDELAY", "1"},
      {"CHECKCAPS", "1"},
      {"PREEVENT", 0},
      {"PSTEVENT", 0},
      {"PREVBSFILE", "NONE"},
      {"PSTVBSFILE", "NONE"},
      {"PREVBSFUNC", "Startvb"},
      {"PSTVBSFUNC", "Startvb"},
      {"PREOPSYSCOMMAND", ""},
      {"PSTOPSYSFOLDER", ""},
      {"PREOPSYSPARMS", ""},
      {"PSTACTIVATEWIN", ""},
  };
  // The key table, looked up by the name the file uses.
  auto table_default = [](const std::string& name) -> std::optional<Default> {
    for (const keys::IntKey* k :
         {&keys::kAutoMode, &keys::kMinimize, &keys::kRun, &keys::kLibVer, &keys::kMultiOdbcMode,
          &keys::kMultiFileMode, &keys::kMultiKeybMode}) {
      if (k->name == name) return Default(k->fallback);
    }
    for (const keys::TextKey* k :
         {&keys::kCom, &keys::kComBaudRate, &keys::kLogDir, &keys::kLogFile, &keys::kLogFields,
          &keys::kHaltTimer, &keys::kReadHotKey, &keys::kEraseHotKey, &keys::kKeyFields,
          &keys::kKeyDelay, &keys::kCheckCaps}) {
      if (k->name == name) return Default(std::string(k->fallback));
    }
    for (auto prefix : {keys::kPreReadPrefix, keys::kPostReadPrefix}) {
      if (keys::EventKeyName(prefix, keys::kEventType.name) == name) {
        return Default(keys::kEventType.fallback);
      }
      for (const keys::TextKey* k :
           {&keys::kEventVbsFile, &keys::kEventVbsFunc, &keys::kEventOpSysCommand,
            &keys::kEventOpSysFolder, &keys::kEventOpSysParms, &keys::kEventActivateWin}) {
        if (keys::EventKeyName(prefix, k->name) == name) return Default(std::string(k->fallback));
      }
    }
    return std::nullopt;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table_default(c.key), c.expected) << c.key << " in the key table";
  }
  // Checks the defaults through the store itself, with no file present.
  EXPECT_EQ(store_.Read(keys::kMultiFileMode), 1);
  EXPECT_EQ(store_.Read(keys::kLogFields), "BARCODE,CODTYPE,TIMESTAMP,SYSTIME,SCANNERID");
  EXPECT_EQ(store_.ReadEvent(keys::kPostReadPrefix, keys::kEventVbsFunc), "Startvb");
  EXPECT_EQ(store_.ReadEvent(keys::kPreReadPrefix, keys::kEventType), 0);
  EXPECT_FALSE(std::filesystem::exists(program_ / "vnt.ini")) << "reading creates nothing";

  store_.WriteString(keys::kVersion, keys::kVersionValue);
  // The first write creates the file with its section header and CRLF line ends.
  EXPECT_EQ(ReadFile(program_ / "vnt.ini"), "[VANTREL]\r\nVersion=V3.0\r\n");
}

TEST_F(SettingsStoreTest, ReadsAreCutToTheirKeysCapacities) {
  const std::filesystem::path file = program_ / "vnt.ini";
  // Sets the path directly, without going through ResolvePath.
  store_.SetPath(file.string(), program_.string());
  store_.WriteString("READHOTKEY", "1|0|0|0|65 and more");
  store_.WriteString("LOG_DIR", std::string(3000, 'd'));
  store_.WriteEvent(keys::kPreReadPrefix, keys::kEventOpSysCommand.name, std::string(1500, 'c'));
  store_.WriteString("COMBaudRate", "115200");
  // "1|0|0|0|65 and more" is cut to its first 14 characters, "1|0|0|0|65 and".
  EXPECT_EQ(store_.Read(keys::kReadHotKey), "1|0|0|0|65 and");
  EXPECT_EQ(store_.Read(keys::kLogDir), std::string(2047, 'd'));
  EXPECT_EQ(store_.ReadEvent(keys::kPreReadPrefix, keys::kEventOpSysCommand),
            std::string(1023, 'c'));
  EXPECT_EQ(store_.Read(keys::kComBaudRate), "115200");
  EXPECT_EQ(store_.StoredBaudRate(), 115200);
  // Only reads are cut: the file still holds all 1500 characters.
  EXPECT_EQ(ProfileLookup(file.string(), "VANTREL", "PREOPSYSCOMMAND")->size(), 1500u);
}

TEST_F(SettingsStoreTest, MissingDirectoryGivesDefaultsAndIgnoresWrites) {
  // The directory does not exist, so writes are dropped and the directory is not created.
  store_.SetPath((dir_ / "gone/vnt.ini").string(), (dir_ / "gone").string());
  store_.WriteString("AUTOMODE", "1");
  EXPECT_EQ(store_.Read(keys::kAutoMode), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
  // A store that was never resolved or given a path also reads defaults, such as RUN 1.
  SettingsStore unresolved;
  unresolved.WriteString("AUTOMODE", "1");
  EXPECT_EQ(unresolved.Read(keys::kRun), 1);
}

TEST_F(SettingsStoreTest, RunSettingWritesTheKeyAndTheRunValue) {
  store_.SetPath((program_ / "vnt.ini").string(), program_.string());
  // Under XDG_CONFIG_HOME, which the fixture points at dir_/config.
  const std::string entry = (dir_ / "config/autostart/vantrel.desktop").string();
  const auto run_value = [] {
    return RegistryRead(RegistryRoot::kLocalMachine, kRunKeyPath, "VANTREL");
  };

  // Writes the RUN key, a quoted program path as the registry run value, and an autostart desktop
  // entry that is not hidden.
  store_.WriteRunSetting(true);
  EXPECT_EQ(store_.Read(keys::kRun), 1);
  EXPECT_EQ(run_value(), "\"" + program_.string() + "/vantrel\"");
  EXPECT_EQ(ProfileLookup(entry, "Desktop Entry", "Exec"), program_.string() + "/vantrel");
  EXPECT_EQ(ProfileLookup(entry, "Desktop Entry", "Hidden"), "false");

  store_.WriteRunSetting(false);
  EXPECT_EQ(store_.Read(keys::kRun), 0);
  // Switching off leaves a single blank as the run value and hides the desktop entry.
  EXPECT_EQ(run_value(), " ");
  EXPECT_EQ(ProfileLookup(entry, "Desktop Entry", "Hidden"), "true");
}

TEST(SettingsConversions, PortArgumentIsTheNumberAfterComMinusOne) {
  struct Case {
    const char* text;
    int expected;
  };
  // Only upper-case "COM" is taken as the prefix. The number after it is taken even past blanks or
  // a repeated prefix, and a decimal part is dropped. A bare number counts too ("7" gives 6), text
  // with no number gives -1, and an overflowing number is clamped to INT_MAX before one is
  // subtracted.
  const Case cases[] = {
      {"COM1", 0},   {"COM16", 15},  {" COM3 ", 2}, {"COM 4", 3},
      {"COM3.9", 2}, {"COMCOM5", 4}, {"COM", -1},   {"", -1},
      {"abc", -1},   {"com3", -1},   {"7", 6},      {"COM99999999999", INT_MAX - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsStore::PortArgument(c.text), c.expected) << c.text;
}

TEST(SettingsConversions, BaudRateRoundsToNearestWithTiesToEven) {
  struct Case {
    const char* text;
    int expected;
  };
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 9601.5 gives 9602.
  // Trailing text is ignored, values beyond the int range clamp to INT_MAX or INT_MIN, and text
  // that is not a number, "inf" included, gives 0.
  const Case cases[] = {
      {"9600", 9600},     {" 115200 ", 115200}, {"2.5", 2},        {"3.5", 4},
      {"9600.5", 9600},   {"9601.5", 9602},     {"9600.49", 9600}, {"-0.5", 0},
      {"1e3", 1000},      {"abc", 0},           {"", 0},           {"19200bps", 19200},
      {"1e999", INT_MAX}, {"-1e999", INT_MIN},  {"1e-999", 0},     {"inf", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsStore::BaudRate(c.text), c.expected) << c.text;
}

TEST(SettingsConversions, DecimalValueReadsTheLeadingNumberOnly) {
  struct Case {
    const char* text;
    double expected;
  };
  // Only a leading decimal number counts. "1e" reads as 1, "nan" and hex give 0, and a value too
  // small to represent underflows to 0.
  const Case cases[] = {
      {" 12.5xyz", 12.5},
      {"-3", -3.0},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"1e", 1.0},
      {"1e+2", 100.0},
      {"nan", 0.0},
      {"0x10", 0.0},
      {".", 0.0},
      {"-", 0.0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DecimalValue(c.text), c.expected) << c.text;
  // TruncatedValue cuts toward zero, so -2.9 gives -2, and it clamps values beyond the int range.
  EXPECT_EQ(TruncatedValue("2.9"), 2);
  EXPECT_EQ(TruncatedValue("-2.9"), -2);
  EXPECT_EQ(TruncatedValue("1e20"), INT_MAX);
}

}  // namespace
}  // namespace vnt
