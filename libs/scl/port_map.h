#pragma once

#include <cstddef>
#include <string>

namespace vnt::scl {

// Device path for port number `port` (0 is COM1), in this order:
//  1. the environment variable VANTREL_SCL_COM<k> (k = port + 1, the COM number);
//  2. a line "COM<k> = <path>" in scl-ports.conf in the library's own directory (a regular
//     file of at most kPortMapFileLimit bytes; anything else there is ignored);
//  3. the default: COM1-COM4 -> /dev/ttyS0-3, COM5-COM12 -> /dev/ttyUSB0-7,
//     COM13-COM20 -> /dev/ttyACM0-7.
// Empty when the port maps to nothing.
std::string ResolvePortPath(int port);

// The same rule against a given configuration text and directory lookup, for testing.
std::string ResolvePortPathFrom(int port, const char* environment_value,
                                const std::string& config_text);

// The largest port map file read; a larger one is ignored as if it were missing.
inline constexpr size_t kPortMapFileLimit = 64 * 1024;

// The text of the port map file at `path`, or "" when it is missing, unreadable, not a
// regular file (a FIFO, a device, a directory) or larger than kPortMapFileLimit. Never
// blocks on what stands in the file's place.
std::string ReadPortMapFile(const std::string& path);

// Directory holding the loaded library, with a trailing '/'.
std::string LibraryDirectory();

}  // namespace vnt::scl
