#pragma once

namespace vnt::scl {

// Symbology name for a packet's code-type byte (0-255), or nullptr for a byte that names
// no symbology.
const char* CodeTypeName(int code_type);

}  // namespace vnt::scl
