// The scl library builds against scanner-sim on a pseudo-terminal, loaded with dlopen as
// the program loads them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/scanner/scl_test_library.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace vnt::test {
namespace {

// The rate Open uses for sclInit, unless a test reopens the port at another rate.
constexpr int kFastBaud = 115200;
// Holds the seven barcodes that FixturePackets lists, in the same order.
const std::string kFixture = std::string(VANTREL_FIXTURE_DIR) + "/barcodes.txt";

std::string Text(const char* buffer) {
  return std::string(buffer);
}

// A scanner on COM1 and a freshly loaded release build with its port open.
class SclLibraryTest : public ::testing::Test {
 protected:
  // Starts scanner-sim, exposes it as port 0, loads the build and opens the port. Each test calls
  // this itself, because the config differs between tests.
  void Open(ScannerSimConfig config, const std::string& build = "libscl135.so") {
    sim = std::make_unique<ScannerSimProcess>(std::move(config));
    ASSERT_TRUE(sim->running()) << sim->error();
    sim->ExposeAsPort(0);
    ASSERT_TRUE(scl.Load(SclLibrary::Path(build))) << scl.error;
    ASSERT_EQ(scl.sclInit(0, kFastBaud), 0);
  }
  // Only the library is unloaded here; the simulator ends when sim is destroyed with the fixture.
  void TearDown() override { scl.Unload(); }

