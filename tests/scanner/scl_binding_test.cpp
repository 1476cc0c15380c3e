/*
 * Checks how SclBinding chooses, loads, binds, reloads and unloads a scl build, using one fixture
 * shared library copied into temporary directories under each build's file name. Start-up takes
 * the build from the LIBVER key and loads it from the settings directory. Reload takes the build
 * from a version string, writes LIBVER and loads from the program directory. Probe opens the same
 * copy with RTLD_NOLOAD, so the tests can read the fixture's probe_ counters and see which file
 * the binding actually mapped. A fatal-exit hook counts exits instead of ending the process, so
 * the failure paths can be inspected afterwards.
 */
#include "scanner/scl_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/settings_store.h"
#include "resources/message_catalogue.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using test::RecordingUiPort;
using test::TempDir;
using test::WriteFile;

// TearDown sets the program directory back to this value, so tests that run later see the real
// builds again.
const fs::path kProgramDir = VANTREL_PROGRAM_DIR;
// Loading this fixture raises exactly the two boxes in kMissingNameBoxes, for sclReadRawData and
// sclSetDTR. Every other entry point named in the tests binds.
const fs::path kFixtureLibrary = kProgramDir / "libscl_missing_names.so";
// The index equals the LIBVER value, from 0 to 3, as the last test relies on. Odd indices are the
// debug builds, which is why DebugBuild is compared with libver % 2.
const char* const kBuildFiles[] = {"libscl135.so", "libscl135d.so", "libscl120.so",
                                   "libscl120d.so"};

// Builds the expected second error box text: the prefix, the path, CRLF, the catalogue message,
// then kSupportAddress. For example, FailureText("LoadLibrary ", dir / "libscl135.so") begins
// "LoadLibrary <dir>/libscl135.so\r\n".
std::string FailureText(const std::string& prefix, const fs::path& path) {
  return prefix + path.string() + "\r\n" +
         Msg(4451,
             "Error #1401 Loading Comm Library Failed. Please Contact Tech.Support at "
             "email: ") +
         kSupportAddress;
}

// A handle on a fixture build the binding has loaded, for reading back what the program
// asked of it. Holding it keeps the build mapped after the binding frees it.
class Probe {
 public:
  // RTLD_NOLOAD returns a handle only if that exact file is already mapped. Each copy lives at its
  // own path, so Loaded() shows which copy the binding chose.
  explicit Probe(const fs::path& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
  ~Probe() {
    if (handle_) dlclose(handle_);
  }
  bool Loaded() const { return handle_ != nullptr; }
  // Calls a no-argument export of the fixture. The value -1000 marks a name the fixture does not
  // export, so it cannot be confused with any counter value.
  int32_t Get(const char* name) const {
    auto fn = reinterpret_cast<int32_t (*)()>(dlsym(handle_, name));
    return fn ? fn() : -1000;
  }
  // Sets the fixture's hold flag. While it is 1, a sclGetCTS call inside the fixture does not
  // return, and probe_in_cts reports that it has started.
  void HoldCts(int32_t hold) const {
    reinterpret_cast<void (*)(int32_t)>(dlsym(handle_, "probe_hold_cts"))(hold);
  }

 private:
  void* handle_;
};

// A settings directory and a program directory of their own, each with copies of the
// fixture build under the names given; every copy is a separate module with its own state.
class SclBindingTest : public ::testing::Test {
 protected:
  // The second SetPath argument is the directory that start-up loads from, and it ends in "/".
  // Passing an empty string makes start-up use the program directory instead.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kFixtureLibrary)) << kFixtureLibrary;
    fs::create_directories(settings_dir_);
    fs::create_directories(program_dir_);
    context_.settings.SetPath((settings_dir_ / "vnt.ini").string(),
                              settings_dir_.string() + "/");
    SetProgramDirectory(program_dir_.string());
    context_.fatal_exit.Install([this](const FatalError&) { ++fatal_exits_; });
  }
  // The binding is unloaded before the program directory is restored, so no module from this
  // test's temporary directory stays loaded by it.
  void TearDown() override {
    binding_.Unload();
    SetProgramDirectory(kProgramDir.string());
  }
  SclBinding& Scl() { return binding_; }
  SettingsStore& Settings() { return context_.settings; }

