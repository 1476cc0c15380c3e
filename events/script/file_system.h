#pragma once

#include "events/script/value.h"

namespace vnt::script {

// Scripting.FileSystemObject with its File, Folder, Files and TextStream objects, on the real
// file system. Paths go through the host's path mapper ("C:\x" may become a native path).
Object* NewFileSystemObject();

}  // namespace vnt::script
