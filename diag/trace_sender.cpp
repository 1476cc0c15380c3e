#include "diag/trace_sender.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag/trace_protocol.h"

namespace vnt::diag {
namespace {

using Clock = std::chrono::steady_clock;

// After a failed connection, the next attempt waits this long.
constexpr std::chrono::seconds kReconnectPause(1);

// The title a get_property reply holds, and whether the window has that property at all.
// A value longer than the viewer's title gets a marker byte so that it never matches.
std::string TitleOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie, bool& present) {
  std::string value;
  present = false;
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
    if (reply->type != XCB_ATOM_NONE && reply->format == 8) {
      present = true;
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<size_t>(xcb_get_property_value_length(reply)));
      if (reply->bytes_after != 0) value.push_back('\x01');
    }
    std::free(reply);
  }
  return value;
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

struct TraceSender::Link {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_NONE;
  xcb_window_t own = XCB_NONE;  // unmapped: holds the property, receives the answers
  xcb_atom_t message = XCB_ATOM_NONE;
  xcb_atom_t answer = XCB_ATOM_NONE;
  xcb_atom_t data = XCB_ATOM_NONE;
  xcb_atom_t client_list = XCB_ATOM_NONE;
  xcb_atom_t net_wm_name = XCB_ATOM_NONE;
  xcb_atom_t utf8_string = XCB_ATOM_NONE;
};

TraceSender::TraceSender(std::chrono::milliseconds answer_wait) : answer_wait_(answer_wait) {}

TraceSender::~TraceSender() {
  std::lock_guard lock(mutex_);
  Disconnect();
}

bool TraceSender::Connect() {
  if (link_ != nullptr) {
    if (xcb_connection_has_error(link_->c) == 0) return true;
    Disconnect();  // the server went away: start again
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return false;
  const Clock::time_point now = Clock::now();
  if (now < next_attempt_) return false;
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    next_attempt_ = now + kReconnectPause;
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(c);
    next_attempt_ = now + kReconnectPause;
    return false;
  }
  auto* link = new Link;
  link->c = c;
  link->root = screens.data->root;
  link->own = xcb_generate_id(c);
  const uint32_t override_redirect = 1;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, link->own, link->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                    &override_redirect);
  link->message = InternAtom(c, kTraceMessageAtom);
  link->answer = InternAtom(c, kTraceAnswerAtom);
  link->data = InternAtom(c, kTraceDataAtom);
  link->client_list = InternAtom(c, "_NET_CLIENT_LIST");
  link->net_wm_name = InternAtom(c, "_NET_WM_NAME");
  link->utf8_string = InternAtom(c, "UTF8_STRING");
  link_ = link;
  if (xcb_connection_has_error(c) != 0) {
    Disconnect();
    next_attempt_ = now + kReconnectPause;
    return false;
  }
  return true;
}

void TraceSender::Disconnect() {
  if (link_ == nullptr) return;
  xcb_disconnect(link_->c);
  delete link_;
  link_ = nullptr;
  skipped_viewer_ = 0;
  viewer_ = 0;
}

uint32_t TraceSender::FindViewer() {
  std::lock_guard lock(mutex_);
  if (!Connect()) return 0;
  return FindViewerLocked();
}

// Whether `window` is there and shows the viewer's title (_NET_WM_NAME when it has one,
// WM_NAME otherwise).
bool TraceSender::IsViewer(uint32_t window) {
  xcb_connection_t* c = link_->c;
  const std::string_view title = kTraceViewerTitle;
  const uint32_t words = static_cast<uint32_t>(title.size() / 4 + 2);
  xcb_get_property_cookie_t net_name_cookie =
      xcb_get_property(c, 0, window, link_->net_wm_name, link_->utf8_string, 0, words);
  xcb_get_property_cookie_t name_cookie =
      xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
  bool has_net_name = false;
  bool has_name = false;
  const std::string net_name = TitleOf(c, net_name_cookie, has_net_name);
  const std::string name = TitleOf(c, name_cookie, has_name);
  return (has_net_name || has_name) && (has_net_name ? net_name : name) == title;
}