  // overwrite_existing lets a loop install the same name again in a later row.
  void InstallFixture(const fs::path& dir, const char* file) {
    fs::copy_file(kFixtureLibrary, dir / file, fs::copy_options::overwrite_existing);
  }
  void InstallAllBuilds(const fs::path& dir) {
    for (const char* file : kBuildFiles) InstallFixture(dir, file);
  }
  // Replaces the whole settings file, so any key written by an earlier Reload is gone.
  void WriteLibVer(const std::string& value) {
    WriteFile(settings_dir_ / "vnt.ini", "[VANTREL]\r\nLIBVER=" + value + "\r\n");
  }
  // Joins caption and text with "|" so the result compares directly with kMissingNameBoxes.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_.Boxes()) texts.push_back(box.caption + "|" + box.text);
    return texts;
  }

  TempDir temp_;
  fs::path settings_dir_ = temp_ / "settings";
  fs::path program_dir_ = temp_ / "program";
  test::RecordingContext context_;
  RecordingUiPort& ui_ = context_.ui;
  // Declared after context_ because the binding is built from it; members are initialised in
  // declaration order.
  SclBinding binding_{context_};
  int fatal_exits_ = 0;
};

const std::vector<std::string> kMissingNameBoxes = {
    "Fatal|SysErr:\r\nGetProcAddress:sclReadRawData failed!",
    "Fatal|SysErr:\r\nGetProcAddress:sclSetDTR failed!",
};

// LIBVER maps to a build as 0 to libscl135.so, 1 to libscl135d.so, 2 to libscl120.so and 3 to
// libscl120d.so. An absent file acts like 0, and 7 gives libscl120d.so. For example, LIBVER=2
// yields libscl120.so with DebugBuild 0, and debug mode is never set, so the probe reads -1.
TEST_F(SclBindingTest, StartupLoadsTheBuildLibVerChooses) {
  struct Row {
    std::optional<std::string> libver;
    const char* file;
    int debug;
  };
  const Row rows[] = {
      {std::nullopt, "libscl135.so", 0}, {"0", "libscl135.so", 0},  {"1", "libscl135d.so", 1},
      {"2", "libscl120.so", 0},          {"3", "libscl120d.so", 1}, {"7", "libscl120d.so", 1},
  };
  InstallAllBuilds(settings_dir_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.libver.value_or("absent"));
    if (row.libver) {
      WriteLibVer(*row.libver);
    } else {
      fs::remove(settings_dir_ / "vnt.ini");
    }
    // LoadAtStartup answers 1 on success and 0 on failure.
    ASSERT_EQ(Scl().LoadAtStartup(), 1);
    Probe probe(settings_dir_ / row.file);
    ASSERT_TRUE(probe.Loaded());
    EXPECT_EQ(Scl().FileName(), row.file);
    EXPECT_EQ(Scl().DebugBuild(), row.debug);
    // Debug mode is switched on only for a debug build, and never off at load.
    EXPECT_EQ(probe.Get("probe_debug_mode"), row.debug ? 1 : -1);
    EXPECT_EQ(probe.Get("probe_debug_mode_on_calls"), row.debug);
    // Unloading each row lets the next row's Probe see only the copy that row loaded.
    Scl().Unload();
  }
  EXPECT_EQ(fatal_exits_, 0);
}

TEST_F(SclBindingTest, MissingEntryPointsAreReportedAndAnswerGeneralError) {
  InstallFixture(settings_dir_, "libscl135.so");
  ASSERT_EQ(Scl().LoadAtStartup(), 1);
  EXPECT_EQ(BoxTexts(), kMissingNameBoxes);
  for (const auto& box : ui_.Boxes()) EXPECT_EQ(box.style, kMbSystemModal);
  EXPECT_EQ(fatal_exits_, 0);
  EXPECT_TRUE(Scl().IsLoaded());

  unsigned char bytes[16] = {};
  char text[64] = {};
  // Entry points that failed to bind answer SCL_GENERAL_ERROR instead of being called.
  EXPECT_EQ(Scl().Call(&CommLibrary::sclSetDTR, 1), SCL_GENERAL_ERROR);
  EXPECT_EQ(Scl().Call(&CommLibrary::sclReadRawData, bytes, 16), SCL_GENERAL_ERROR);
  // The bound ones reach the library; the retry count was set once after binding.
  EXPECT_EQ(Scl().Call(&CommLibrary::sclGetRetryCount), 5);
  EXPECT_EQ(Scl().Call(&CommLibrary::sclReadData), 3);
  EXPECT_EQ(Scl().Call(&CommLibrary::sclGetCTS), 1);
  // These values are fixed answers of the fixture. sclGetParam echoes the parameter number into
  // the first byte, as the next check shows.
  EXPECT_EQ(Scl().Call(&CommLibrary::sclGetPacket, bytes, 2, 1024), 10);
  EXPECT_EQ(Scl().Call(&CommLibrary::sclGetParam, 35, bytes, 1), 0);
  EXPECT_EQ(bytes[0], 35);
  EXPECT_EQ(Scl().Call(&CommLibrary::sclGetDllVersion, text, 64), 0);
  EXPECT_STREQ(text, "missing-names fixture");
}

