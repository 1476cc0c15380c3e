#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <unordered_map>

namespace vnt::inspector {

// Opaque window handles and the widgets they name. A top-level window's handle is its
// native window id, so that the program can find the QWidget itself; the parts of a window
// get handles issued here, outside the range of native ids. A handle is never turned back
// into a pointer without looking it up, so a stale or made-up handle is only refused.
class HandleRegistry {
 public:
  // The handle of a window (its native id) or of a part; the same value on every call.
  void* WindowHandleOf(QWidget* window);
  void* PartHandleOf(QWidget* part);
  // The live widget a handle names: one issued here, or the native id of any other widget
  // of the process. nullptr for null, unknown, retired and destroyed handles.
  QWidget* Find(void* handle) const;
  // Every handle of `root` and the widgets inside it is refused from now on, although the
  // widgets may live a little longer.
  void Retire(QWidget* root);

 private:
  struct Entry {
    QPointer<QWidget> widget;
    bool retired = false;
  };
  std::unordered_map<uintptr_t, Entry> entries_;
  // Part handles: X11 ids have 29 bits, the offscreen platform counts from 1.
  uintptr_t next_part_ = 0xE0000001u;
};

// Keeps a top-level window above other windows, or not, without re-creating its native
// window (QWidget::setWindowFlags would, and so change its handle).
void KeepOnTop(QWidget* window, bool on);

}  // namespace vnt::inspector
