#pragma once

#include <string>
#include <string_view>

namespace vnt {

// Paths as the settings and the user write them, turned into paths of this system.
// - A drive path "X:\A\B" (or "X:/A/B", "X:A\B") becomes $VANTREL_DRIVE_X/A/B, the drive
//   letter taken in upper case; a drive without its variable (or with an empty one) maps to
//   the home directory.
// - '\' and '/' both separate; every '\' becomes '/'.
// - Native absolute paths and relative paths otherwise pass unchanged.
std::string NativePath(std::string_view path);

// directory + name, with a '/' between them unless directory already ends with a separator
// ('/' or '\'); separators at the start of name are dropped. An empty directory yields name.
std::string JoinPath(std::string_view directory, std::string_view name);

// The user's home directory: $HOME, else the password database, else "/".
std::string HomeDirectory();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config (no trailing '/').
std::string ConfigHome();

// The per-user folder of this program: ConfigHome() + "/vantrel/".
std::string UserConfigDirectory();

}  // namespace vnt
