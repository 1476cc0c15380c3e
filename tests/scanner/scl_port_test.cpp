// Port numbers resolve to devices through the environment, scl-ports.conf beside the
// library and the defaults; a port is held by one process at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "tests/scanner/scl_test_library.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace vnt::test {
namespace {

namespace fs = std::filesystem;

// sclInit's port argument is zero-based, so port 6 looks up the environment entry for COM7 and
// port 7 the one for COM8.
TEST(SclPortTest, OpenFailuresMapToTheirStatusCodes) {
  TempDir dir;
  // A regular file opens but cannot be set up as a terminal, so port 7 pointed at it gives
  // SCL_SETUP_ERROR rather than not found.
  WriteFile(dir / "plain-file", "not a serial device");
  // The third argument 1 overwrites any value an earlier test left behind.
  setenv("VANTREL_SCL_COM7", "/nonexistent/ttyUSB9", 1);
  setenv("VANTREL_SCL_COM8", (dir / "plain-file").c_str(), 1);
  SclLibrary scl(SclLibrary::Path("libscl135.so"));
  ASSERT_TRUE(scl.handle) << scl.error;
  // Port 40 has no environment entry and lies past the defaults, so it resolves to no device; -1
  // is refused as a bad parameter.
  struct Row {
    const char* name;
    int port;
    int baud;
    int status;
  } rows[] = {{"device missing", 6, 9600, SCL_FILE_NOT_FOUND},
              {"not a terminal", 7, 9600, SCL_SETUP_ERROR},
              {"port beyond every default", 40, 9600, SCL_FILE_NOT_FOUND},
              {"negative port", -1, 9600, SCL_BAD_PARAM},
              {"odd baud rate", 6, 12345, SCL_BAD_PARAM},
              {"zero baud rate", 6, 0, SCL_BAD_PARAM}};
  // The baud rows reuse port 6, whose device is missing, so getting SCL_BAD_PARAM there shows the
  // baud rate is checked before the device is opened.
  for (const auto& row : rows) {
    EXPECT_EQ(scl.sclInit(row.port, row.baud), row.status) << row.name;
  }
  // Later tests resolve these ports through the file and the defaults again.
  unsetenv("VANTREL_SCL_COM7");
  unsetenv("VANTREL_SCL_COM8");
}

TEST(SclPortTest, APortHeldByAnotherUserIsInUseUntilItIsClosed) {
  ScannerSimProcess sim;
  ASSERT_TRUE(sim.running()) << sim.error();
  // Makes sclInit(0, ...) reach the simulator's device.
  sim.ExposeAsPort(0);
  // Two builds loaded side by side are two independent users of the port, as two
  // processes would be.
  SclLibrary first(SclLibrary::Path("libscl135.so"));
  SclLibrary second(SclLibrary::Path("libscl120.so"));
  ASSERT_TRUE(first.handle && second.handle);
  ASSERT_EQ(first.sclInit(0, 115200), 0);
  // The first build holds the port, so the second is refused.
  EXPECT_EQ(second.sclInit(0, 115200), SCL_ACCESS_DENIED);
  EXPECT_EQ(first.sclInterrogate(), 0);
  // Releasing the port is what lets the other build take it.
  ASSERT_EQ(first.sclRestore(), 0);
  ASSERT_EQ(second.sclInit(0, 115200), 0);
  EXPECT_EQ(second.sclInterrogate(), 0);
  // The roles swap: now the first build is the one refused.
  EXPECT_EQ(first.sclInit(0, 115200), SCL_ACCESS_DENIED);
}

TEST(SclPortTest, ThePortsFileBesideTheLibraryMapsPortsAndTheEnvironmentWins) {
  ScannerSimProcess sim;
  ASSERT_TRUE(sim.running()) << sim.error();
  // A copy of the library in its own directory, with its own scl-ports.conf.
  TempDir dir;
  // The ports file is looked up beside the loaded library, so a copy in a fresh directory gets a
  // file of its own.
  fs::copy_file(SclLibrary::Path("libscl135.so"), dir / "libscl135.so");
  // Port 2 maps through COM3 and port 11 through com12 to the simulator. COM5 lists two missing
  // paths, so port 4 fails whichever entry is used. The last line has no '=' and must not spoil
  // the entries before it.
  WriteFile(dir / "scl-ports.conf",
            "# port map\n"
            "COM3 = " +
                sim.device_path() +
                "\n"
                "com12=" +
                sim.device_path() +
                "\n"
                "COM5 = /nonexistent/first\n"
                "COM5 = /nonexistent/second\n"
                "garbage line\n");
  SclLibrary scl((dir / "libscl135.so").string());
  ASSERT_TRUE(scl.handle) << scl.error;
  // Cleared first so the file, not a leftover environment value, decides port 2.
  unsetenv("VANTREL_SCL_COM3");
  EXPECT_EQ(scl.sclInit(2, 115200), 0);
  EXPECT_EQ(scl.sclInterrogate(), 0);
  EXPECT_EQ(scl.sclInit(11, 115200), 0) << "keys are case-insensitive";
  EXPECT_EQ(scl.sclInit(4, 115200), SCL_FILE_NOT_FOUND);
  setenv("VANTREL_SCL_COM3", "/nonexistent/from-env", 1);
  // Same port 2 as before; the environment entry now overrides the file's mapping.
  EXPECT_EQ(scl.sclInit(2, 115200), SCL_FILE_NOT_FOUND) << "the environment wins";
  unsetenv("VANTREL_SCL_COM3");
}

TEST(SclPortTest, OnlyARegularPortsFileOfBoundedSizeIsReadAndNothingElseBlocksInit) {
  ScannerSimProcess sim;
  ASSERT_TRUE(sim.running()) << sim.error();
  // COM31 is port 30; with no environment entry, only the row that maps it in the file can
  // succeed.
  unsetenv("VANTREL_SCL_COM31");
  const std::string mapping = "COM31 = " + sim.device_path() + "\n";
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;
    int status;  // COM31 has no default device: not found unless the file maps it
  } rows[] = {
      {"regular file", [&](const fs::path& p) { WriteFile(p, mapping); }, 0},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       SCL_FILE_NOT_FOUND},
      {"endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       SCL_FILE_NOT_FOUND},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, SCL_FILE_NOT_FOUND},
      {"oversized file",
       [&](const fs::path& p) { WriteFile(p, mapping + std::string(70 * 1024, '#') + "\n"); },
       SCL_FILE_NOT_FOUND},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    fs::copy_file(SclLibrary::Path("libscl135.so"), dir / "libscl135.so");
    const fs::path conf = dir / "scl-ports.conf";
    // Each row puts a different kind of object at the ports file's path; only a regular file
    // within the size bound is read.
    row.make(conf);
    SclLibrary scl((dir / "libscl135.so").string());
    ASSERT_TRUE(scl.handle) << scl.error;
    // sclInit runs on another thread so a read that blocks on a FIFO or an endless device shows as
    // a timeout instead of hanging the test.
    auto init = std::async(std::launch::async, [&] { return scl.sclInit(30, 115200); });
    if (init.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // A reader stuck opening the FIFO is released by a writer that comes and goes.
      close(open(conf.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << "sclInit blocked on the ports file";
    }
    // get() waits for sclInit to return, which the release above allows.
    EXPECT_EQ(init.get(), row.status);
    // Releases the simulator's device before the next row loads a fresh copy.
    scl.sclRestore();
  }
}

// Builds whose names end in d trace; the others must stay silent through the same steps.
TEST(SclDebugTraceTest, DebugBuildsTraceTheWireOnlyWhileDebugModeIsOn) {
  TempDir dir;
  const std::string trace = (dir / "trace.log").string();
  // Set before the simulator starts and before any build loads; each row deletes the file so it
  // starts out absent.
  setenv("VANTREL_SCL_TRACE", trace.c_str(), 1);
  ScannerSimProcess sim;
  ASSERT_TRUE(sim.running()) << sim.error();
  sim.ExposeAsPort(0);
  struct Row {
    const char* file;
    bool traces;
  } rows[] = {{"libscl135d.so", true},
              {"libscl120d.so", true},
              {"libscl135.so", false},
              {"libscl120.so", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    fs::remove(trace);
    SclLibrary scl(SclLibrary::Path(row.file));
    ASSERT_TRUE(scl.handle) << scl.error;
    ASSERT_EQ(scl.sclInit(0, 115200), 0);
    ASSERT_EQ(scl.sclInterrogate(), 0);
    EXPECT_FALSE(fs::exists(trace)) << "silent until debug mode is on";
    ASSERT_EQ(scl.sclSetDebugMode(1), 0);
    // The protocol request is the exchange the debug builds must log as one TX and one RX line.
    ASSERT_EQ(scl.sclGetProtocol(), 3);
    // A build that never opens the trace leaves no file, read here as empty.
    std::string text = fs::exists(trace) ? ReadFile(trace) : "";
    if (row.traces) {
      EXPECT_NE(text.find("TX cmd=0x13"), std::string::npos) << text;
      EXPECT_NE(text.find("RX cmd=0x93"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, "");
    }
    ASSERT_EQ(scl.sclSetDebugMode(0), 0);
    // The size after the traced request is the baseline; with debug mode off again, an
    // interrogation must add nothing.
    auto size = text.size();
    ASSERT_EQ(scl.sclInterrogate(), 0);
    EXPECT_EQ((fs::exists(trace) ? ReadFile(trace) : "").size(), size);
  }
  unsetenv("VANTREL_SCL_TRACE");
}

}  // namespace
}  // namespace vnt::test