  std::unique_ptr<ScannerSimProcess> sim;
  SclLibrary scl;
};

TEST(SclBuildsTest, AllFourBuildsLoadBindEveryNameAndNameThemselves) {
  struct Row {
    const char* file;
    const char* version;
    bool debug;
  } rows[] = {{"libscl135.so", "SCL 1.3.5 (libscl135.so", false},
              {"libscl135d.so", "SCL 1.3.5 DEBUG (libscl135d.so", true},
              {"libscl120.so", "SCL 1.2 (libscl120.so", false},
              {"libscl120d.so", "SCL 1.2 DEBUG (libscl120d.so", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    SclLibrary scl;
    ASSERT_TRUE(scl.Load(SclLibrary::Path(row.file))) << scl.error;
    // Filling with 'x' first makes it plain which bytes the library wrote.
    char version[2048];
    std::memset(version, 'x', sizeof version);
    ASSERT_EQ(scl.sclGetDllVersion(version, sizeof version), 0);
    // rfind with position 0 is a starts-with check: the string begins with the build's name and
    // version.
    EXPECT_EQ(Text(version).rfind(row.version, 0), 0u) << version;
    EXPECT_EQ(Text(version).find("DEBUG") != std::string::npos, row.debug);
    // Defaults before the program sets its retry count, and the count it sets.
    EXPECT_EQ(scl.sclGetRetryCount(), 3);
    EXPECT_EQ(scl.sclSetRetryCount(5), 0);
    EXPECT_EQ(scl.sclGetRetryCount(), 5);
    EXPECT_EQ(scl.sclSetDebugMode(1), 0);
    EXPECT_EQ(scl.sclSetDebugMode(0), 0);
    // Nothing is open yet: operations that need the device say so.
    EXPECT_EQ(scl.sclInterrogate(), SCL_COMMUNICATIONS_ERROR);
    // Closing a port that was never opened still answers 0.
    EXPECT_EQ(scl.sclRestore(), 0);
  }
}

struct ExpectedPacket {
  int codeType;
  const char* codeName;
  std::string data;
  const char* stamp;
};

// Code types 0x22 and 64 show a named two-dimensional type and a type with no name, which the
// library renders as "Unknown 0x40". The last entry holds a control byte and a backslash.
const std::vector<ExpectedPacket>& FixturePackets() {
  static const std::vector<ExpectedPacket> packets = {
      {3, "EAN-13", "4006381333931", "2024-03-01 10:15:00"},
      {6, "Code 128", "ABC-123 x/y", "2024-03-01 10:15:07"},
      {5, "Code 39", "CODE39", "2024-02-29 23:59:59"},
      {4, "EAN-8", "96385074", "2063-12-31 23:59:59"},
      {1, "UPC-A", "036000291452", "2000-01-01 00:00:00"},
      {0x22, "QR Code", "https://example.com/a?b=1", "2024-03-01 10:16:00"},
      {64, "Unknown 0x40", std::string("\x01\x7F\\end"), "2024-03-01 10:17:00"}};
  return packets;
}

TEST_F(SclLibraryTest, DownloadDecodesEveryStoredPacketAsTheProgramDoes) {
  Open({.fixture = kFixture});
  EXPECT_EQ(scl.sclGetCTS(), 1);
  EXPECT_EQ(scl.sclDataAvailable(), 7);
  ASSERT_EQ(scl.sclReadData(), 7);
  const auto& expected = FixturePackets();
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const auto& want = expected[static_cast<size_t>(i)];
    unsigned char packet[1024];
    // A maximum of 0 answers the packet length without copying. The length is 2 header bytes, the
    // data and a 4-byte stamp; for "4006381333931" that is 2 + 13 + 4 = 19.
    int length = scl.sclGetPacket(packet, i, 0);
    ASSERT_EQ(length, static_cast<int>(2 + want.data.size() + 4));
    ASSERT_EQ(scl.sclGetPacket(packet, i, length), length);
    EXPECT_EQ(packet[0], length);  // byte 0 carries the packet's length
    char name[30];
    ASSERT_EQ(scl.sclGetCodeType(packet[1], name, 30), 0);
    EXPECT_STREQ(name, want.codeName);
    // RTC mode 1 means every packet ends with the 4-byte stamp decoded below.
    ASSERT_EQ(scl.sclGetRTCMode(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet) + 2, static_cast<size_t>(length - 6)),
              want.data);
    char stamp[30];
    ASSERT_EQ(scl.sclTimeStamp2Str(packet + length - 4, stamp, 30), 0);
    EXPECT_STREQ(stamp, want.stamp);
  }
  // The fixture holds seven packets, so index 7 is past the end.
  EXPECT_EQ(scl.sclGetPacket(nullptr, 7, 0), SCL_BAD_PARAM);
  // The raw image holds every packet back to back.
  std::vector<unsigned char> raw(4096);
  // Each packet takes its data plus 6 bytes in the raw image, so the first packet alone takes 19.
  int rawLength = scl.sclReadRawData(raw.data(), static_cast<int>(raw.size()));
  int sum = 0;
  for (const auto& p : expected) sum += static_cast<int>(p.data.size() + 6);
  EXPECT_EQ(rawLength, sum);
  // One read request served every later packet call from memory.
  EXPECT_EQ(sim->StateValue("reads"), 1);
}

TEST_F(SclLibraryTest, PacketsAreAnsweredFromMemoryOnceTheScannerIsGone) {
  Open({.fixture = kFixture});
  ASSERT_EQ(scl.sclReadData(), 7);
  ASSERT_EQ(scl.sclPowerDown(), 0);
  EXPECT_EQ(sim->StateValue("asleep"), 1);
  sim->Stop();
  unsigned char packet[1024];
  for (int i = 0; i < 7; ++i) {
    // These calls succeed after Stop because packets come from the library's memory, not the
    // device.
    int length = scl.sclGetPacket(packet, i, 0);
    EXPECT_EQ(scl.sclGetPacket(packet, i, length), length);
    EXPECT_EQ(scl.sclGetRTCMode(), 1);
  }
  // Any call that needs the device now fails.
  EXPECT_LT(scl.sclInterrogate(), 0);
}

