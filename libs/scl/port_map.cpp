/*
 * Resolves a COM-style port number to a serial device path. ResolvePortPath reads an environment
 * override and a port map file that sits beside the loaded library, found through dladdr.
 * ReadPortMapFile reads that file under file-type and size limits. ResolvePortPathFrom then
 * applies the precedence: environment first, then a config line, then the built-in default.
 * FromConfig parses the map text line by line, and DefaultPath supplies the fixed ttyS, ttyUSB and
 * ttyACM ranges.
 */
#include "libs/scl/port_map.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <sstream>

#include "resources/ascii_text.h"

namespace vnt::scl {
namespace {

std::string Trim(const std::string& text) {
  return std::string(TrimAscii(text, kAsciiWhitespace));
}

// Finds the value for COM<com_number> in an INI-like text. Lines starting with # or ;, and lines
// without '=', are skipped. The key prefix is matched case-insensitively and must be followed by
// 1-3 decimal digits, so "com07" matches COM7 while "COM7a" and "COM1234" do not. Returns "" when
// no line matches.
std::string FromConfig(int com_number, const std::string& config_text) {
  std::istringstream in(config_text);
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    if (key.size() < 4) continue;
    if (std::toupper(static_cast<unsigned char>(key[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(key[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(key[2])) != 'M') {
      continue;
    }
    // Limiting the key to three digits keeps std::stoi in range, so it cannot throw here.
    std::string digits = key.substr(3);
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // An empty value after '=' sets found to "", which cancels an earlier line for the same port.
    if (std::stoi(digits) == com_number) found = Trim(line.substr(eq + 1));  // last line wins
  }
  return found;
}

// Example: COM6 gives /dev/ttyUSB1 (6 - 5). COM21 and above give "", which sclInit reports as a
// missing device.
std::string DefaultPath(int com_number) {
  if (com_number >= 1 && com_number <= 4) return "/dev/ttyS" + std::to_string(com_number - 1);
  if (com_number >= 5 && com_number <= 12) return "/dev/ttyUSB" + std::to_string(com_number - 5);
  if (com_number >= 13 && com_number <= 20) return "/dev/ttyACM" + std::to_string(com_number - 13);
  return "";
}

}  // namespace

std::string ReadPortMapFile(const std::string& path) {
  // Non-blocking, so that a FIFO or a device put in the file's place cannot hold up the
  // open; only a regular file of reasonable size is read, so /dev/zero and the like cannot
  // run the read on forever.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "";
  std::string text;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
      info.st_size <= static_cast<off_t>(kPortMapFileLimit)) {
    // The buffer is sized from fstat. If the file shrinks before the read, the final resize cuts
    // the buffer to the bytes actually read.
    text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = read(fd, text.data() + done, text.size() - done);
      // A read interrupted by a signal is repeated. End of file or any other error stops the loop,
      // keeping what was read so far.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    text.resize(done);
  }
  close(fd);
  return text;
}

std::string ResolvePortPathFrom(int port, const char* environment_value,
                                const std::string& config_text) {
  // Port 0-254 becomes COM1-COM255; anything else maps to nothing.
  if (port < 0 || port > 254) return "";
  const int com = port + 1;
  // A set but empty environment variable counts as unset, so resolution falls through to the file.
  if (environment_value && *environment_value) return environment_value;
  std::string configured = FromConfig(com, config_text);
  if (!configured.empty()) return configured;
  return DefaultPath(com);
}

std::string LibraryDirectory() {
  Dl_info info{};
  // dladdr on one of this library's own functions gives the path of the shared object that holds
  // it. The map file is therefore looked for next to the library, not in the working directory.
  if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    if (slash != std::string::npos) return path.substr(0, slash + 1);
  }
  // When the path is unknown or has no slash, the current directory is used.
  return "./";
}

std::string ResolvePortPath(int port) {
  if (port < 0 || port > 254) return "";
  std::string name = "VANTREL_SCL_COM" + std::to_string(port + 1);
  // The variable name is built from the COM number, so port 2 reads the variable ending in COM3.
  const char* env = std::getenv(name.c_str());
  return ResolvePortPathFrom(port, env, ReadPortMapFile(LibraryDirectory() + "scl-ports.conf"));
}

}  // namespace vnt::scl
