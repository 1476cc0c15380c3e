#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vnt {

// The registry, kept as INI files: one section per key, named after the root and the key
// path ("HKEY_LOCAL_MACHINE\Software\Morvane\VANTREL"), one entry per value. A read looks in
// the user file first and then in the system file; writes go to the user file.
//   user file:   $XDG_CONFIG_HOME/vantrel/registry.ini (XDG_CONFIG_HOME defaults to ~/.config)
//   system file: $VANTREL_SYSTEM_CONFIG_DIR/vantrel/registry.ini (default /etc/xdg)
// Key paths and value names compare without regard to ASCII case, as registry names do.
enum class RegistryRoot { kLocalMachine, kCurrentUser };

// The key under which programs that start with the session are listed. Writing a value
// there also writes the session's autostart entry (see RegistryWrite).
inline constexpr std::string_view kRunKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Registry texts are read into a 2048-byte buffer: at most 2047 characters.
inline constexpr size_t kRegistryValueCapacity = 2048;

// The stored text, cut to 2047 characters; empty when the key or the value is missing.
std::string RegistryRead(RegistryRoot root, std::string_view key_path, std::string_view value_name);

// Stores the text exactly (blanks included) in the user file, creating the key when missing.
// A value under kRunKeyPath also updates $XDG_CONFIG_HOME/autostart/<value name in lower
// case>.desktop: a command line (a quoted program path, optionally followed by arguments)
// writes an enabled entry that runs it; a blank text keeps an existing entry but marks it
// Hidden=true. Returns false when something could not be written.
bool RegistryWrite(RegistryRoot root, std::string_view key_path, std::string_view value_name,
                   std::string_view text);

std::string RegistryUserFile();
std::string RegistrySystemFile();
// The autostart entry written for a value under the Run key.
std::string AutostartEntryPath(std::string_view value_name);

}  // namespace vnt
