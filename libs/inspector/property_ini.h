#pragma once

#include <string>
#include <vector>

#include "libs/inspector/property_row.h"

namespace vnt::inspector {

// The property list of an INI section (layout in docs/property-grid-ini.md).

// Reads the rows of `section`. Returns PROPINS_OK with every row, or a PROPINS_E_ code
// (missing or unreadable file, missing section, malformed content) with no rows at all.
int ReadPropertyIni(const std::string& path, const std::string& section,
                    std::vector<PropertyRow>& rows);

// Writes the rows into `section`, keeping the rest of the file. Returns the number of rows
// or a PROPINS_E_ code.
int WritePropertyIni(const std::string& path, const std::string& section,
                     const std::vector<PropertyRow>& rows);

// The editor a row gets when the file names no kind, from its item tag: an empty tag is
// the list "Enable|Disable"; a tag that begins with "NR:" or is "--" a number typed as
// text; a value list "v=Label|v=Label" a list of its labels; anything else free text.
// `items` receives the list's choices (empty for text).
PropertyKind KindFromTag(const QString& tag, QString& items);

}  // namespace vnt::inspector