// The viewer found last, while it is still there with its title. Otherwise the windows the
// window manager lists, and the root's children (unmanaged windows, and every top-level
// window when no window manager runs); the first whose title is the viewer's. Every
// request of the search is sent before the first answer is read.
//
// The viewer found last comes first because a window manager takes a new window out of
// the root's children (into its frame) some milliseconds before it lists it; a search in
// between finds neither, and the viewer would lose lines although it is running.
uint32_t TraceSender::FindViewerLocked() {
  if (viewer_ != 0 && IsViewer(viewer_)) return viewer_;
  viewer_ = 0;
  xcb_connection_t* c = link_->c;
  std::vector<xcb_window_t> candidates;
  xcb_get_property_cookie_t list_cookie =
      xcb_get_property(c, 0, link_->root, link_->client_list, XCB_ATOM_WINDOW, 0, 65536);
  xcb_query_tree_cookie_t tree_cookie = xcb_query_tree(c, link_->root);
  if (xcb_get_property_reply_t* list = xcb_get_property_reply(c, list_cookie, nullptr)) {
    if (list->format == 32 && list->type == XCB_ATOM_WINDOW) {
      auto* windows = static_cast<xcb_window_t*>(xcb_get_property_value(list));
      const int count = xcb_get_property_value_length(list) / 4;
      candidates.assign(windows, windows + count);
    }
    std::free(list);
  }
  if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, tree_cookie, nullptr)) {
    xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    candidates.insert(candidates.end(), children, children + count);
    std::free(tree);
  }

  const std::string_view title = kTraceViewerTitle;
  const uint32_t words = static_cast<uint32_t>(title.size() / 4 + 2);
  std::vector<xcb_get_property_cookie_t> net_names;
  std::vector<xcb_get_property_cookie_t> names;
  net_names.reserve(candidates.size());
  names.reserve(candidates.size());
  for (xcb_window_t window : candidates) {
    net_names.push_back(
        xcb_get_property(c, 0, window, link_->net_wm_name, link_->utf8_string, 0, words));
    names.push_back(
        xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, words));
  }
  uint32_t found = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // Every reply is read, also after a match, so that none is left queued.
    bool has_net_name = false;
    bool has_name = false;
    std::string net_name = TitleOf(c, net_names[i], has_net_name);
    std::string name = TitleOf(c, names[i], has_name);
    const std::string& shown = has_net_name ? net_name : name;
    if (found == 0 && (has_net_name || has_name) && shown == title) found = candidates[i];
  }
  viewer_ = found;
  return found;
}

bool TraceSender::TakeEvents(uint32_t viewer, uint32_t serial, bool& gone) {
  bool answered = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(link_->c)) {
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_CLIENT_MESSAGE) {
      auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      if (message->type == link_->answer && message->format == 32) {
        const uint32_t answered_serial = message->data.data32[kTraceFieldSerial];
        if (viewer != 0 && answered_serial == serial) answered = true;
        // A skipped viewer that answers after all is used again.
        if (skipped_viewer_ != 0 && answered_serial == skipped_serial_) skipped_viewer_ = 0;
      }
    } else if (type == XCB_DESTROY_NOTIFY) {
      auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
      if (viewer != 0 && destroyed->window == viewer) gone = true;
      if (destroyed->window == skipped_viewer_) skipped_viewer_ = 0;
    } else if (type == 0) {
      auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
      if (viewer != 0 && error->resource_id == viewer) gone = true;
    }
    std::free(event);
  }
  return answered;
}

TraceSender::Outcome TraceSender::Send(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!Connect()) return Outcome::kNoDisplay;
  xcb_connection_t* c = link_->c;
  const xcb_window_t viewer = FindViewerLocked();
  // Late answers of a skipped viewer, and what is left of earlier lines. Taken after the
  // search, whose replies come after everything the server sent before: an error or a
  // DestroyNotify about an earlier window cannot be taken for this viewer then, even
  // when a new window got that window's id.
  bool gone = false;
  TakeEvents(0, 0, gone);
  if (viewer == 0) return xcb_connection_has_error(c) ? Outcome::kNoDisplay : Outcome::kNoViewer;
  if (viewer == skipped_viewer_) return Outcome::kSkipped;

  const uint32_t serial = ++serial_;
  std::string bytes(line);
  bytes.push_back('\0');
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, link_->own, link_->data, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(bytes.size()), bytes.data());
  // To hear when the viewer goes away while we wait.
  const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, viewer, XCB_CW_EVENT_MASK, &structure);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = viewer;
  message.type = link_->message;
  message.data.data32[kTraceFieldSender] = link_->own;
  message.data.data32[kTraceFieldProperty] = link_->data;
  message.data.data32[kTraceFieldSerial] = serial;
  message.data.data32[kTraceFieldByteCount] = static_cast<uint32_t>(bytes.size());
  message.data.data32[kTraceFieldKind] = 0;
  xcb_send_event(c, 0, viewer, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(c);

  const Clock::time_point deadline = Clock::now() + answer_wait_;
  for (;;) {
    if (TakeEvents(viewer, serial, gone)) return Outcome::kDelivered;
    if (gone) return Outcome::kNoViewer;
    if (xcb_connection_has_error(c) != 0) {
      Disconnect();
      return Outcome::kNoDisplay;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
  skipped_viewer_ = viewer;
  skipped_serial_ = serial;
  return Outcome::kNoAnswer;
}

}  // namespace vnt::diag