// Without the clock, a packet is 2 + 13 = 15 bytes for an EAN-13 code, with no stamp after it.
TEST_F(SclLibraryTest, WithoutRealTimeClockPacketsEndWithTheBarcode) {
  Open({.fixture = kFixture, .args = {"--rtc", "0"}});
  ASSERT_EQ(scl.sclReadData(), 7);
  EXPECT_EQ(scl.sclGetRTCMode(), 0);
  unsigned char packet[1024];
  ASSERT_EQ(scl.sclGetPacket(packet, 0, 1024), 15);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packet) + 2, 13), "4006381333931");
}

TEST_F(SclLibraryTest, AnEmptyScannerReadsZeroAndAddedBarcodesRaiseTheDataSignal) {
  Open({});
  EXPECT_EQ(scl.sclGetCTS(), 0);
  EXPECT_EQ(scl.sclReadData(), 0);
  EXPECT_EQ(scl.sclGetPacket(nullptr, 0, 0), SCL_BAD_PARAM);
  // The reply "OK 1" gives the new number of stored barcodes.
  ASSERT_EQ(sim->Control("ADD 3 - 5901234123457"), "OK 1");
  EXPECT_EQ(scl.sclGetCTS(), 1);
  ASSERT_EQ(scl.sclReadData(), 1);
  unsigned char packet[1024];
  // 19 bytes: 2 header bytes, 13 digits and the 4-byte stamp, which starts at byte 15.
  ASSERT_EQ(scl.sclGetPacket(packet, 0, 19), 19);
  char stamp[30];
  // Stamped with the scanner's clock when it was stored.
  EXPECT_EQ(scl.sclTimeStamp2Str(packet + 15, stamp, 30), 0);
  // 19 characters is the "YYYY-MM-DD HH:MM:SS" form.
  EXPECT_EQ(std::strlen(stamp), 19u);
}

TEST_F(SclLibraryTest, IdentityVersionStatusAndProtocol) {
  Open({.args = {"--id", "0102030405A0B0C0", "--sw-version", "V9.87.65"}});
  // The ninth byte stays 0, showing the library writes only the 8 identity bytes asked for.
  unsigned char id[9] = {};
  ASSERT_EQ(scl.sclGetDeviceId(id, 8), 8);
  const unsigned char want[9] = {1, 2, 3, 4, 5, 0xA0, 0xB0, 0xC0, 0};
  EXPECT_EQ(std::memcmp(id, want, 9), 0);
  char version[9];
  ASSERT_EQ(scl.sclGetSwVersion(version, 9), 0);
  EXPECT_STREQ(version, "V9.87.65");
  // A 4-byte buffer takes 3 characters and the terminator.
  char shortVersion[4];
  ASSERT_EQ(scl.sclGetSwVersion(shortVersion, 4), 0);
  EXPECT_STREQ(shortVersion, "V9.");
  EXPECT_EQ(scl.sclGetSystemStatus(), 0);
  ASSERT_EQ(sim->Control("BATTERY low"), "OK");
  EXPECT_EQ(scl.sclGetSystemStatus(), 22);
  EXPECT_EQ(scl.sclGetProtocol(), 3);
}

TEST_F(SclLibraryTest, ClockIsSetAndReadBackAndBadFieldsAreRefused) {
  Open({});
  unsigned char set[6] = {30, 45, 13, 29, 2, 24};  // 2024-02-29 13:45:30
  ASSERT_EQ(scl.sclSetTime(set), 0);
  unsigned char got[6] = {};
  ASSERT_EQ(scl.sclGetTime(got), 0);
  // Minute through year must match exactly; the seconds may have advanced by up to 2 during the
  // round trip.
  EXPECT_EQ(std::vector<int>(got + 1, got + 6), std::vector<int>(set + 1, set + 6));
  EXPECT_LE(got[0] - set[0], 2);
  // Each row breaks one field. The refused settings must leave the clock alone, which is checked
  // on day 29 afterwards.
  struct Row {
    const char* name;
    unsigned char clock[6];
  } bad[] = {{"hour 24", {0, 0, 24, 1, 1, 24}},
             {"month 13", {0, 0, 0, 1, 13, 24}},
             {"February 30", {0, 0, 0, 30, 2, 24}},
             {"minute 60", {0, 60, 0, 1, 1, 24}}};
  for (auto& row : bad) {
    EXPECT_EQ(scl.sclSetTime(row.clock), SCL_BAD_PARAM) << row.name;
  }
  EXPECT_EQ(scl.sclGetTime(got), 0);
  EXPECT_EQ(got[3], 29);  // unchanged by the refused settings
}