TEST_F(SclBindingTest, StartupWithoutASettingsDirectoryLoadsFromTheProgramDirectory) {
  InstallFixture(program_dir_, "libscl135.so");
  // With an empty settings directory, start-up falls back to the program directory.
  Settings().SetPath((settings_dir_ / "vnt.ini").string(), "");
  ASSERT_EQ(Scl().LoadAtStartup(), 1);
  EXPECT_TRUE(Probe(program_dir_ / "libscl135.so").Loaded());
}

// Each row must end in exactly two boxes and one fatal exit. The binding must be left unloaded, so
// calls answer SCL_GENERAL_ERROR.
TEST_F(SclBindingTest, StartupLoadFailureShowsBothBoxesAndEndsTheProgram) {
  struct Row {
    const char* name;
    const char* content;  // nullptr: no file at all
  };
  const Row rows[] = {{"no file", nullptr}, {"not a library", "plain text, not a library\n"}};
  // The build beside the program does not count: start-up loads from the settings directory.
  InstallAllBuilds(program_dir_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Boxes from earlier rows are skipped by slicing from this index.
    size_t first_box = ui_.Boxes().size();
    fatal_exits_ = 0;
    fs::path path = settings_dir_ / "libscl135.so";
    fs::remove(path);
    if (row.content) WriteFile(path, row.content);

    EXPECT_EQ(Scl().LoadAtStartup(), 0);
    EXPECT_EQ(fatal_exits_, 1);
    auto all_boxes = ui_.Boxes();
    std::vector<RecordingUiPort::Box> boxes(all_boxes.begin() + first_box, all_boxes.end());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "GetLastError");
    // Only the path is checked in the first box; the rest of its text comes from the loader.
    EXPECT_NE(boxes[0].text.find(path.string()), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].style, kMbSystemModal | kMbIconError | kMbSetForeground);
    EXPECT_EQ(boxes[1].caption, "Error Report");
    EXPECT_EQ(boxes[1].text, FailureText("LoadLibrary ", path));
    EXPECT_EQ(boxes[1].style, kMbSystemModal | kMbIconError);
    EXPECT_FALSE(Scl().IsLoaded());
    EXPECT_EQ(Scl().Call(&CommLibrary::sclGetCTS), SCL_GENERAL_ERROR);
  }
}

// The list text is matched without regard to case: "1.2" or "1.3.5", optionally followed by
// "DEBUG". An empty string counts as 1.3.5 release. For example, "version 1.2 debug" gives LIBVER
// 3 and libscl120d.so, loaded from the program directory.
TEST_F(SclBindingTest, ReloadLoadsTheListedBuildFromTheProgramDirectory) {
  struct Row {
    const char* list_text;
    int libver;
    const char* file;
    int debug;
  };
  const Row rows[] = {
      {"Version 1.2", 2, "libscl120.so", 0},        {"Version 1.2 DEBUG", 3, "libscl120d.so", 1},
      {"version 1.2 debug", 3, "libscl120d.so", 1}, {"Version 1.3.5 DEBUG", 1, "libscl135d.so", 1},
      {"Version 1.3.5", 0, "libscl135.so", 0},      {"", 0, "libscl135.so", 0},
  };
  // Start-up with LIBVER=7 needs libscl120d.so in the settings directory.
  InstallFixture(settings_dir_, "libscl120d.so");
  InstallAllBuilds(program_dir_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list_text);
    WriteLibVer("7");  // differs from every row, so each row reloads
    ASSERT_EQ(Scl().LoadAtStartup(), 1);
    ASSERT_EQ(Scl().Reload(row.list_text), 1);
    EXPECT_EQ(Settings().ReadInt("LIBVER", -1), row.libver);
    EXPECT_EQ(Scl().FileName(), row.file);
    EXPECT_EQ(Scl().DebugBuild(), row.debug);
    Probe probe(program_dir_ / row.file);
    ASSERT_TRUE(probe.Loaded());
    // A retry count of 5 on the new module shows that the reload bound it and set the count again.
    EXPECT_EQ(probe.Get("sclGetRetryCount"), 5);
    EXPECT_EQ(probe.Get("probe_debug_mode"), row.debug ? 1 : -1);
    Scl().Unload();
  }
  EXPECT_EQ(fatal_exits_, 0);
}

