/*
 * Builds the manual path by plain concatenation of the program directory, the manual folder and
 * the topic, checks that the file exists, then hands it to the desktop's URL handler. Either
 * failure ends in an information box with no parent window.
 */
#include "dialogs/settings/help_topic.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QUrl>
#include <string>

#include "platform/dynlib.h"
#include "resources/help_topics.h"
#include "resources/message_catalogue.h"

namespace vnt {

void OpenHelpTopic(std::string_view topic) {
  const QString path = QString::fromStdString(
      ProgramDirectory() + std::string(help::kManualFolder) + std::string(topic));
  const QString caption = QString::fromStdString(Msg(4444, "VANTREL"));
  if (!QFile::exists(path)) {
    QMessageBox::information(
        nullptr, caption,
        QStringLiteral("The manual is not installed: %1 was not found.").arg(path));
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    QMessageBox::information(nullptr, caption,
                             QStringLiteral("No program to show %1 was found.").arg(path));
  }
}

}  // namespace vnt
