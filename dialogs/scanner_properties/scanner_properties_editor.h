#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/core_context.h"
#include "dialogs/scanner_properties/property_grid_library.h"
#include "scanner/scl_binding.h"
#include "scanner/scl_caller.h"

namespace vnt {

// The scanner properties editor: the property-inspector window with one row per parameter
// of the parameter list, read from the scanner when it opens, written back (changed rows
// only) by its Save button, and a toolbar with Set Time..., Get Time and Set Defaults.
//
// Threads. Opening, the passes and the window's events run on the user-interface thread.
// The worker reaches the editor only through SetItemsEnabled and Reload (around its set
// defaults command), which carry every inspector call over to the user-interface thread
// and wait for it, while the scanner is read from the worker.
//
// One editor exists at a time: the inspector calls back through a plain function.
class ScannerPropertiesEditor {
 public:
  ScannerPropertiesEditor(CoreContext& context, SclBinding& scl, const InspectorLibrary& inspector,
                          std::string parameter_file);
  ~ScannerPropertiesEditor();
  ScannerPropertiesEditor(const ScannerPropertiesEditor&) = delete;
  ScannerPropertiesEditor& operator=(const ScannerPropertiesEditor&) = delete;

  // Shows the window over `owner` and reads every row from the scanner (the scanner has
  // been woken up). Returns when the read pass has ended; the window stays open.
  void Open(QWidget* owner);
  // The worker's hooks around set defaults.
  void SetItemsEnabled(bool enabled);
  void Reload();
  // Whether a read or write pass runs or one of the window's events is being handled (the
  // set-time dialog open, a command being handed to the worker). The program's exit waits
  // for it to end, after raising the long-operation abort and calling Abort().
  bool Busy() const { return busy_.load() != 0 || in_event_.load() != 0; }
  // Ends what waits for the user inside an event: the set-time dialog, without a command.
  void Abort();
  // Closes the window and stops listening to the inspector; before the library is freed.
  void Close();

  // The inspector's events: event, detail, control, text. Returns PROPINS_REFUSE for a
  // Cancel that only stops a running pass, 0 otherwise.
  int32_t OnEvent(int32_t event, int32_t control);

  // The window's handle (null: none open).
  PropInsWindow Window() const;

 private:
  // The read pass: rows from the parameter list, toolbar, window placement, then every row
  // read from the scanner. `on_worker`: inspector calls are carried to the UI thread.
  void ReadPass(bool on_worker);
  void LoadRows();
  void WritePass();
  void OpenSetTime();
  void HandToWorker(int32_t command);
  void EnableChild(int item, bool enabled);

  CoreContext& context_;
  SclBinding& binding_;
  SclCaller scl_;
  const InspectorLibrary& ins_;
  std::string parameter_file_;
  std::atomic<int32_t> stop_{0};
  std::atomic<int32_t> busy_{0};
  std::atomic<int32_t> in_event_{0};
  QPointer<QDialog> set_time_;
};

// Runs `fn` on the application's thread and waits for it; at once when called there.
void RunOnUiThread(const std::function<void()>& fn);

}  // namespace vnt
