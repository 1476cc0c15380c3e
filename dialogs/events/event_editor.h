#pragma once

#include <cstdint>

#include "events/read_event.h"
#include "platform/dynlib.h"

class QWidget;

namespace vnt {

class CoreContext;

// What the event editor works on.
struct EventEditorServices {
  CoreContext& context;     // the settings it reads and writes, the port its error box goes to
  ReadEvents& events;       // reloaded after each page is built and after a save
  LibraryHandle inspector;  // libinspector.so, as the program loaded it at start-up
};

// Opens the editor of the pre-read or the post-read action in the property inspector's
// window, owned by `parent` (the settings dialog; null for none) and modal to it, and
// returns when that window has closed. The page shown follows the action type; changing
// the type in the grid rebuilds it from the settings file. Save checks the action's main
// value (an empty one, or "NONE", is refused with an error box and the window stays) and
// writes the keys of the chosen type and the type itself; Cancel and closing the window
// write nothing. True when a save wrote the settings; false when nothing was saved, the
// window could not be opened (no window system, an incomplete library) or an editor is
// open already (it is brought to the front).
bool RunEventEditor(QWidget* parent, ReadMoment moment, EventEditorServices& services);

// The action type a value of the "Action Type" row stands for: by the first letter of the
// trimmed, upper-cased text, R 1 (script), E 2 (command), A 3 (window), anything else 0.
int32_t EventTypeFromChoice(std::string_view choice);

}  // namespace vnt
