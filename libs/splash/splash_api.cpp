// The exported entry point of the splash library.
#pragma GCC visibility push(default)
#include "libs/splash/splash.h"
#pragma GCC visibility pop

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "libs/gui_host/gui_application.h"
#include "libs/splash/splash_dialog.h"

#ifndef SPLASH_PRODUCT_VERSION
#define SPLASH_PRODUCT_VERSION "3.0"
#endif

extern "C" int32_t Splash_ShowModal(SplashWindow owner_handle, const char* version) {
  switch (vnt::gui::EnsureApplication()) {
    case vnt::gui::AppStatus::kReady:
      break;
    case vnt::gui::AppStatus::kWrongThread:
      return SPLASH_E_THREAD;
    case vnt::gui::AppStatus::kNoGui:
      return SPLASH_E_NO_GUI;
  }
  QWidget* owner = nullptr;
  if (owner_handle) {
    owner = QWidget::find(reinterpret_cast<WId>(owner_handle));
    if (!owner) return SPLASH_E_HANDLE;
  }
  const QString text =
      version && *version ? QString::fromUtf8(version) : QStringLiteral("V" SPLASH_PRODUCT_VERSION);
  // On the heap and watched: should the owner go away while the splash runs, it takes the
  // splash along, and the library must not delete it a second time.
  QPointer<vnt::splash::SplashDialog> dialog =
      new vnt::splash::SplashDialog(owner, text, SPLASH_DURATION_MS);
  dialog->exec();
  delete dialog.data();
  return SPLASH_OK;
}
