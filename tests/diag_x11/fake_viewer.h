#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diag/trace_protocol.h"
#include "tests/diag_x11/x_test_client.h"

namespace vnt::test {

// A stand-in debug viewer on its own connection and thread: a mapped window titled
// "MRVN DEBUGGER" that takes every trace message, records it, and answers it, unless told
// to hold its answers (a hung viewer); held answers go out when answering is switched on.
// An unmapped one stays out of the window manager's hands (it stays a child of the root
// until the test moves it).
class FakeViewer {
 public:
  struct Received {
    std::string bytes;  // the property's bytes, NUL included
    uint32_t byte_count = 0;
    uint32_t kind = 0;
  };

  enum class Shown { kMapped, kUnmapped };

  explicit FakeViewer(Shown shown = Shown::kMapped) : c_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string title = diag::kTraceViewerTitle;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    message_ = Atom(c_, diag::kTraceMessageAtom);
    answer_ = Atom(c_, diag::kTraceAnswerAtom);
    if (shown == Shown::kMapped) xcb_map_window(c_, window_);
    xcb_flush(c_);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FakeViewer() {
    stop_.store(true);
    thread_.join();
    xcb_disconnect(c_);
  }
  FakeViewer(const FakeViewer&) = delete;
  FakeViewer& operator=(const FakeViewer&) = delete;

  uint32_t window() const { return window_; }
  void SetAnswering(bool answering) { answering_.store(answering); }
  std::vector<Received> Lines() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Moves the window under `parent`, as a window manager does when it frames it. Returns
  // once the server has done it.
  void Reparent(uint32_t parent) {
    std::lock_guard lock(mutex_);
    xcb_reparent_window(c_, window_, parent, 0, 0);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  // Removes the window, as a viewer that quits does. Returns once the server has done it.
  void Destroy() {
    std::lock_guard lock(mutex_);
    xcb_destroy_window(c_, window_);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

 private:
  void Loop() {
    while (!stop_.load()) {
      {
        std::lock_guard lock(mutex_);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
          if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == message_) Take(*message);
          }
          std::free(event);
        }
        if (answering_.load()) {
          for (const xcb_client_message_event_t& message : held_) Answer(message);
          held_.clear();
        }
      }
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&fd, 1, 10);
    }
  }
  void Take(const xcb_client_message_event_t& message) {
    const uint32_t* fields = message.data.data32;
    Received line;
    line.byte_count = fields[diag::kTraceFieldByteCount];
    line.kind = fields[diag::kTraceFieldKind];
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 1, fields[diag::kTraceFieldSender], fields[diag::kTraceFieldProperty],
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    if (reply != nullptr) {
      line.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<size_t>(xcb_get_property_value_length(reply)));
      std::free(reply);
    }
    received_.push_back(line);
    if (answering_.load()) {
      Answer(message);
    } else {
      held_.push_back(message);
    }
  }
  void Answer(const xcb_client_message_event_t& message) {
    xcb_client_message_event_t answer = message;
    answer.response_type = XCB_CLIENT_MESSAGE;
    answer.window = message.data.data32[diag::kTraceFieldSender];
    answer.type = answer_;
    xcb_send_event(c_, 0, answer.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&answer));
    xcb_flush(c_);
  }

  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
  xcb_atom_t message_ = 0;
  xcb_atom_t answer_ = 0;
  std::atomic<bool> answering_{true};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Received> received_;
  std::deque<xcb_client_message_event_t> held_;
  std::thread thread_;
};

}  // namespace vnt::test
