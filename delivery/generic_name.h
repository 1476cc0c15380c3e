#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vnt {

// Generic file and folder names: "$" variables replaced by parts of the date and time, so
// that LOG_FILE = LOG_$YEAR$MONTH$DAY.TXT gives one log file per day. The variables are
// replaced in this order, case-sensitive, every occurrence, where a longer name comes
// before the name it begins with:
//   $YEARDAY $YEAR $MONTH $DAYNAME $DAY $HOUR $AM_PM $MINUTE $SECOND $WEEKDAY $WEEK
// Day names keep their case ("Monday").
//
// With folder_flag 1 the result is a folder: trailing blanks are removed and a "\" is
// appended unless the text already ends in a separator ("\" or "/"), so the folder never
// ends in two separators. All variables take their values from one reading of the clock.
std::string ExpandName(std::string_view text, int folder_flag, const LocalTime& t);
std::string ExpandName(std::string_view text, int folder_flag);

// Creates every missing folder along a path whose separators are "\" or "/" (each prefix
// up to a separator, then the whole path). Returns 1 when the whole path exists at the
// end, 0 when a folder could not be created.
int CreateFolderPath(std::string_view path);

}  // namespace vnt
