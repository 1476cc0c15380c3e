#include "dialogs/settings/dialog_units.h"

#include <QFontMetricsF>
#include <QWidget>
#include <cmath>

namespace vnt {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetricsF metrics(font);
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const double average = metrics.horizontalAdvance(alphabet) / alphabet.size();
  // The desktop's fonts run wider for their height than the ones the layouts were drawn
  // for; a little more room across keeps every text whole.
  if (average > 0) x_ = average / 4.0 * 1.12;
  if (metrics.height() > 0) y_ = metrics.height() / 8.0;
}

QRect DialogUnits::Rect(int left, int top, int width, int height) const {
  return QRect(static_cast<int>(std::lround(left * x_)), static_cast<int>(std::lround(top * y_)),
               static_cast<int>(std::lround(width * x_)),
               static_cast<int>(std::lround(height * y_)));
}

void DialogUnits::Place(QWidget* widget, int id, int left, int top, int width, int height) const {
  widget->setGeometry(Rect(left, top, width, height));
  if (id != -1) widget->setObjectName(ControlName(id));
}

QString ControlName(int id) {
  return QStringLiteral("id%1").arg(id);
}

}  // namespace vnt
