#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

namespace vnt::dbgview {

// Takes the trace messages sent to one window (diag/trace_protocol.h): reads each line from
// the sender's property, hands it on, and answers the sender. Installed on the application.
class TraceReceiver : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  TraceReceiver(xcb_connection_t* connection, uint32_t window, QObject* parent = nullptr);

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 signals:
  // One line's bytes, without the terminating NUL. Receivers run before the sender is
  // answered.
  void LineReceived(const QByteArray& line);

 private:
  uint32_t InternAtom(const char* name);

  xcb_connection_t* connection_;
  uint32_t window_;
  uint32_t message_atom_;
  uint32_t answer_atom_;
};

}  // namespace vnt::dbgview
