#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <string>

#include "core/settings_store.h"
#include "delivery/keystroke_sink.h"
#include "delivery/log_sink.h"
#include "platform/profile.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_dialogs_settings";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A context on a vnt.ini of its own in a temporary directory (the session's autostart
// entries there too), with the two sinks the setup dialogs hand their settings to.
class SettingsFixture : public testing::Test {
 protected:
  SettingsFixture() {
    App();
    context_.settings.SetPath((dir_ / "vnt.ini").string(), dir_.str() + "/");
  }

  void WriteIni(const std::string& body) { WriteFile(dir_ / "vnt.ini", "[VANTREL]\n" + body); }
  std::string Ini() const { return ReadFile(dir_ / "vnt.ini"); }
  // A key as the file holds it; "<absent>" when it is not there.
  std::string Stored(std::string_view key) const {
    return context_.settings.ReadString(key, "<absent>");
  }

  template <typename W>
  W* Control(QWidget& dialog, int id) {
    W* widget = dialog.findChild<W*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(widget, nullptr) << "no control id" << id;
    return widget;
  }

  TempDir dir_;
  ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
  RecordingContext context_;
  LogSink log_sink_{context_};
  KeystrokeSink keystroke_sink_{context_, [] { return static_cast<KeyInjector*>(nullptr); }};
};

}  // namespace vnt::test
