/*
 * Keeps a map from handle values to guarded widget pointers, so that handles given out are
 * resolved back to widgets only through a lookup. Windows are keyed by their native id and parts
 * by a counter. Retire marks entries instead of erasing them, so Find can go on refusing them.
 */
#include "libs/inspector/window_handles.h"

#include <QWindow>

namespace vnt::inspector {

void* HandleRegistry::WindowHandleOf(QWidget* window) {
  if (!window) return nullptr;
  for (const auto& [handle, entry] : entries_) {
    if (entry.widget == window && !entry.retired) return reinterpret_cast<void*>(handle);
  }
  // winId() creates the native window if there is none yet; a retired entry with the same id is
  // overwritten here and so becomes live again.
  const auto handle = static_cast<uintptr_t>(window->winId());
  entries_[handle] = Entry{window, false};
  return reinterpret_cast<void*>(handle);
}

void* HandleRegistry::PartHandleOf(QWidget* part) {
  if (!part) return nullptr;
  for (const auto& [handle, entry] : entries_) {
    if (entry.widget == part && !entry.retired) return reinterpret_cast<void*>(handle);
  }
  const uintptr_t handle = next_part_++;
  entries_[handle] = Entry{part, false};
  return reinterpret_cast<void*>(handle);
}

QWidget* HandleRegistry::Find(void* handle) const {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0) return nullptr;
  if (auto it = entries_.find(value); it != entries_.end())
    return it->second.retired ? nullptr : it->second.widget.data();
  QWidget* widget = QWidget::find(static_cast<WId>(value));
  if (!widget) return nullptr;
  // A native child of a retired window is refused with its window.
  for (const auto& [key, entry] : entries_) {
    if (entry.retired && entry.widget &&
        (entry.widget == widget || entry.widget->isAncestorOf(widget)))
      return nullptr;
  }
  return widget;
}

void HandleRegistry::Retire(QWidget* root) {
  if (!root) return;
  for (auto& [handle, entry] : entries_) {
    // A widget destroyed meanwhile is retired too: only its stale value can name it.
    if (!entry.widget || entry.widget == root || root->isAncestorOf(entry.widget))
      entry.retired = true;
  }
}

void KeepOnTop(QWidget* window, bool on) {
  const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
  window->overrideWindowFlags(flags);  // recorded on the widget only
  // Makes sure the native window exists, so windowHandle() below has a window to update.
  window->winId();
  if (QWindow* native = window->windowHandle()) native->setFlags(flags);
}

}  // namespace vnt::inspector
