#include "diag/trace.h"

#include "diag/trace_protocol.h"
#include "diag/trace_sender.h"

namespace vnt::diag {

std::string TraceLine(std::string_view text) {
  std::string line(kTracePrompt);
  line.append(text.substr(0, kTraceLineLimit - line.size()));
  return line;
}

void Trace(std::string_view text) {
  // The process's one link to the viewer; never destroyed, since a thread may still trace
  // while the process ends.
  static TraceSender* sender = new TraceSender;
  sender->Send(TraceLine(text));
}

}  // namespace vnt::diag
