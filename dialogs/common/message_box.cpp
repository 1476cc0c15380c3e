/*
 * Maps UiPort message-box style bits onto a QMessageBox, and its result back onto kId* answers.
 * The low four bits pick the button set and the next four bits pick the icon. ExecMessageBox
 * applies both, makes the box application-modal, keeps it on top for system-modal or
 * set-foreground styles, and runs it.
 */
#include "dialogs/common/message_box.h"

#include <QMessageBox>

#include "core/ui_port.h"

namespace vnt {

namespace {

QMessageBox::Icon IconOf(unsigned style) {
  // Icon bits that match no case give no icon.
  switch (style & 0xF0u) {
    case kMbIconError:
      return QMessageBox::Critical;
    case kMbIconQuestion:
      return QMessageBox::Question;
    case kMbIconWarning:
      return QMessageBox::Warning;
    case kMbIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButtons ButtonsOf(unsigned style) {
  switch (style & 0xFu) {
    case kMbOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case kMbYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case kMbYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    default:
      return QMessageBox::Ok;
  }
}

}  // namespace

int ExecMessageBox(QMessageBox& box, const QString& text, const QString& caption, unsigned style) {
  box.setWindowTitle(caption);
  box.setText(text);
  box.setIcon(IconOf(style));
  box.setStandardButtons(ButtonsOf(style));
  box.setWindowModality(Qt::ApplicationModal);
  if (style & (kMbSystemModal | kMbSetForeground)) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
  }
  // Any result other than these four buttons falls back to the answer that the style's escape
  // button would give.
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return kIdCancel;
    case QMessageBox::Yes:
      return kIdYes;
    case QMessageBox::No:
      return kIdNo;
    case QMessageBox::Ok:
      return kIdOk;
    default:
      if ((style & 0xFu) == kMbYesNo) return kIdNo;
      if ((style & 0xFu) == kMbOkCancel || (style & 0xFu) == kMbYesNoCancel) return kIdCancel;
      return kIdOk;
  }
}

}  // namespace vnt
