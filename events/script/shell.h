#pragma once

#include <string>
#include <string_view>

#include "events/script/value.h"

namespace vnt::script {

// WScript.Shell: Run, Exec, ExpandEnvironmentStrings, Environment, AppActivate, SendKeys,
// Popup, RegRead/RegWrite/RegDelete, CurrentDirectory. What reaches the desktop, processes
// and the registry goes through the runtime's ScriptHost.
Object* NewShell();

// Replaces %NAME% by the environment variable's value; unknown names stay as written.
std::string ExpandEnvironmentStrings(std::string_view text);

}  // namespace vnt::script
