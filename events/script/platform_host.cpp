/*
 * Fills in default path and registry services for a script host. Each service the caller left
 * unset gets a lambda, and a service the caller already set is kept. The registry lambdas split
 * the script's path into a root, a key and a value name, then call the platform registry layer. A
 * path that does not split gives nullopt on read and false on write, without touching the
 * registry.
 */
#include "events/script/platform_host.h"

#include "events/script/value.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace vnt::script {
namespace {

struct RegistryPath {
  RegistryRoot root;
  std::string key;
  std::string value;
};

// "HKCU\Software\X\Name" -> (current user, "Software\X", "Name"); a trailing '\' names the
// key's default value ("").
std::optional<RegistryPath> SplitRegistryPath(const std::string& path) {
  size_t first = path.find('\\');
  if (first == std::string::npos) return std::nullopt;
  std::string root = ToUpper(path.substr(0, first));
  RegistryPath out;
  if (root == "HKCU" || root == "HKEY_CURRENT_USER") out.root = RegistryRoot::kCurrentUser;
  else if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") out.root = RegistryRoot::kLocalMachine;
  else return std::nullopt;
  size_t last = path.rfind('\\');
  // With one backslash, as in "HKCU\Name", last equals first, so the key is empty and the path is
  // rejected below. "HKCU\A\B" gives first 4, last 6, key "A", value "B".
  out.key = path.substr(first + 1, last > first ? last - first - 1 : 0);
  out.value = path.substr(last + 1);
  if (out.key.empty()) return std::nullopt;
  return out;
}

}  // namespace

ScriptHost WithPlatformServices(ScriptHost host) {
  if (!host.map_path) host.map_path = [](const std::string& p) { return NativePath(p); };
  if (!host.reg_read) {
    host.reg_read = [](const std::string& path) -> std::optional<std::string> {
      std::optional<RegistryPath> r = SplitRegistryPath(path);
      if (!r) return std::nullopt;
      return RegistryRead(r->root, r->key, r->value);
    };
  }
  if (!host.reg_write) {
    // The third argument is ignored, and the value is always written as the given string.
    host.reg_write = [](const std::string& path, const std::string& value, const std::string&) {
      std::optional<RegistryPath> r = SplitRegistryPath(path);
      return r && RegistryWrite(r->root, r->key, r->value, value);
    };
  }
  return host;
}

}  // namespace vnt::script