// When the listed build is already loaded, Reload only writes LIBVER. The module and its state are
// kept, so the retry count of 9 survives.
TEST_F(SclBindingTest, ReloadOfTheStoredBuildWritesLibVerAndKeepsTheModule) {
  struct Row {
    const char* stored;  // "" for no LIBVER key
    const char* list_text;
    const char* file;
    int debug_on_calls_after;
  };
  const Row rows[] = {
      {"", "Version 1.3.5", "libscl135.so", 0},
      {"1", "Version 1.3.5 DEBUG", "libscl135d.so", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list_text);
    InstallFixture(settings_dir_, row.file);
    if (*row.stored) {
      WriteLibVer(row.stored);
    } else {
      WriteFile(settings_dir_ / "vnt.ini", "[VANTREL]\r\n");
    }
    ASSERT_EQ(Scl().LoadAtStartup(), 1);
    Probe probe(settings_dir_ / row.file);
    ASSERT_TRUE(probe.Loaded());
    Scl().Call(&CommLibrary::sclSetRetryCount, 9);  // a rebind would set 5 again

    ASSERT_EQ(Scl().Reload(row.list_text), 1);
    // With no key stored, Reload writes "0".
    EXPECT_EQ(Settings().ReadString("LIBVER", "absent"), *row.stored ? row.stored : "0");
    EXPECT_EQ(probe.Get("sclGetRetryCount"), 9);
    EXPECT_EQ(Scl().Call(&CommLibrary::sclGetRetryCount), 9);
    // A debug build gets debug mode switched on again even without a reload.
    EXPECT_EQ(probe.Get("probe_debug_mode_on_calls"), row.debug_on_calls_after);
    Scl().Unload();
  }
}

TEST_F(SclBindingTest, ReloadMovesAnOpenPortToTheNewBuild) {
  InstallFixture(settings_dir_, "libscl135.so");
  InstallFixture(program_dir_, "libscl120.so");
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "port open" : "port closed");
    fs::remove(settings_dir_ / "vnt.ini");
    ASSERT_EQ(Scl().LoadAtStartup(), 1);
    Probe old_build(settings_dir_ / "libscl135.so");
    // Restores are measured as a difference, so only a restore made by this reload counts.
    int32_t restores_before = old_build.Get("probe_restore_calls");
    if (open) {
      ASSERT_EQ(Scl().Call(&CommLibrary::sclInit, 0, 9600), 0);
    }
    EXPECT_EQ(Scl().PortOpen(), open);

    ASSERT_EQ(Scl().Reload("Version 1.2"), 1);
    // The old build is closed with sclRestore only when a port was open.
    EXPECT_EQ(old_build.Get("probe_restore_calls") - restores_before, open ? 1 : 0);
    // The new build opened the same port again.
    EXPECT_EQ(Scl().PortOpen(), open);
    EXPECT_EQ(Scl().FileName(), "libscl120.so");
    Scl().Unload();
  }
  // A failed open does not count as an open port.
  fs::remove(settings_dir_ / "vnt.ini");
  ASSERT_EQ(Scl().LoadAtStartup(), 1);
  // In the fixture, port 3 fails to open, and that failure must leave PortOpen false.
  EXPECT_EQ(Scl().Call(&CommLibrary::sclInit, 3, 9600), SCL_FILE_NOT_FOUND);
  EXPECT_FALSE(Scl().PortOpen());
}

