/*
 * Turns setting-style paths (drive letters, backslashes) into paths on this system and finds the
 * home and config folders from the environment. NativePath sends a drive prefix through DriveRoot
 * and JoinPath; any other path only has its backslashes changed by Slashed. HomeDirectory feeds
 * both DriveRoot and ConfigHome, and UserConfigDirectory extends ConfigHome.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vnt {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A lower-case letter is upper-cased, so "c:" reads VANTREL_DRIVE_C. Trailing '/' are stripped but
// a lone "/" is kept, so "/mnt/d/" becomes "/mnt/d".
std::string DriveRoot(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const std::string name = std::string("VANTREL_DRIVE_") + letter;
  const char* value = std::getenv(name.c_str());
  std::string root = (value && *value) ? value : HomeDirectory();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string Slashed(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // sysconf returns -1 when there is no fixed limit; a 16384-byte buffer is used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir && *result->pw_dir) {
    return result->pw_dir;
  }
  return "/";
}

std::string ConfigHome() {
  const char* value = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path counts; anything else falls back to the default.
  if (value && value[0] == '/') return value;
  return JoinPath(HomeDirectory(), ".config");
}

std::string UserConfigDirectory() {
  return JoinPath(ConfigHome(), "vantrel/");
}

std::string NativePath(std::string_view path) {
  // For example, with VANTREL_DRIVE_D=/mnt/d, "d:\data\x.ini" becomes "/mnt/d/data/x.ini", and
  // "d:" or "d:\" becomes "/mnt/d". Any letter followed by ':' counts, so "a:b" is a drive path
  // too.
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    std::string root = DriveRoot(path[0]);
    std::string_view rest = path.substr(2);
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return root;
    return JoinPath(root, Slashed(rest));
  }
  return Slashed(path);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  // Past this point directory is non-empty, so out.back() is valid. For example, "/a/" joined with
  // "/x" gives "/a/x".
  if (directory.empty()) return std::string(name);
  std::string out(directory);
  while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
  if (!IsSeparator(out.back())) out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace vnt
