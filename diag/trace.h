#pragma once

#include <string>
#include <string_view>

namespace vnt::diag {

// The trace line for a text: the prompt "VNT> " and the text, cut to 2047 characters.
std::string TraceLine(std::string_view text);

// Sends the trace line for `text` to the debug viewer window ("MRVN DEBUGGER") when one
// exists on the X display; otherwise does nothing. Waits for the viewer to take the line,
// at most one second; a viewer that lets that pass is skipped until it answers again.
// Any thread may call it.
void Trace(std::string_view text);

}  // namespace vnt::diag