TEST_F(SclLibraryTest, ParametersAreStoredAndFactoryDefaultsRestored) {
  Open({});
  unsigned char value[1] = {0xEE};
  struct Row {
    int number;
    int factory;
  } rows[] = {{SCL_PARAM_AUTO_CLEAR, 0}, {SCL_PARAM_RTC_MODE, 1}, {SCL_PARAM_ASCII_MODE, 1}};
  for (const auto& row : rows) {
    ASSERT_EQ(scl.sclGetParam(row.number, value, 1), 0);
    EXPECT_EQ(value[0], row.factory) << row.number;
  }
  // Parameter 15 is set to 1, 200 to 100 and 255 to 155.
  for (int number : {15, 200, 255}) {
    unsigned char v[1] = {static_cast<unsigned char>(number == 15 ? 1 : number - 100)};
    ASSERT_EQ(scl.sclSetParam(number, v, 1), 0);
    ASSERT_EQ(scl.sclGetParam(number, value, 1), 0);
    EXPECT_EQ(value[0], v[0]);
  }
  // The simulator's own view confirms that the value reached the device.
  EXPECT_EQ(sim->Control("PARAM 200"), "100");
  EXPECT_EQ(scl.sclGetASCIIMode(), 1);
  // Defaults reset both the library's answer and the device: 15 reads 0 and 200 reads "0".
  ASSERT_EQ(scl.sclSetDefaults(), 0);
  ASSERT_EQ(scl.sclGetParam(15, value, 1), 0);
  EXPECT_EQ(value[0], 0);
  EXPECT_EQ(sim->Control("PARAM 200"), "0");
  EXPECT_EQ(sim->StateValue("defaults"), 1);
}

TEST_F(SclLibraryTest, ClearAfterAReadForgetsExactlyTheBarcodesOfThatRead) {
  // Both auto-clear settings must behave the same. Each round opens a fresh simulator and library
  // and unloads at its end.
  for (unsigned char auto_clear : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(auto_clear));
    Open({.fixture = kFixture});
    unsigned char v[1] = {auto_clear};
    ASSERT_EQ(scl.sclSetParam(SCL_PARAM_AUTO_CLEAR, v, 1), 0);
    ASSERT_EQ(scl.sclReadData(), 7);
    // The transfer alone forgets nothing, whatever the auto-clear parameter says.
    EXPECT_EQ(sim->StateValue("count"), 7);
    // A barcode stored after the read is not part of it and stays.
    ASSERT_EQ(sim->Control("ADD 3 - 5901234123457"), "OK 8");
    ASSERT_EQ(scl.sclClearData(), 0);
    EXPECT_EQ(sim->StateValue("count"), 1);
    EXPECT_EQ(sim->StateValue("forgets"), 1);
    EXPECT_EQ(sim->StateValue("clears"), 0);
    unsigned char packet[1024];
    // Clearing the device does not drop packets the library already holds.
    EXPECT_GT(scl.sclGetPacket(packet, 6, 0), 0) << "the read's packets stay in memory";
    // With the read forgotten, the next clear erases everything.
    ASSERT_EQ(scl.sclClearData(), 0);
    EXPECT_EQ(sim->StateValue("count"), 0);
    EXPECT_EQ(sim->StateValue("clears"), 1);
    scl.Unload();
  }
}

