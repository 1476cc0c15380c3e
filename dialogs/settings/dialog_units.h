#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

namespace vnt {

// Converts the dialogs' layout units (a quarter of the font's average character width
// across, an eighth of its height down) to pixels, so that a dialog keeps its proportions
// with whatever font the desktop gives it.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  QRect Rect(int left, int top, int width, int height) const;
  // Sets the widget's geometry and object name ("id<N>", nothing for id -1).
  void Place(QWidget* widget, int id, int left, int top, int width, int height) const;

 private:
  double x_ = 1.5;
  double y_ = 1.625;
};

// "id<N>": the object name a control with id N carries.
QString ControlName(int id);

}  // namespace vnt
