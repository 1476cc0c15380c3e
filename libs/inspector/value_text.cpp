/*
 * Converts between fonts and the text shown in font rows, and turns a file row's filter text into
 * a Qt file dialog filter string; FontFromText reads the comma-separated form that FontToText
 * writes.
 */
#include "libs/inspector/value_text.h"

#include <QStringList>

namespace vnt::inspector {

QString FontToText(const QFont& font) {
  QString text = font.family();
  // pointSize() is -1 for fonts sized in pixels, so those show no size.
  if (font.pointSize() > 0) text += QStringLiteral(", %1pt").arg(font.pointSize());
  if (font.bold()) text += QStringLiteral(", bold");
  if (font.italic()) text += QStringLiteral(", italic");
  return text;
}

QFont FontFromText(const QString& text, const QFont& base) {
  QFont font = base;
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.isEmpty() || parts.front().trimmed().isEmpty()) return font;
  font.setFamily(parts.front().trimmed());
  // Bold and italic are cleared first, so text that does not name them turns them off even if the
  // base had them; "Courier, 12PT, Italic" gives Courier at 12 points, italic, not bold.
  font.setBold(false);
  font.setItalic(false);
  for (qsizetype i = 1; i < parts.size(); ++i) {
    QString part = parts[i].trimmed().toLower();
    if (part == QLatin1String("bold")) {
      font.setBold(true);
    } else if (part == QLatin1String("italic")) {
      font.setItalic(true);
    } else if (part.endsWith(QLatin1String("pt"))) {
      bool ok = false;
      int points = part.chopped(2).trimmed().toInt(&ok);
      if (ok && points > 0 && points <= 200) font.setPointSize(points);
    }
  }
  return font;
}

QString FileDialogFilter(const QString& filter) {
  QStringList entries;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Parts are taken in pairs, description then patterns, and a last unpaired part is ignored;
  // "Scripts (*.vbs)|*.vbs" yields "Scripts (*.vbs *.VBS);;All files (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString p = pattern.trimmed();
      if (p.isEmpty()) continue;
      for (const QString& variant : {p, p.toLower(), p.toUpper()}) {
        if (!patterns.contains(variant)) patterns << variant;
      }
    }
    if (description.isEmpty() || patterns.isEmpty()) continue;
    // The dialog reads the patterns from the parentheses, so they are written there.
    QString label = description;
    const qsizetype paren = label.indexOf(QLatin1Char('('));
    if (paren >= 0) label = label.left(paren).trimmed();
    entries << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
  }
  entries << QStringLiteral("All files (*)");
  return entries.join(QStringLiteral(";;"));
}

}  // namespace vnt::inspector
