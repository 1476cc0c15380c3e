#pragma once

#include <string>

namespace vnt::scl {

// Device path for port number `port` (0 is COM1), in this order:
//  1. the environment variable VANTREL_SCL_COM<k> (k = port + 1, the COM number);
//  2. a line "COM<k> = <path>" in scl-ports.conf in the library's own directory;
//  3. the default: COM1-COM4 -> /dev/ttyS0-3, COM5-COM12 -> /dev/ttyUSB0-7,
//     COM13-COM20 -> /dev/ttyACM0-7.
// Empty when the port maps to nothing.
std::string ResolvePortPath(int port);

// The same rule against a given configuration text and directory lookup, for testing.
std::string ResolvePortPathFrom(int port, const char* environment_value,
                                const std::string& config_text);

// Directory holding the loaded library, with a trailing '/'.
std::string LibraryDirectory();

}  // namespace vnt::scl
