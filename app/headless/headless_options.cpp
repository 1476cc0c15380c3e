/*
 * Turns the headless host's command line into HeadlessOptions and supplies its help text.
 * ParseHeadlessOptions walks the arguments once, splits the "--name=value" form, and passes each
 * value to a check: PortText, ParamNumber, the kBaudRates list or SettingsFileProblem. The first
 * failed check returns nothing, with a message in `error` that names the allowed values. The
 * command options share one action slot, so a second, different command is refused while the same
 * one repeated is not. Cross-option rules run only after the loop, so the order of the options on
 * the line does not matter.
 */
#include "app/headless/headless_options.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "resources/ascii_text.h"

namespace vnt {
namespace {

// Ties a command option's word to its action; used only for the commands that take no value.
struct ActionOption {
  const char* name;
  HeadlessAction action;
};

// --get-param and --set-param are not listed here because they take a value and are parsed on
// their own branch.
constexpr ActionOption kActions[] = {
    {"--read", HeadlessAction::kRead},         {"--clear", HeadlessAction::kClear},
    {"--get-time", HeadlessAction::kGetTime},  {"--set-time", HeadlessAction::kSetTime},
    {"--defaults", HeadlessAction::kDefaults}, {"--auto", HeadlessAction::kAuto},
    {"--search", HeadlessAction::kSearch},
};

// An empty string counts as no number, so "COM" alone or "--port=" fails later; the unsigned char
// cast keeps bytes above 127 from reaching isdigit as negative values.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "COM3", "com3" or "3" -> "COM3"; the ports of the main dialog's list, COM1 to COM16.
std::optional<std::string> PortText(std::string value) {
  // The prefix is stripped only when something follows it: "com07" gives head "COM" and digits
  // "07", so n is 7 and the result is "COM7". "COM" alone stays as it is and fails AllDigits.
  std::string digits = value;
  if (value.size() > 3) {
    std::string head = value.substr(0, 3);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head == "COM") digits = value.substr(3);
  }
  // At most two digits keeps stoi in range and refuses "COM123" before the range check.
  if (!AllDigits(digits) || digits.size() > 2) return std::nullopt;
  int n = std::stoi(digits);
  if (n < 1 || n > kHighestPort) return std::nullopt;
  return "COM" + std::to_string(n);
}

// A scanner parameter number, 0 to 255.
std::optional<int> ParamNumber(const std::string& text) {
  // Trimmed first; at most three digits keeps stoi in range, so "007" gives 7, while "1000" and
  // "256" are both refused.
  const std::string digits(TrimAscii(text));
  if (!AllDigits(digits) || digits.size() > 3) return std::nullopt;
  const int n = std::stoi(digits);
  if (n > 255) return std::nullopt;
  return n;
}

// Gives "110, 300, ..., 256000" in list order for the --baud error message.
std::string BaudList() {
  std::string list;
  for (std::string_view rate : kBaudRates) {
    if (!list.empty()) list += ", ";
    list += rate;
  }
  return list;
}

// A settings file must be a regular file, or not exist yet (the first write creates it).
// Only its type is looked at here (stat opens nothing), so a FIFO or a device named by
// mistake is refused before anything could wait on it.
std::optional<std::string> SettingsFileProblem(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file passes. Any failure other than a
  // missing file, such as no permission on a directory on the path, is reported with the strerror
  // text.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::string("cannot be used (") + std::strerror(errno) + ")";
  }
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return "is a directory, not a settings file";
  if (S_ISFIFO(info.st_mode)) return "is a FIFO, not a regular file";
  return "is not a regular file";
}

}  // namespace

