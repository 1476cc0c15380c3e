#pragma once

#include <QString>

class QMessageBox;

namespace vnt {

// Runs `box` as the program's message box with the UiPort style bits (kMb* button set and
// icon; system-modal or set-foreground keep it above other windows) and returns the kId*
// answer. A box closed without a button answers as its escape button would: Cancel, No
// for Yes/No, otherwise OK.
int ExecMessageBox(QMessageBox& box, const QString& text, const QString& caption, unsigned style);

}  // namespace vnt
