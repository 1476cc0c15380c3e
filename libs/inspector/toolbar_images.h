#pragma once

#include <QIcon>

class QStyle;

namespace vnt::inspector {

// The icon of a toolbar image number (1 to 15): the icon theme's standard icon, or the
// style's own where the theme has none. A null icon for 0 and unknown numbers.
QIcon ToolbarImage(int image, const QStyle* style);

}  // namespace vnt::inspector
