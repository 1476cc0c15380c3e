/*
 * Receives trace client messages addressed to one X11 window. For each message, it reads the line
 * from a property on the sender's window, emits LineReceived, and echoes the message fields back
 * to the sender under the answer atom. The two atoms are interned once in the constructor.
 * nativeEventFilter consumes matching events and passes every other event on to Qt.
 */
#include "tools/dbgview/trace_receiver.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diag/trace_protocol.h"

namespace vnt::dbgview {
namespace {

// Lines are at most 2048 bytes with their NUL; anything longer is cut here.
constexpr uint32_t kMaxLineWords = 4096 / 4;

}  // namespace

TraceReceiver::TraceReceiver(xcb_connection_t* connection, uint32_t window, QObject* parent)
    : QObject(parent), connection_(connection), window_(window) {
  message_atom_ = InternAtom(diag::kTraceMessageAtom);
  answer_atom_ = InternAtom(diag::kTraceAnswerAtom);
}

// Blocks until the server replies; a failed request yields XCB_ATOM_NONE.
uint32_t TraceReceiver::InternAtom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

bool TraceReceiver::nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) {
  if (event_type != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The high bit marks events delivered by SendEvent, so it is masked off before the type is
  // compared.
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
  auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
  // Only format-32 messages carry the sender, property and byte-count words read below.
  if (client->window != window_ || client->type != message_atom_ || client->format != 32) {
    return false;
  }
  const uint32_t* fields = client->data.data32;
  const xcb_window_t sender = fields[diag::kTraceFieldSender];
  const xcb_atom_t property = fields[diag::kTraceFieldProperty];
  const uint32_t count = fields[diag::kTraceFieldByteCount];

  QByteArray line;
  // The delete flag of 1 removes the property once it has been read. At most kMaxLineWords 32-bit
  // units (4096 bytes) are fetched.
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection_,
                             xcb_get_property(connection_, 1, sender, property,
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxLineWords),
                             nullptr);
  if (reply != nullptr) {
    // Data in any format other than 8 is dropped, so an empty line is emitted.
    if (reply->format == 8) {
      const int length = xcb_get_property_value_length(reply);
      line = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                        std::min<int>(length, static_cast<int>(count)));
      const int nul = line.indexOf('\0');
      if (nul >= 0) line.truncate(nul);
    }
    std::free(reply);
  }
  // The line is emitted even when the property could not be read, so the sender is always
  // answered.
  emit LineReceived(line);

  xcb_client_message_event_t answer{};
  answer.response_type = XCB_CLIENT_MESSAGE;
  answer.format = 32;
  answer.window = sender;
  answer.type = answer_atom_;
  // All five data words are echoed unchanged, so the sender can match the answer to its message.
  std::memcpy(answer.data.data32, fields, sizeof answer.data.data32);
  xcb_send_event(connection_, 0, sender, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&answer));
  // The answer is flushed at once rather than left in xcb's buffer until Qt's next flush.
  xcb_flush(connection_);
  return true;
}

}  // namespace vnt::dbgview
