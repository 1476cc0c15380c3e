#pragma once

#include <QFont>
#include <QString>

namespace vnt::inspector {

// How font rows show a font: "Family, 10pt", then ", bold" and ", italic" when set.
QString FontToText(const QFont& font);
// The font a row's text names; parts that do not parse keep the base font's values.
QFont FontFromText(const QString& text, const QFont& base);

// The file dialog filter for a file row's filter text, pairs of a description and its
// patterns: "VBS files (*.VBS)|*.VBS;Text (*.txt)|*.txt;". Patterns match in either
// letter case, and "All files (*)" is always offered last.
QString FileDialogFilter(const QString& filter);

}  // namespace vnt::inspector
