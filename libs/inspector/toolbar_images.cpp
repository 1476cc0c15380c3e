/*
 * Maps toolbar image numbers 1 to 15 to icons, preferring the desktop icon theme and falling back
 * to the widget style's standard pixmaps.
 */
#include "libs/inspector/toolbar_images.h"

#include <QStyle>

#include <array>

namespace vnt::inspector {
namespace {

struct Image {
  const char* theme_name;
  QStyle::StandardPixmap fallback;
};

// Ordered by image number: entry n - 1 holds image n.
constexpr std::array<Image, 15> kImages = {{
    {"document-new", QStyle::SP_FileIcon},                       // 1
    {"document-open", QStyle::SP_DialogOpenButton},              // 2
    {"go-up", QStyle::SP_ArrowUp},                               // 3 send
    {"go-down", QStyle::SP_ArrowDown},                           // 4 receive
    {"edit-delete", QStyle::SP_TrashIcon},                       // 5
    {"document-save", QStyle::SP_DialogSaveButton},              // 6
    {"view-refresh", QStyle::SP_BrowserReload},                  // 7
    {"process-stop", QStyle::SP_BrowserStop},                    // 8
    {"help-contents", QStyle::SP_DialogHelpButton},              // 9
    {"edit-undo", QStyle::SP_DialogResetButton},                 // 10 undo / restore
    {"dialog-information", QStyle::SP_MessageBoxInformation},    // 11
    {"dialog-warning", QStyle::SP_MessageBoxWarning},            // 12
    {"edit-find", QStyle::SP_FileDialogContentsView},            // 13
    {"document-properties", QStyle::SP_FileDialogDetailedView},  // 14
    {"media-playback-start", QStyle::SP_MediaPlay},              // 15
}};

}  // namespace

QIcon ToolbarImage(int image, const QStyle* style) {
  // Numbers outside 1 to 15 and a null style give a null icon.
  if (image < 1 || image > static_cast<int>(kImages.size()) || !style) return {};
  const Image& entry = kImages[static_cast<size_t>(image - 1)];
  // fromTheme returns the fallback when the current theme has no icon of that name; image 3, for
  // example, asks for "go-up" and falls back to the style's up arrow.
  return QIcon::fromTheme(QString::fromLatin1(entry.theme_name),
                          style->standardIcon(entry.fallback));
}

}  // namespace vnt::inspector