std::optional<HeadlessOptions> ParseHeadlessOptions(const std::vector<std::string>& args,
                                                    std::string& error) {
  HeadlessOptions options;
  bool action_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    // Only "--" options are split, and only at the first '=': "--set-param=5=1" gives arg
    // "--set-param" and value "5=1". "/MINIMIZE=x" or "-h=x" keep their '=' and end up as unknown
    // options.
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    // Without an inline value this takes the next argument whatever it looks like, even one
    // starting with '-', and advances i so that the loop does not parse it again.
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    // Refuses an inline value on a flag, such as "--help=yes".
    auto no_value = [&]() -> bool {
      if (!has_value) return true;
      error = "option " + arg + " takes no value";
      return false;
    };

    if (arg == "--headless") {
      if (!no_value()) return std::nullopt;
      options.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      if (!no_value()) return std::nullopt;
      options.help = true;
    } else if (arg == "--version") {
      if (!no_value()) return std::nullopt;
      options.version = true;
    } else if (arg == "--settings") {
      if (!take_value()) return std::nullopt;
      // Catches "--settings=" and "--settings ''"; an empty path would otherwise mean the usual
      // vnt.ini.
      if (value.empty()) {
        error = "option --settings needs a file";
        return std::nullopt;
      }
      if (auto problem = SettingsFileProblem(value)) {
        error = "--settings " + EscapeControlBytes(value) + " " + *problem;
        return std::nullopt;
      }
      options.settings_file = value;
    } else if (arg == "--port") {
      if (!take_value()) return std::nullopt;
      auto port = PortText(value);
      if (!port) {
        error = "bad port '" + EscapeControlBytes(value) + "' (allowed: COM1 to COM16, or 1 to 16)";
        return std::nullopt;
      }
      options.port = *port;
    } else if (arg == "--baud") {
      if (!take_value()) return std::nullopt;
      // Only the rates of the main dialog's list: any other would be stored and make every
      // later start fail to connect.
      bool listed = false;
      // Exact text match against the list, so "09600" or " 9600" is refused.
      for (std::string_view rate : kBaudRates) listed = listed || value == rate;
      if (!listed) {
        error = "bad baud rate '" + EscapeControlBytes(value) + "' (allowed: " + BaudList() + ")";
        return std::nullopt;
      }
      options.baud = value;
    } else if (arg == "--run-script") {
      if (!take_value()) return std::nullopt;
      if (value.empty()) {
        error = "option --run-script needs a file";
        return std::nullopt;
      }
      options.run_script = value;
      // The function to run may follow; a word starting with '-' is the next option.
      if (!has_value && i + 1 < args.size() && !args[i + 1].starts_with("-")) {
        options.script_function = args[++i];
      }
    } else if (arg == "--get-param" || arg == "--set-param") {
      if (!take_value()) return std::nullopt;
      const bool set = arg == "--set-param";
      // For --set-param, "12= Enable " gives number text "12" and value "Enable". For --get-param
      // the whole value goes to ParamNumber, so "12=3" is refused.
      const size_t equals = value.find('=');
      std::optional<int> number =
          ParamNumber(set && equals != std::string::npos ? value.substr(0, equals) : value);
      std::string param_value = set && equals != std::string::npos
                                    ? std::string(TrimAscii(value.substr(equals + 1)))
                                    : std::string();
      // A --set-param with no '=' or with nothing after it ("5" or "5=") is refused here, before
      // any action is recorded.
      if (!number || (set && param_value.empty())) {
        error = "bad " + arg + " '" + EscapeControlBytes(value) + "' (" +
                (set ? "N=VALUE, N a parameter number 0 to 255, VALUE a number 0 to 255 or a "
                       "label of the parameter in propeng.ini"
                     : "a parameter number 0 to 255") +
                ")";
        return std::nullopt;
      }
      const HeadlessAction action = set ? HeadlessAction::kSetParam : HeadlessAction::kGetParam;
      // A repeated --get-param or --set-param passes this check, and its number and value replace
      // the earlier ones.
      if (action_given && options.action != action) {
        error =
            "give only one of --read, --clear, --get-time, --set-time, --defaults, --auto, "
            "--get-param, --set-param";
        return std::nullopt;
      }
      options.action = action;
      options.param_number = *number;
      options.param_value = param_value;
      action_given = true;
    } else if (arg == "/MINIMIZE") {
      // The desktop program's switch; there is nothing to minimise here.
    } else {
      bool known = false;
      // The names in kActions differ, so at most one entry matches. Repeating the same command, as
      // in "--read --read", passes the check below.
      for (const auto& a : kActions) {
        if (arg != a.name) continue;
        if (!no_value()) return std::nullopt;
        if (action_given && options.action != a.action) {
          error =
              "give only one of --read, --clear, --get-time, --set-time, --defaults, --auto, "
              "--get-param, --set-param, --search";
          return std::nullopt;
        }
        options.action = a.action;
        action_given = true;
        known = true;
      }
      if (!known) {
        // Reports the argument as typed, including any "=value" part.
        error = "unknown option '" + args[i] + "'";
        return std::nullopt;
      }
    }
  }
  // The script is run on its own, so a script combined with any scanner command is refused
  // whatever their order.
  if (!options.run_script.empty() && action_given) {
    error = "--run-script runs alone, without a scanner command";
    return std::nullopt;
  }
  // --headless may come anywhere on the line; a scanner command or a script without it is refused.
  if ((action_given || !options.run_script.empty()) && !options.headless) {
    error = args.empty() ? "" : "scanner commands need --headless";
    return std::nullopt;
  }
  return options;
}