TEST_F(SclLibraryTest, RenewedContactOrFailedReadMakesTheClearEraseEverything) {
  Open({.fixture = kFixture});
  ASSERT_EQ(scl.sclReadData(), 7);
  ASSERT_EQ(sim->Control("ADD 3 - 5901234123457"), "OK 8");
  // Contact after the read makes the next clear erase everything, including the barcode added
  // after the read.
  scl.sclInterrogate();
  ASSERT_EQ(scl.sclClearData(), 0);
  EXPECT_EQ(sim->StateValue("count"), 0);
  EXPECT_EQ(sim->StateValue("forgets"), 0);
  // A clear refused twice is answered each time, and the read stays open for the next try.
  ASSERT_EQ(sim->Control("ADD 3 - 1"), "OK 1");
  ASSERT_EQ(scl.sclReadData(), 1);
  ASSERT_EQ(sim->Control("ADD 3 - 2"), "OK 2");
  ASSERT_EQ(sim->Control("FAULT clearfail:1:2"), "OK");
  EXPECT_EQ(scl.sclClearData(), SCL_INVALID_COMMAND_NUMBER);
  EXPECT_EQ(scl.sclClearData(), SCL_INVALID_COMMAND_NUMBER);
  EXPECT_EQ(scl.sclClearData(), 0);
  EXPECT_EQ(sim->StateValue("count"), 1);  // "2" was stored after the read
}

TEST_F(SclLibraryTest, ClearPowerDownWakeUpAndInterrogateReachTheDevice) {
  Open({.fixture = kFixture});
  ASSERT_EQ(scl.sclPowerDown(), 0);
  EXPECT_EQ(sim->StateValue("asleep"), 1);
  ASSERT_EQ(scl.sclWakeUp(), 0);
  EXPECT_EQ(sim->StateValue("asleep"), 0);
  EXPECT_EQ(scl.sclInterrogate(), 0);
  ASSERT_EQ(scl.sclClearData(), 0);
  EXPECT_EQ(sim->StateValue("count"), 0);
  EXPECT_EQ(scl.sclGetCTS(), 0);
  EXPECT_EQ(scl.sclReadData(), 0);
  // A pseudo-terminal has no modem lines; DTR is accepted and ignored.
  EXPECT_EQ(scl.sclSetDTR(1), 0);
}

TEST_F(SclLibraryTest, TheHostClosesAndReopensThePort) {
  Open({.fixture = kFixture});
  // Three rounds show that the port can be closed and reopened, each time at 9600, with the full
  // download still working.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(scl.sclReadData(), 7) << round;
    ASSERT_EQ(scl.sclRestore(), 0);
    EXPECT_EQ(scl.sclRestore(), 0);  // closing twice is harmless
    ASSERT_EQ(scl.sclInit(0, 9600), 0);
  }
  EXPECT_EQ(scl.sclGetCTS(), 1);
}

TEST_F(SclLibraryTest, EveryRateOfTheBaudListOpensTheLineAtThatRate) {
  // The main dialog's baud list, the rates without a termios constant included.
  const int rates[] = {600,   1200,  2400,  4800,   9600,   14400, 19200,
                       38400, 56000, 57600, 115200, 128000, 256000};
  Open({.fixture = kFixture});
  // The port is closed before each reopen, and the simulator reports the rate the host set.
  for (int rate : rates) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(scl.sclRestore(), 0);
    ASSERT_EQ(scl.sclInit(0, rate), 0);
    EXPECT_EQ(sim->StateValue("host_baud"), rate);
    EXPECT_EQ(scl.sclInterrogate(), 0);
  }
}

