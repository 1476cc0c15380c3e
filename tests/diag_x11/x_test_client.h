/*
 * Provides helpers for tests that talk to an X server through XCB: a display check that skips or
 * fails a test, atom lookup, and XTestClient. XTestClient works on its own connection: it finds
 * windows by exact WM_NAME, waits for them, reads atom-list properties and sends the close request
 * a window manager sends. Every query is a blocking request and reply, and each reply is released
 * with free.
 */
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// X clients for the diagnostics tests: a window search by title, closing a window as its
// close button does, and a stand-in debug viewer that can be told not to answer.
namespace vnt::test {

// Checks DISPLAY first, so an unset or empty value never tries a connection. xcb_connect reports
// failure through an error state on the returned connection, which still has to be disconnected.
inline bool DisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return ok;
}

// Fails in CI (CI=true), skips elsewhere.
#define VNT_DIAG_REQUIRE_DISPLAY()                                              \
  do {                                                                          \
    if (!::vnt::test::DisplayReachable()) {                                     \
      const char* ci = std::getenv("CI");                                       \
      if (ci != nullptr && std::string(ci) == "true") {                         \
        FAIL() << "no X display; run the X11 tier under scripts/test-services"; \
      }                                                                         \
      GTEST_SKIP() << "no X display; run under scripts/test-services";          \
    }                                                                           \
  } while (0)

// only_if_exists is 0, so an unknown name is created rather than answered with none. XCB_ATOM_NONE
// is returned only when no reply arrives.
inline xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// A plain connection for looking at and closing other clients' windows.
class XTestClient {
 public:
  // All window searches start from the first screen's root.
  XTestClient() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~XTestClient() { xcb_disconnect(c_); }
  XTestClient(const XTestClient&) = delete;
  XTestClient& operator=(const XTestClient&) = delete;

  // The managed (or top-level) window whose WM_NAME is `title`, 0 when none.
  xcb_window_t FindWindow(const std::string& title) {
    // Looks in the window manager's client list first and then among the root's direct children. A
    // window is therefore found both before a manager lists it and when no manager runs, and the
    // first exact title match wins.
    std::vector<xcb_window_t> windows = ClientList();
    for (xcb_window_t w : Children(root_)) windows.push_back(w);
    for (xcb_window_t window : windows) {
      if (Title(window) == title) return window;
    }
    return 0;
  }
  // Waits up to `timeout` for the window to appear.
  xcb_window_t AwaitWindow(const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // Searches once before checking the deadline, so even a zero timeout looks one time. It then
      // retries every 20 ms.
      if (xcb_window_t window = FindWindow(title)) return window;
      if (std::chrono::steady_clock::now() > deadline) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // What the window manager's close button does: WM_DELETE_WINDOW.
  void Close(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the server read the data as 32-bit values: here the protocol atom and a
    // timestamp.
    message.format = 32;
    message.window = window;
    message.type = Atom(c_, "WM_PROTOCOLS");
    message.data.data32[0] = Atom(c_, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask and propagate off, the event goes to the client that created the
    // window.
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c_);
  }
  std::vector<xcb_atom_t> AtomList(xcb_window_t window, const char* property) {
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, Atom(c_, property), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply != nullptr) {
      auto* values = static_cast<xcb_atom_t*>(xcb_get_property_value(reply));
      // The value length is in bytes, so dividing by 4 gives the number of 32-bit atoms.
      atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
      std::free(reply);
    }
    return atoms;
  }
  xcb_connection_t* connection() { return c_; }

 private:
  std::vector<xcb_window_t> ClientList() {
    std::vector<xcb_window_t> windows;
    // Reads up to 4096 window ids. Without a manager setting _NET_CLIENT_LIST the list is empty.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, Atom(c_, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr);
    if (reply != nullptr) {
      auto* values = static_cast<xcb_window_t*>(xcb_get_property_value(reply));
      windows.assign(values, values + xcb_get_property_value_length(reply) / 4);
      std::free(reply);
    }
    return windows;
  }
  // Only direct children are returned, so a window moved into a manager's frame is found only
  // through the client list.
  std::vector<xcb_window_t> Children(xcb_window_t window) {
    std::vector<xcb_window_t> children;
    if (xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr)) {
      xcb_window_t* list = xcb_query_tree_children(tree);
      children.assign(list, list + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
    return children;
  }
  std::string Title(xcb_window_t window) {
    std::string title;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    if (reply != nullptr) {
      title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<size_t>(xcb_get_property_value_length(reply)));
      std::free(reply);
    }
    return title;
  }

  // The connection is owned and closed in the destructor. Copying is deleted so it is closed only
  // once.
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};

}  // namespace vnt::test
