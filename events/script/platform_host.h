#pragma once

#include "events/script/host_services.h"

namespace vnt::script {

// Fills the services `host` leaves empty with this system's own: script paths through the
// drive-path layer (NativePath: "C:\x" -> $VANTREL_DRIVE_C/x), RegRead and RegWrite through
// the registry files of the platform layer for HKCU and HKLM (HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE). That layer cannot tell a missing value from an empty one, so
// RegRead gives "" for both, and it cannot delete, so RegDelete fails.
ScriptHost WithPlatformServices(ScriptHost host);

}  // namespace vnt::script