// The length bounds the write, including the terminator. For example, code 6 with length 5 gives
// "Code". Codes outside 0 to 255 write an empty string and answer SCL_BAD_PARAM. The '#' at
// buffer[length] shows that nothing past the buffer was written.
TEST(SclPureFunctionsTest, CodeTypeNames) {
  SclLibrary scl(SclLibrary::Path("libscl135.so"));
  ASSERT_TRUE(scl.handle) << scl.error;
  struct Row {
    int code;
    int length;
    int status;
    const char* text;
  } rows[] = {{3, 30, 0, "EAN-13"},       {0x23, 30, 0, "Data Matrix"},
              {0, 30, 0, "Unknown 0x00"}, {255, 30, 0, "Unknown 0xFF"},
              {6, 5, 0, "Code"},          {256, 30, SCL_BAD_PARAM, ""},
              {-1, 30, SCL_BAD_PARAM, ""}};
  for (const auto& row : rows) {
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(scl.sclGetCodeType(row.code, buffer, row.length), row.status) << row.code;
    EXPECT_STREQ(buffer, row.text) << row.code;
    EXPECT_EQ(buffer[row.length], '#') << "wrote past the buffer for " << row.code;
  }
  EXPECT_EQ(scl.sclGetCodeType(3, nullptr, 30), SCL_BAD_PARAM);
}

TEST(SclPureFunctionsTest, TimeStampText) {
  SclLibrary scl(SclLibrary::Path("libscl120.so"));
  ASSERT_TRUE(scl.handle) << scl.error;
  // year-2000:6 month:4 day:5 hour:5 minute:6 second:6
  auto pack = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
    // The stamp is packed into 32 bits and stored big-endian. For example, 2024-03-01 10:15:00
    // gives 24<<26 | 3<<22 | 1<<17 | 10<<12 | 15<<6 = 0x60C2A3C0, which is the bytes 60 C2 A3 C0.
    unsigned v = (y - 2000) << 26 | mo << 22 | d << 17 | h << 12 | mi << 6 | s;
    return std::vector<unsigned char>{
        static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
        static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  };
  struct Row {
    const char* name;
    std::vector<unsigned char> stamp;
    int length;
    int status;
    const char* text;
  } rows[] = {
      {"plain", pack(2024, 3, 1, 10, 15, 0), 30, 0, "2024-03-01 10:15:00"},
      {"leap day", pack(2024, 2, 29, 23, 59, 59), 30, 0, "2024-02-29 23:59:59"},
      {"short buffer", pack(2024, 3, 1, 10, 15, 0), 11, 0, "2024-03-01"},
      {"month 0", pack(2024, 0, 1, 0, 0, 0), 30, SCL_BAD_PARAM, ""},
      {"second 61", pack(2024, 1, 1, 0, 0, 61), 30, SCL_BAD_PARAM, ""},
      {"29 February 2023", pack(2023, 2, 29, 0, 0, 0), 30, SCL_BAD_PARAM, ""},
  };
  // A length of 11 takes the 10-character date and its terminator. Fields that fit their bits but
  // name no real date or time, such as second 61 or 29 February 2023, are refused with an empty
  // string.
  for (auto& row : rows) {
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(scl.sclTimeStamp2Str(row.stamp.data(), buffer, row.length), row.status) << row.name;
    EXPECT_STREQ(buffer, row.text) << row.name;
    EXPECT_EQ(buffer[row.length], '#') << row.name;
  }
}

