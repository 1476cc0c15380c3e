#pragma once

namespace vnt::gui {

// The QApplication that the run-time GUI libraries (inspector, splash) show their windows
// with: the host's when it has one, otherwise one created on first use and kept for the
// life of the process.
enum class AppStatus {
  kReady,        // a QApplication exists and this is its thread
  kWrongThread,  // a QApplication exists, or another thread claimed the GUI, elsewhere
  kNoGui,        // no QApplication can exist: no window system reachable, or the host
                 // runs a QCoreApplication without widgets
};

// Makes sure a QApplication exists and that the caller is on its thread.
AppStatus EnsureApplication();

// True on the thread that may call the library: the QApplication's thread when one
// exists; otherwise the first thread that asked (which claims the GUI for later).
bool OnGuiThread();

// True when the application was created by one of the run-time libraries rather than by
// the host. Such an application is never destroyed, and Qt's own globals go away at
// process exit while it still holds widgets, so a library that shows widgets in it must
// neither delete them at exit nor be unloaded while they live (see PinLibraryOf).
bool ApplicationFromLibrary();

// Keeps the shared library that contains `address` loaded for the rest of the process:
// later dlclose calls no longer unmap it.
void PinLibraryOf(const void* address);

}  // namespace vnt::gui
