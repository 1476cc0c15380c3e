/*
 * Keeps one process-wide inspector: the property model, at most one window, the stored toolbar,
 * left-pane and font settings, and the program's callback. Show builds or reuses the window and
 * applies the stored settings to it, and the setters store a value and also push it to a live
 * window. User edits, closings and button presses do not reach the callback at once. They are
 * queued on a relay object and handed over later from the event loop, and Deliver drops them while
 * stopped or with no callback set. Closed windows wait in a list until deleted, so the destructor
 * can delete any still alive.
 */
#include "libs/inspector/inspector_state.h"

#include <QApplication>
#include <QScreen>

#include <string>

#include "libs/gui_host/gui_application.h"
#include "libs/inspector/property_model.h"
#include "libs/inspector/property_view.h"

namespace vnt::inspector {
namespace {

// Size used when Show gets no geometry.
constexpr int kDefaultWidth = 550;
constexpr int kDefaultHeight = 300;

// Centres the frame on the owner's top-level window, or on the window's screen, or else on the
// primary screen, and does nothing without a screen. Example: a 550x300 frame centred on (960,
// 540) moves its top-left to (686, 391).
void CenterOn(QWidget* window, QWidget* owner) {
  QRect frame = window->frameGeometry();
  if (owner && owner->isVisible()) {
    frame.moveCenter(owner->window()->frameGeometry().center());
  } else {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    frame.moveCenter(screen->availableGeometry().center());
  }
  window->move(frame.topLeft());
}

}  // namespace

// A function-local static, so it is built on the first call and destroyed when the library unloads
// or the process exits.
InspectorState& InspectorState::Get() {
  static InspectorState state;
  return state;
}

// The state owns the model. Each user edit is posted as a value-changed event, with the row's kind
// as detail, the row index as control and the new value as text.
InspectorState::InspectorState() : model_(new PropertyModel) {
  model_->on_user_edit = [this](int index, const PropertyRow& row) {
    Post(PROPINS_EV_VALUE_CHANGED, static_cast<int>(row.kind), index, row.value);
  };
}

InspectorState::~InspectorState() {
  // Runs when the library is unloaded, and at process exit. Widgets can be deleted only
  // while the application and Qt's globals live: not once the host's application is gone,
  // and not in an application a library created, which is never destroyed (the library is
  // pinned then, so this only happens at exit). The process takes them along.
  if (!QCoreApplication::instance() || gui::ApplicationFromLibrary()) return;
  delete relay_;  // drops the events still posted
  // window_ is a QPointer, so it is null if the window was already destroyed.
  if (window_) delete window_.data();
  // Covers windows whose deleteLater has not run yet; entries that are already gone are null, and
  // deleting null does nothing.
  for (const QPointer<QWidget>& closed : closed_windows_) delete closed.data();
  delete model_;
}

// The relay appears on the first Show; until then Post drops every event.
void InspectorState::EnsureRelay() {
  if (!relay_) relay_ = new QObject;
}

InspectorWindow* InspectorState::Show(QWidget* owner, bool embedded, const QString& title,
                                      const QRect* geometry, int flags, int font_points) {
  // Widgets in an application that is never destroyed must keep their code mapped.
  if (gui::ApplicationFromLibrary()) gui::PinLibraryOf(this);
  EnsureRelay();
  // A window with another owner or embedding cannot be reused. close() runs closeEvent, which
  // reaches OnClosing through on_close and clears window_, so a new window is built below.
  if (window_ && (window_->Owner() != owner || window_->Embedded() != embedded)) window_->close();
  font_points_ = font_points;
  InspectorWindow* window = window_.data();
  if (!window) {
    window = new InspectorWindow(owner, embedded, model_, flags);
    window_ = window;
    // The window pointer is captured so that OnButton and OnClosing can ignore a window that has
    // since been replaced.
    window->on_button = [this, window](int id, const QString& label) {
      OnButton(window, id, label);
    };
    window->on_close = [this, window] { OnClosing(window); };
    // A window destroyed without closing (its owner went away) has closed all the same.
    QObject::connect(window, &QObject::destroyed, relay_,
                     [this] { Post(PROPINS_EV_CLOSED, 0, 0, QString()); });
    // A new window picks up the toolbar and left pane stored while no window existed.
    window->ApplyToolbar(toolbar_);
    window->Grid()->SetLeftPane(left_width_, left_percent_);
    if (geometry) {
      window->resize(geometry->size());
      window->move(geometry->topLeft());
    } else {
      window->resize(kDefaultWidth, kDefaultHeight);
      if (!embedded) CenterOn(window, owner);
    }
  } else {
    // A reused window keeps its size and place unless a geometry is given.
    window->ApplyFlags(flags);
    if (geometry) {
      window->resize(geometry->size());
      window->move(geometry->topLeft());
    }
  }
  window->ApplyLook(model_->Look(), font_points_);
  window->setWindowTitle(title);
  if (!embedded) KeepOnTop(window, flags & PROPINS_SHOW_TOPMOST);
  window->show();
  window->raise();
  // Only a window of its own is activated; an embedded child leaves activation to its owner's
  // window.
  if (!embedded) window->activateWindow();
  return window;
}

void InspectorState::OnClosing(InspectorWindow* window) {
  if (window != window_) return;  // closed before
  // The order matters: disconnecting destroyed before deleteLater keeps the window's destruction
  // from posting a second closed event.
  handles_.Retire(window);
  window_.clear();
  QObject::disconnect(window, &QObject::destroyed, relay_, nullptr);
  // Pruning null entries first keeps the list from growing with windows already deleted.
  std::erase_if(closed_windows_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  closed_windows_.emplace_back(window);
  window->deleteLater();
  Post(PROPINS_EV_CLOSED, 0, 0, QString());
}

void InspectorState::OnButton(InspectorWindow* window, int id, const QString& label) {
  // The QPointer turns null if the window is deleted before the queued call runs.
  QPointer<InspectorWindow> pressed(window);
  QMetaObject::invokeMethod(
      relay_,
      [this, pressed, id, label] {
        if (!pressed || pressed != window_) return;
        // Save and Cancel close the window unless the callback answers PROPINS_REFUSE. For
        // example, if Cancel is answered with 0, the window closes. The window is checked again
        // because the callback may itself close or replace it.
        const int answer = Deliver(PROPINS_EV_BUTTON, 0, id, label);
        const bool closes = id == PROPINS_ID_SAVE || id == PROPINS_ID_CANCEL;
        if (closes && answer != PROPINS_REFUSE && pressed && pressed == window_) pressed->close();
      },
      Qt::QueuedConnection);
}

// Queued rather than called directly, so the callback never runs inside a widget's signal. The
// text is captured by value.
void InspectorState::Post(int event, int detail, int control, const QString& text) {
  if (!relay_) return;
  QMetaObject::invokeMethod(
      relay_, [this, event, detail, control, text] { Deliver(event, detail, control, text); },
      Qt::QueuedConnection);
}

int InspectorState::Deliver(int event, int detail, int control, const QString& text) {
  // Returns 0 when stopped or with no callback. The UTF-8 pointer is valid only during the
  // callback.
  if (stopped_ || !callback_) return 0;
  const std::string utf8 = text.toStdString();
  return callback_(event, detail, control, utf8.c_str());
}

// While stopped, queued events still arrive here, but they are discarded, not held back.
bool InspectorState::SetStopped(bool stopped) {
  const bool old = stopped_;
  stopped_ = stopped;
  return old;
}

void InspectorState::ToolbarChanged() {
  if (window_) window_->ApplyToolbar(toolbar_);
}

void InspectorState::SetLeftPane(int width, bool percent) {
  left_width_ = width;
  left_percent_ = percent;
  if (window_) window_->Grid()->SetLeftPane(width, percent);
}

void InspectorState::LookChanged() {
  // The model updates its look first; the window then reapplies it with the stored font size.
  model_->LookChanged();
  if (window_) window_->ApplyLook(model_->Look(), font_points_);
}

}  // namespace vnt::inspector