// The rows are evaluated when the array is initialised, so the first row runs before any read. The
// request counter shows that none of the refusals reached the device.
TEST_F(SclLibraryTest, BadArgumentsAreRefusedWithoutTouchingTheDevice) {
  Open({.fixture = kFixture});
  long before = sim->StateValue("requests");
  unsigned char buffer[8];
  char text[8];
  struct Row {
    const char* name;
    int status;
  } rows[] = {
      {"packet before any read", scl.sclGetPacket(buffer, 0, 8)},
      {"parameter 256", scl.sclGetParam(256, buffer, 1)},
      {"parameter -1", scl.sclSetParam(-1, buffer, 1)},
      {"parameter into 0 bytes", scl.sclGetParam(15, buffer, 0)},
      {"null parameter buffer", scl.sclSetParam(15, nullptr, 1)},
      {"null clock", scl.sclGetTime(nullptr)},
      {"null identity", scl.sclGetDeviceId(nullptr, 8)},
      {"version into 0 bytes", scl.sclGetSwVersion(text, 0)},
      {"retry count 21", scl.sclSetRetryCount(21)},
      {"retry count -1", scl.sclSetRetryCount(-1)},
      {"raw data with negative length", scl.sclReadRawData(buffer, -1)},
  };
  for (const auto& row : rows) EXPECT_EQ(row.status, SCL_BAD_PARAM) << row.name;
  EXPECT_EQ(sim->StateValue("requests"), before);
  ASSERT_EQ(scl.sclReadData(), 7);
  // After the read, index 7, a negative index, a negative maximum and a null buffer are still
  // refused.
  EXPECT_EQ(scl.sclGetPacket(buffer, 7, 8), SCL_BAD_PARAM);
  EXPECT_EQ(scl.sclGetPacket(buffer, -1, 8), SCL_BAD_PARAM);
  EXPECT_EQ(scl.sclGetPacket(buffer, 0, -1), SCL_BAD_PARAM);
  EXPECT_EQ(scl.sclGetPacket(nullptr, 0, 8), SCL_BAD_PARAM);
  // A short maximum copies only that much.
  std::memset(buffer, '#', sizeof buffer);
  // A maximum of 3 copies and answers exactly 3 bytes, leaving buffer[3] untouched.
  EXPECT_EQ(scl.sclGetPacket(buffer, 0, 3), 3);
  EXPECT_EQ(buffer[3], '#');
}

TEST_F(SclLibraryTest, APacketLongerThanTheCallersBufferIsCutAtItsEndKeepingTheStamp) {
  // The fault makes the second packet carry 1500 data bytes.
  Open({.fixture = kFixture, .args = {"--fault", "long:2:1500"}});
  ASSERT_EQ(scl.sclReadData(), 7);
  unsigned char probe[1];
  const int length = scl.sclGetPacket(probe, 1, 0);
  ASSERT_EQ(length, 2 + 1500 + 4);  // the true length, so the caller can size its buffer
  std::vector<unsigned char> whole(static_cast<size_t>(length));
  ASSERT_EQ(scl.sclGetPacket(whole.data(), 1, length), length);
  // The last data byte of the long packet is 'L'.
  EXPECT_EQ(whole[2 + 1499], 'L');
  // A smaller buffer on the heap: a write past it is caught by the sanitizer build, and
  // the guard below catches it in the others.
  std::vector<unsigned char> storage(1024 + 16, 0xAB);
  unsigned char* packet = storage.data();
  // Cut to 1024 bytes, the packet keeps its header and the start of its data, and its stamp moves
  // to bytes 1020 to 1023. The 16 guard bytes must keep 0xAB.
  ASSERT_EQ(scl.sclGetPacket(packet, 1, 1024), 1024);
  for (int i = 1024; i < 1040; ++i) ASSERT_EQ(storage[static_cast<size_t>(i)], 0xAB);
  EXPECT_EQ(packet[1], 6);  // Code 128
  // The first 11 data bytes are still the Code 128 barcode.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packet) + 2, 11), "ABC-123 x/y");
  char stamp[30];
  ASSERT_EQ(scl.sclTimeStamp2Str(packet + 1020, stamp, 30), 0);
  EXPECT_STREQ(stamp, "2024-03-01 10:15:07");
  // The packets around it are intact.
  unsigned char next[1024];
  // Packet 2 holds "CODE39": 2 + 6 + 4 = 12 bytes.
  EXPECT_EQ(scl.sclGetPacket(next, 2, 1024), 12);
}

}  // namespace
}  // namespace vnt::test
