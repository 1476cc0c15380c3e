#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// The choices of the main dialog's port and baud lists, the only values --port and --baud
// take (and so the only ones they store).
inline constexpr int kHighestPort = 16;  // COM1 to COM16
inline constexpr std::array<std::string_view, 15> kBaudRates = {
    "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
    "19200", "38400", "56000", "57600", "115200", "128000", "256000"};

// What one run of `vantrel` was asked to do.
enum class HeadlessAction {
  kService,   // the start-up sequence, then run until SIGINT or SIGTERM
  kRead,      // connect, read once, end
  kClear,     // connect, clear the scanner's memory, end
  kGetTime,   // connect, show the scanner's clock, end
  kSetTime,   // connect, set the scanner's clock from the PC clock, end
  kDefaults,  // connect, restore the scanner's factory parameters, end
  kAuto,      // connect, auto mode until SIGINT or SIGTERM
  kGetParam,  // connect, show one scanner parameter, end
  kSetParam,  // connect, set one scanner parameter and show it read back, end
  kSearch,    // try every port for the scanner, store and connect to the one found, end
};

struct HeadlessOptions {
  bool headless = false;
  bool help = false;
  bool version = false;
  HeadlessAction action = HeadlessAction::kService;
  std::string settings_file;  // empty: the usual vnt.ini; else a regular file or none yet
  std::string port;           // "COM<n>", 1 to kHighestPort; empty: the stored COM
  std::string baud;           // one of kBaudRates; empty: the stored COMBaudRate
  std::string run_script;     // --run-script FILE: run a script function and end
  std::string script_function = "Main";
  int param_number = -1;    // --get-param N, --set-param N=V: 0 to 255
  std::string param_value;  // --set-param: a number 0 to 255 or a label from propeng.ini
};

// Exit statuses of `vantrel`.
enum HeadlessExit : int {
  kExitOk = 0,
  kExitFileOpen = 1,  // a file the program must write could not be opened
  kExitUsage = 2,     // bad command line, or no window front end in this build
  kExitLibrary = 3,   // the communication library could not be loaded
  kExitConnect = 4,   // the port could not be opened
  kExitRead = 5,      // the scanner's data could not be read
  kExitClear = 6,     // the scanner's memory could not be cleared
  kExitClock = 7,     // getting or setting the scanner's clock failed
  kExitDefaults = 8,  // restoring the factory parameters failed
  kExitParam = 9,     // reading or setting a scanner parameter failed
};

// Parses the arguments after the program name. On a usage error returns nothing and puts
// the reason in `error` (which names the allowed values). A --settings file that exists but
// is not a regular file (a directory, a FIFO, a device) is a usage error.
std::optional<HeadlessOptions> ParseHeadlessOptions(const std::vector<std::string>& args,
                                                    std::string& error);

// The --help text.
std::string HeadlessUsage();

}  // namespace vnt