// Printed as it stands by --help. The raw string keeps the column layout exactly as written, so
// edits must keep the spaces.
std::string HeadlessUsage() {
  return R"(Usage: vantrel --headless [OPTION]... [COMMAND]
Host driver for the pocket memory barcode scanner, without windows.

Without a command it starts as the desktop program does (settings, communication
library, connection file, read events, sinks, scanner worker; in auto mode it connects
with the stored port and polls the scanner) and runs until SIGINT or SIGTERM. Status lines
go to standard output, message boxes to standard error (answered with their first
button). Lines on standard input act as the main dialog's buttons: connect, disconnect,
read, clear, auto, manual, quit.

Commands (connect with the chosen port and rate, do one thing, end):
      --read        download every stored barcode to the enabled sinks
      --clear       erase the scanner's memory
      --get-time    show the scanner's clock
      --set-time    set the scanner's clock from this computer's clock
      --defaults    restore the scanner's factory parameters
      --auto        auto mode: poll, download and clear until SIGINT or SIGTERM
      --get-param N print scanner parameter N (0 to 255) as "N=VALUE"
      --set-param N=VALUE
                    set scanner parameter N to VALUE, a number 0 to 255 or (any
                    letter case) a label of the parameter's list in propeng.ini,
                    then print it read back as "N=VALUE"
      --search      look for the scanner on COM1 to COM17 at 9600 baud, store the
                    port found as COM, connect to it and print it (last line of
                    standard output); status 4 when no port answers. A port that
                    another program holds is named and skipped. The scanner's
                    parameters are left as they are (see --defaults)
      --run-script FILE [FUNCTION]
                    run FUNCTION (default Main) of a VBScript file through the
                    program's scripting control, print what it returns, and end
                    (status 0; 1 after a syntax or run-time error, which is printed
                    as: Error N: description, line and column); no scanner is used

Options:
      --port PORT       COM1 to COM16 (or 1 to 16); stored as COM in vnt.ini
      --baud RATE       110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400,
                        56000, 57600, 115200, 128000 or 256000; stored as COMBaudRate
      --settings FILE   use this vnt.ini (a regular file) instead of the usual one
  -h, --help            show this help and end
      --version         show the version and end

Exit status: 0 success, 1 a file could not be opened, 2 bad command line,
3 communication library not loaded, 4 connect failed (--search: no scanner found),
5 read failed, 6 clear failed, 7 clock command failed, 8 restoring the defaults failed,
9 a parameter could not be read or set (or VALUE is none of the parameter's values). A
command ended early by SIGINT or SIGTERM counts as failed.
)";
}

}  // namespace vnt
