/*
 * Maps registry keys and values onto profile files. SectionName turns a root and a key path into a
 * section name. A read tries the user file and then the system file, while a write goes only to
 * the user file, with its text in quotes. A write under the Run key also creates or hides a
 * desktop autostart entry: EntryFileName builds its file name from the value name, and ExecValue
 * builds its Exec line from the command line.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/paths.h"
#include "platform/profile.h"

namespace vnt {
namespace {

std::string SystemConfigDir() {
  const char* value = std::getenv("VANTREL_SYSTEM_CONFIG_DIR");
  // A variable that is set but empty counts as unset, so the default directory is used.
  if (value && *value) return value;
  return "/etc/xdg";
}

// Outer backslashes are dropped, so "\Software\" and "Software" name the same section,
// "HKEY_CURRENT_USER\Software" under kCurrentUser; an empty path gives the bare root name.
std::string SectionName(RegistryRoot root, std::string_view key_path) {
  while (!key_path.empty() && key_path.front() == '\\') key_path.remove_prefix(1);
  while (!key_path.empty() && key_path.back() == '\\') key_path.remove_suffix(1);
  std::string section =
      root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  if (!key_path.empty()) section.append("\\").append(key_path);
  return section;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters fold, so names differing only in other bytes stay different.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool EnsureParentDirectory(const std::string& file) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  return !ec;
}

// A file name made of the value name: letters, digits, '-', '_' and '.' only.
std::optional<std::string> EntryFileName(std::string_view value_name) {
  // A leading '.' is refused so the entry cannot be "." or ".." or a hidden file; upper-case
  // letters fold, so "MyApp" gives "myapp.desktop" and "My App" gives nullopt.
  if (value_name.empty() || value_name.front() == '.') return std::nullopt;
  std::string name;
  for (char c : value_name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
      ok = true;
    }
    if (!ok) return std::nullopt;
    name.push_back(c);
  }
  return name + ".desktop";
}

// The Exec value of a desktop entry for a command line whose program may be in quotes. The
// program becomes one quoted argument (with '"', '`', '$' and '\' escaped inside the quotes),
// then every '\' is escaped again for the entry's string syntax and '%' is doubled.
std::optional<std::string> ExecValue(std::string_view command_line) {
  std::string_view program = command_line;
  std::string_view rest;
  // A leading quote runs to the next quote: "\"/opt/a b/run\" -x" gives program /opt/a b/run and
  // rest " -x". An unclosed quote loses only its opening mark, and without a leading quote the
  // whole line is the program.
  if (!program.empty() && program.front() == '"') {
    size_t close_at = program.find('"', 1);
    if (close_at == std::string_view::npos) {
      program = program.substr(1);
    } else {
      rest = program.substr(close_at + 1);
      program = program.substr(1, close_at - 1);
    }
  }
  // An empty pair of quotes or an empty text leaves no program, and therefore no entry.
  if (program.empty()) return std::nullopt;
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '\n' || c == '\r' || c == '\0') return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!rest.empty()) quoted.append(" ").append(rest);
  std::string exec;
  for (char c : quoted) {
    // The program was checked above; this check catches line breaks or NULs in the arguments.
    if (c == '\n' || c == '\r' || c == '\0') return std::nullopt;
    // Traced: program a$b is quoted as "a\$b", which becomes "a\\$b" here, and an argument 50%
    // becomes 50%%.
    if (c == '\\') exec.push_back('\\');
    if (c == '%') exec.push_back('%');
    exec.push_back(c);
  }
  return exec;
}

bool WriteAutostartEntry(std::string_view value_name, std::string_view text) {
  std::optional<std::string> file_name = EntryFileName(value_name);
  if (!file_name) return false;
  const std::string path = JoinPath(JoinPath(ConfigHome(), "autostart"), *file_name);
  constexpr std::string_view kSection = "Desktop Entry";
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) {
    trimmed.remove_prefix(1);
  }
  if (trimmed.empty()) {
    // Switched off: the entry stays where it is, marked hidden, so that the session skips it.
    if (!std::filesystem::exists(path)) return true;
    return ProfileWriteString(path, kSection, "Hidden", "true", NewFileLineEnd::kLf);
  }
  std::optional<std::string> exec = ExecValue(trimmed);
  if (!exec || !EnsureParentDirectory(path)) return false;
  const std::string name(value_name);
  const ProfileEntry entries[] = {
      {"Type", "Application"},
      {"Name", name},
      {"Exec", *exec},
      {"Hidden", "false"},
      {"X-GNOME-Autostart-enabled", "true"},
  };
  // Hidden=false is written every time, so an entry hidden earlier is switched on again.
  return ProfileWriteEntries(path, kSection, entries, NewFileLineEnd::kLf);
}

}  // namespace

std::string RegistryUserFile() {
  return JoinPath(ConfigHome(), "vantrel/registry.ini");
}

std::string RegistrySystemFile() {
  return JoinPath(SystemConfigDir(), "vantrel/registry.ini");
}

std::string AutostartEntryPath(std::string_view value_name) {
  std::optional<std::string> file_name = EntryFileName(value_name);
  // An invalid value name joins an empty file name onto the autostart directory.
  return JoinPath(JoinPath(ConfigHome(), "autostart"), file_name ? *file_name : std::string());
}

std::string RegistryRead(RegistryRoot root, std::string_view key_path,
                         std::string_view value_name) {
  const std::string section = SectionName(root, key_path);
  std::optional<std::string> value = ProfileLookup(RegistryUserFile(), section, value_name);
  // The system file is consulted only when the user file has no such value.
  if (!value) value = ProfileLookup(RegistrySystemFile(), section, value_name);
  if (!value) return {};
  // Values longer than 2047 bytes are cut to 2047 bytes, as kRegistryValueCapacity requires.
  if (value->size() > kRegistryValueCapacity - 1) value->resize(kRegistryValueCapacity - 1);
  return std::move(*value);
}

bool RegistryWrite(RegistryRoot root, std::string_view key_path, std::string_view value_name,
                   std::string_view text) {
  const std::string file = RegistryUserFile();
  if (!EnsureParentDirectory(file)) return false;
  // Quoted, so that leading and trailing blanks survive the profile reader's trimming.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append("\"").append(text).append("\"");
  bool ok = ProfileWriteString(file, SectionName(root, key_path), value_name, quoted,
                               NewFileLineEnd::kLf);
  // The key path is trimmed as in SectionName, so "\SOFTWARE\...\Run\" also matches; the root is
  // not checked, so either root's Run key writes the entry.
  std::string_view path = key_path;
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  // The entry is written only after the registry value was stored; if the entry then fails, the
  // stored value remains but false is returned.
  if (ok && SameName(path, kRunKeyPath)) ok = WriteAutostartEntry(value_name, text);
  return ok;
}

}  // namespace vnt
