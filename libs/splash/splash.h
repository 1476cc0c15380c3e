// C interface of the splash library (libsplash.so).
//
// The program loads it at start-up with dlopen, shows the splash once and unloads it; a
// missing library means no splash and start-up goes on. The splash is a modal dialog with
// the product name and version, owned by the program's main window, and closes itself
// after 1.5 seconds.
//
// Threading: as for the inspector library. Call it on the user-interface thread (the
// QApplication's); a host without a QApplication gets one created on first use, on the
// calling thread. Calls from other threads are refused with SPLASH_E_THREAD.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* SplashWindow;  // native window id (QWidget::winId()) of a widget, or null

#define SPLASH_OK 0
#define SPLASH_E_HANDLE (-3)  // the owner is not a window of this process
#define SPLASH_E_THREAD (-8)  // called from a thread other than the user-interface thread
#define SPLASH_E_NO_GUI (-9)  // no window system to show a window on

// Time the splash stays up.
#define SPLASH_DURATION_MS 1500

// Shows the splash modally, owned by `owner` (null: no owner, centred on the screen), with
// `version` under the product name (UTF-8; null or empty: the library's own version), and
// returns once it has closed itself. The event loop runs meanwhile, so the host's timers
// and windows stay alive.
int32_t Splash_ShowModal(SplashWindow owner, const char* version);

typedef int32_t (*SplashShowModalFn)(SplashWindow, const char*);

#ifdef __cplusplus
}
#endif
