// dbgview [--output FILE]: the debug viewer. Shows the trace lines that VANTREL sends to
// the window titled "MRVN DEBUGGER"; with --output each line is also appended to FILE as
// it arrives. Needs an X11 display.
#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

#include "tools/dbgview/debug_viewer_window.h"
#include "tools/dbgview/trace_receiver.h"

int main(int argc, char** argv) {
  // Trace lines arrive as X11 messages, so the viewer is an X11 client also in a Wayland
  // session (through XWayland).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("dbgview"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Shows the trace lines of VANTREL."));
  parser.addHelpOption();
  QCommandLineOption output(QStringLiteral("output"),
                            QStringLiteral("Also append every line to <file>."),
                            QStringLiteral("file"));
  parser.addOption(output);
  parser.process(app);

  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) {
    std::fputs("dbgview: needs an X11 display (the xcb platform)\n", stderr);
    return 1;
  }
  vnt::dbgview::DebugViewerWindow window(parser.value(output));
  window.show();
  vnt::dbgview::TraceReceiver receiver(x11->connection(), static_cast<uint32_t>(window.winId()));
  QObject::connect(&receiver, &vnt::dbgview::TraceReceiver::LineReceived, &window,
                   &vnt::dbgview::DebugViewerWindow::AddLine);
  app.installNativeEventFilter(&receiver);
  return app.exec();
}
