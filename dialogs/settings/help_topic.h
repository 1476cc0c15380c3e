#pragma once

#include <string_view>

namespace vnt {

// Opens a topic of the help manual in the program directory with the desktop's viewer, or
// says why it cannot (manual not installed, no viewer).
void OpenHelpTopic(std::string_view topic);

}  // namespace vnt
