#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <ostream>
#include <string>
#include <vector>

#include "tests/inspector/inspector_library.h"

namespace vnt::test {

// One call of the program's callback.
struct RecordedEvent {
  int32_t event;
  int32_t detail;
  int32_t control;
  std::string text;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
  friend void PrintTo(const RecordedEvent& e, std::ostream* os) {
    *os << "{" << e.event << ", " << e.detail << ", " << e.control << ", \"" << e.text << "\"}";
  }
};

// The callback the tests register: records every event and answers `answer`.
struct CallbackRecorder {
  static std::vector<RecordedEvent>& Events() {
    static std::vector<RecordedEvent> events;
    return events;
  }
  static int32_t& Answer() {
    static int32_t answer = 0;
    return answer;
  }
  static int32_t Callback(int32_t event, int32_t detail, int32_t control, const char* text) {
    Events().push_back({event, detail, control, text ? text : "<null>"});
    return Answer();
  }
};

// The tests are the host, with an application of their own, as the program has. (A library
// that had to create the application itself stays loaded; that case runs in a process of its
// own.)
inline void EnsureHostApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_inspector";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Every test loads the library afresh (and unloads it after), registers the recorder and
// finds its widgets through the handles, as the program would.
class InspectorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureHostApplication(); }

  void SetUp() override {
    ASSERT_TRUE(lib.Load()) << lib.error;
    CallbackRecorder::Events().clear();
    CallbackRecorder::Answer() = 0;
    ASSERT_EQ(lib.PropIns_RegisterCallbackFunc(&CallbackRecorder::Callback), PROPINS_OK);
  }

  void TearDown() override {
    lib.Unload();
    QCoreApplication::processEvents();
  }

  // The window as the program opens it.
  PropInsWindow Open(const char* title = "Inspector", PropInsWindow owner = nullptr) {
    return lib.PropIns_ShowEx(owner, title, 40, 40, 550, 300, 0, 9);
  }
  QWidget* MainWidget() const {
    return QWidget::find(reinterpret_cast<WId>(lib.PropIns_GetMainHwnd()));
  }
  template <typename T>
  T* Part(const char* name) const {
    QWidget* main = MainWidget();
    return main ? main->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  // Lets posted events (and so the callback) run.
  void Pump() {
    for (int i = 0; i < 3; ++i) lib.PropInsWnd_ProcessEvents(0);
  }
  std::vector<RecordedEvent>& Events() { return CallbackRecorder::Events(); }

  InspectorLibrary lib;
};

}  // namespace vnt::test