// libscl120d.so is missing from the program directory, so this reload fails. LIBVER is still
// written as 3 before the load is attempted.
TEST_F(SclBindingTest, ReloadFailureEndsTheProgramAndLeavesNoDanglingEntryPoints) {
  InstallFixture(settings_dir_, "libscl135.so");
  ASSERT_EQ(Scl().LoadAtStartup(), 1);
  ASSERT_EQ(Scl().Call(&CommLibrary::sclInit, 0, 9600), 0);

  EXPECT_EQ(Scl().Reload("Version 1.2 DEBUG"), 0);
  EXPECT_EQ(Settings().ReadInt("LIBVER", -1), 3);
  EXPECT_EQ(fatal_exits_, 1);
  auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 4u);  // the two missing names, then the two failure boxes
  EXPECT_EQ(boxes[2].caption, "GetLastError");
  EXPECT_EQ(boxes[3].caption, "Error Report");
  // The failure box uses the "ReLoadLibrary " prefix and the program directory path.
  EXPECT_EQ(boxes[3].text, FailureText("ReLoadLibrary ", program_dir_ / "libscl120d.so"));
  EXPECT_FALSE(Scl().IsLoaded());
  EXPECT_FALSE(Scl().PortOpen());
  unsigned char clock[6] = {};
  // After the failed reload, every entry point answers SCL_GENERAL_ERROR, not just the two that
  // never bound.
  EXPECT_EQ(Scl().Call(&CommLibrary::sclGetCTS), SCL_GENERAL_ERROR);
  EXPECT_EQ(Scl().Call(&CommLibrary::sclGetTime, clock), SCL_GENERAL_ERROR);
  EXPECT_EQ(Scl().Call(&CommLibrary::sclSetDebugMode, 0), SCL_GENERAL_ERROR);
}

TEST_F(SclBindingTest, ReloadWaitsForACallInProgress) {
  InstallFixture(settings_dir_, "libscl135.so");
  InstallFixture(program_dir_, "libscl120.so");
  ASSERT_EQ(Scl().LoadAtStartup(), 1);
  Probe old_build(settings_dir_ / "libscl135.so");
  // This holds the worker's sclGetCTS inside the old build until HoldCts(0) is called.
  old_build.HoldCts(1);

  std::atomic<int32_t> cts{-100};
  std::thread worker([&] { cts = Scl().Call(&CommLibrary::sclGetCTS); });
  while (!old_build.Get("probe_in_cts")) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::atomic<bool> reloaded{false};
  std::thread ui([&] {
    Scl().Reload("Version 1.2");
    reloaded = true;
  });
  // After 100 ms the reload must still be blocked behind the call in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(reloaded);
  old_build.HoldCts(0);
  worker.join();
  ui.join();
  // The held call finishes on the old build with its answer of 1, and only then does the reload
  // switch to libscl120.so.
  EXPECT_EQ(cts, 1);
  EXPECT_TRUE(reloaded);
  EXPECT_EQ(Scl().FileName(), "libscl120.so");
}

TEST_F(SclBindingTest, BuiltLibrariesBindCompletelyAndNameThemselves) {
  // Points start-up at the real builds beside the test program.
  Settings().SetPath((settings_dir_ / "vnt.ini").string(), kProgramDir.string() + "/");
  for (int libver = 0; libver < 4; ++libver) {
    SCOPED_TRACE(kBuildFiles[libver]);
    ASSERT_TRUE(fs::exists(kProgramDir / kBuildFiles[libver]));
    WriteLibVer(std::to_string(libver));
    ASSERT_EQ(Scl().LoadAtStartup(), 1);
    // A real build binds every name, so no box is shown.
    EXPECT_TRUE(ui_.Boxes().empty()) << BoxTexts().front();
    EXPECT_EQ(Scl().Call(&CommLibrary::sclGetRetryCount), 5);
    char version[2048] = {};
    EXPECT_GE(Scl().Call(&CommLibrary::sclGetDllVersion, version, 2048), 0);
    EXPECT_NE(std::string(version).find(kBuildFiles[libver]), std::string::npos) << version;
    EXPECT_EQ(Scl().FileName(), kBuildFiles[libver]);
    EXPECT_EQ(Scl().DebugBuild(), libver % 2);
    // Debug builds have debug mode switched on at load, so it is turned off again before
    // unloading.
    Scl().Call(&CommLibrary::sclSetDebugMode, 0);
    Scl().Unload();
  }
}

}  // namespace
}  // namespace vnt
