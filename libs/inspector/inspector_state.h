#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

#include "libs/inspector/inspector.h"
#include "libs/inspector/inspector_window.h"
#include "libs/inspector/window_handles.h"

namespace vnt::inspector {

class PropertyModel;

// The library's process-wide state: the rows, the window, the toolbar, the look and the
// callback. It lives from the first call until the library is unloaded; unloading deletes
// every widget and object the library made, so that nothing outlives its code.
class InspectorState {
 public:
  static InspectorState& Get();
  ~InspectorState();
  InspectorState(const InspectorState&) = delete;
  InspectorState& operator=(const InspectorState&) = delete;

  PropertyModel& Model() { return *model_; }
  HandleRegistry& Handles() { return handles_; }
  InspectorWindow* Window() const { return window_.data(); }

  // Opens (or reuses) the window; `geometry` null for the default size and place.
  InspectorWindow* Show(QWidget* owner, bool embedded, const QString& title, const QRect* geometry,
                        int flags, int font_points);

  void SetCallback(PropInsCallback callback) { callback_ = callback; }
  // Returns the old setting.
  bool SetStopped(bool stopped);

  ToolbarSpec& Toolbar() { return toolbar_; }
  void ToolbarChanged();
  void SetLeftPane(int width, bool percent);
  void LookChanged();

 private:
  InspectorState();

  void OnClosing(InspectorWindow* window);
  void OnButton(InspectorWindow* window, int id, const QString& label);
  // Delivers an event from the event loop.
  void Post(int event, int detail, int control, const QString& text);
  int Deliver(int event, int detail, int control, const QString& text);
  void EnsureRelay();

  PropertyModel* model_;
  HandleRegistry handles_;
  QPointer<InspectorWindow> window_;
  std::vector<QPointer<QWidget>> closed_windows_;  // closed, awaiting deletion
  QObject* relay_ = nullptr;                       // context of posted events
  PropInsCallback callback_ = nullptr;
  bool stopped_ = false;
  ToolbarSpec toolbar_;
  int left_width_ = 50;
  bool left_percent_ = true;
  int font_points_ = 0;
};

}  // namespace vnt::inspector
