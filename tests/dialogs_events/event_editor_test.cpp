/*
 * Drives the pre and post read event editor through the inspector library's window in a real Qt
 * application. It checks what the editor shows, what it writes to the INI settings file and which
 * message boxes it raises. Run schedules the test's actions on the event loop that RunEventEditor
 * enters, so they act on the open editor, and a watchdog closes it if they stall. Each test gets a
 * fresh temp directory, settings file, recording context and parent window.
 */
#include "dialogs/events/event_editor.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/settings_store.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// argc and argv are static because QApplication keeps references to them for its whole life. The
// application is created once and never deleted.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_dialogs_events";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// The inspector library as the program loads it, once for the whole suite (the program
// keeps it loaded for its whole run too).
LibraryHandle Inspector() {
  // Being a function-local static, the library is loaded on the first call and every later test
  // shares the handle. A failed load is reported by SetUp.
  static LibraryHandle library =
      LoadSharedLibrary(std::string(VANTREL_PROGRAM_DIR) + "/libinspector.so");
  return library;
}

QWidget* InspectorWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Only a visible window counts, so one that was closed but not deleted is ignored.
    if (w->objectName() == "inspectorWindow" && w->isVisible()) return w;
  }
  return nullptr;
}

QAbstractItemModel* Grid() {
  QWidget* window = InspectorWindow();
  // Returns null when the window or its grid is missing, so ShownRows returns no rows instead of
  // dereferencing null.
  auto* grid = window ? window->findChild<QAbstractItemView*>("inspectorGrid") : nullptr;
  return grid ? grid->model() : nullptr;
}

Rows ShownRows() {
  Rows rows;
  QAbstractItemModel* model = Grid();
  if (!model) return rows;
  for (int r = 0; r < model->rowCount(); ++r) {
    rows.emplace_back(model->index(r, 0).data().toString().toStdString(),
                      model->index(r, 1).data(Qt::EditRole).toString().toStdString());
  }
  return rows;
}

// A value typed by the user: the inspector tells the editor, which may rebuild the page.
void Type(int row, const std::string& value) {
  QAbstractItemModel* model = Grid();
  ASSERT_NE(model, nullptr);
  // Setting data through the model stands for the user's edit. processEvents then lets the editor
  // rebuild its page before the next read. These ASSERTs return only from this helper.
  ASSERT_TRUE(model->setData(model->index(row, 1), QString::fromStdString(value), Qt::EditRole));
  QCoreApplication::processEvents();
}

void Press(const char* label) {
  QWidget* window = InspectorWindow();
  ASSERT_NE(window, nullptr);
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    // The label must match exactly, and the first matching button is the one clicked.
    if (b->text() == label) {
      b->click();
      QCoreApplication::processEvents();
      return;
    }
  }
  FAIL() << "no button " << label;
}

class EventEditorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }

  // The parent is shown so that the editor can open window-modal over it, which the tests check.
  void SetUp() override {
    ASSERT_NE(Inspector(), nullptr) << LastLibraryError();
    context_.settings.SetPath(ini_.string(), dir_.str() + "/");
    parent_.resize(300, 200);
    parent_.show();
  }

  // Every file starts with the section header, so an empty body gives a file holding only that
  // line.
  void Ini(const std::string& body) { test::WriteFile(ini_, "[VANTREL]\n" + body); }
  std::string IniText() const { return test::ReadFile(ini_); }
  std::string Key(const std::string& key) const {
    // The <missing> default tells an absent key apart from one stored empty, such as an empty
    // script function.
    return context_.settings.ReadString(key, "<missing>");
  }

  // Opens the editor and runs `act` once its window is up; the editor has returned when
  // this does. A window still open after ten seconds is closed so a failing test ends.
  bool Run(ReadMoment moment, std::function<void()> act) {
    // A zero-time single shot fires once RunEventEditor's loop is running.
    QTimer::singleShot(0, [act] { act(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      if (QWidget* w = InspectorWindow()) w->close();
    });
    watchdog.start(10000);
    // Returns whether the editor saved. Cancel, close and a refused save all give false.
    return RunEventEditor(&parent_, moment, services_);
  }

  // Members are built in declaration order: ini_ needs dir_, events_ needs context_, and services_
  // needs both plus the loaded library. This order must stay.
  test::TempDir dir_;
  std::filesystem::path ini_ = dir_ / "vnt.ini";
  test::RecordingContext context_;
  ReadEvents events_{context_};
  EventEditorServices services_{context_, events_, Inspector()};
  QWidget parent_;
};

TEST_F(EventEditorTest, PageFollowsTheStoredTypeAndCancelOrCloseWritesNothing) {
  struct Case {
    const char* ini;
    ReadMoment moment;
    Rows rows;
  };
  // A missing or unknown stored type shows the one-row No Action page. The pre page reads only PRE
  // keys, so it ignores the stored PSTVBSFILE. Script rows default to NONE and VNTENTER.
  const Case cases[] = {
      {"", ReadMoment::kPre, {{"Action Type (Select ->)", "No Action"}}},
      {"PSTEVENT=1\n",
       ReadMoment::kPost,
       {{"Action Type", "Run VBScript File"},
        {"Select VBScript file", "NONE"},
        {"Start VBScript Function", "VNTENTER"}}},
      {"PREEVENT=1\nPREVBSFILE=/s/a.vbs\nPREVBSFUNC=Go\nPSTVBSFILE=/other.vbs\n",
       ReadMoment::kPre,
       {{"Action Type", "Run VBScript File"},
        {"Select VBScript file", "/s/a.vbs"},
        {"Start VBScript Function", "Go"}}},
      // Only an exact "0" means "don't wait" and "hidden".
      {"PSTEVENT=2\nPSTOPSYSCOMMAND=ls -l\nPSTOPSYSFOLDER=0\nPSTOPSYSPARMS=0\n",
       ReadMoment::kPost,
       {{"Action Type", "Execute System Command"},
        {"OpSys Command:", "ls -l"},
        {"Wait", "Don't wait for process"},
        {"Show Process", "Hidden"}}},
      {"PREEVENT=2\nPREOPSYSFOLDER=00\nPREOPSYSPARMS=0 no\n",
       ReadMoment::kPre,
       {{"Action Type", "Execute System Command"},
        {"OpSys Command:", ""},
        {"Wait", "Wait for process"},
        {"Show Process", "Visible"}}},
      {"PSTEVENT=3\nPSTACTIVATEWIN=Pad\n",
       ReadMoment::kPost,
       {{"Action Type", "Activate Window"}, {"Window Name", "Pad"}}},
      {"PREEVENT=7\n", ReadMoment::kPre, {{"Action Type (Select ->)", "No Action"}}},
  };
  for (const Case& c : cases) {
    for (bool cancel : {true, false}) {
      SCOPED_TRACE(std::string(c.ini) + (cancel ? " cancel" : " close"));
      Ini(c.ini);
      const std::string before = IniText();
      Rows shown;
      QString title;
      Qt::WindowModality modality = Qt::NonModal;
      const bool saved = Run(c.moment, [&] {
        QWidget* window = InspectorWindow();
        ASSERT_NE(window, nullptr);
        title = window->windowTitle();
        modality = window->windowModality();
        shown = ShownRows();
        // Types into the last row, which on the one-row page is the type row itself. None of it
        // may reach the file.
        Type(c.rows.size() - 1, "typed but not saved");
        if (cancel) {
          Press("Cancel");
        } else {
          window->close();
        }
      });
      EXPECT_FALSE(saved);
      EXPECT_EQ(shown, c.rows);
      EXPECT_EQ(title.toStdString(),
                c.moment == ReadMoment::kPre ? "Define Pre Read Event" : "Define Post Read Event");
      // The editor is modal only to its parent window, and once it has gone the parent is enabled
      // again.
      EXPECT_EQ(modality, Qt::WindowModal);
      EXPECT_EQ(IniText(), before);
      EXPECT_EQ(InspectorWindow(), nullptr);
      EXPECT_TRUE(parent_.isEnabled());
    }
  }
  EXPECT_TRUE(context_.ui.Boxes().empty());
}

TEST_F(EventEditorTest, ChangingTheTypeRebuildsThePageFromTheSettingsFile) {
  // PREOPSYSFOLDER=0 shows Don't wait, the absent PREOPSYSPARMS shows Visible, and the stored
  // command appears each time the command page is built.
  Ini("PREEVENT=0\nPREOPSYSCOMMAND=stored.sh\nPREOPSYSFOLDER=0\nPREACTIVATEWIN=Pad\n");
  std::vector<Rows> pages;
  const bool saved = Run(ReadMoment::kPre, [&] {
    Type(0, "Execute System Command");
    pages.push_back(ShownRows());
    // The command typed here is lost when the type changes, because each page is rebuilt from the
    // file.
    Type(1, "typed.sh");
    Type(0, " activate window");  // trimmed, any case
    pages.push_back(ShownRows());
    Type(0, "Execute System Command");
    pages.push_back(ShownRows());
    Press("Cancel");
  });
  EXPECT_FALSE(saved);
  const Rows command_page = {{"Action Type", "Execute System Command"},
                             {"OpSys Command:", "stored.sh"},
                             {"Wait", "Don't wait for process"},
                             {"Show Process", "Visible"}};
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], command_page);
  EXPECT_EQ(pages[1], (Rows{{"Action Type", "Activate Window"}, {"Window Name", "Pad"}}));
  EXPECT_EQ(pages[2], command_page);  // what was typed before is gone
  EXPECT_EQ(Key("PREEVENT"), "0");
}

TEST_F(EventEditorTest, SaveWritesTheKeysOfTheChosenTypeAndReloadsTheActions) {
  struct Case {
    const char* name;
    ReadMoment moment;
    const char* ini;
    std::vector<std::pair<int, std::string>> typed;  // row, value; row 0 first
    std::map<std::string, std::string> keys;         // after the save
  };
  // Saving writes only the chosen type's keys and leaves other keys in place. Texts are trimmed,
  // lowercase none is accepted as a script path, and untouched rows are saved with the values
  // shown.
  const Case cases[] = {
      {"script, trimmed",
       ReadMoment::kPost,
       "PSTOPSYSCOMMAND=keep\n",
       {{0, "Run VBScript File"}, {1, "  /s/a.vbs "}, {2, " Go "}},
       {{"PSTEVENT", "1"},
        {"PSTVBSFILE", "/s/a.vbs"},
        {"PSTVBSFUNC", "Go"},
        {"PSTOPSYSCOMMAND", "keep"},
        {"PREEVENT", "<missing>"}}},
      {"script path none in small letters, empty function",
       ReadMoment::kPre,
       "",
       {{0, "Run VBScript File"}, {1, "none"}, {2, ""}},
       {{"PREEVENT", "1"}, {"PREVBSFILE", "none"}, {"PREVBSFUNC", ""}}},
      {"script page defaults saved as shown",
       ReadMoment::kPre,
       "",
       {{0, "Run VBScript File"}, {1, "/x.vbs"}},
       {{"PREEVENT", "1"}, {"PREVBSFILE", "/x.vbs"}, {"PREVBSFUNC", "VNTENTER"}}},
      {"command, no wait, hidden",
       ReadMoment::kPre,
       "",
       {{0, "Execute System Command"},
        {1, "run.sh -q"},
        {2, "Don't wait for process"},
        {3, "Hidden"}},
       {{"PREEVENT", "2"},
        {"PREOPSYSCOMMAND", "run.sh -q"},
        {"PREOPSYSFOLDER", "0"},
        {"PREOPSYSPARMS", "0"}}},
      {"command, wait, visible by default",
       ReadMoment::kPost,
       "",
       {{0, "Execute System Command"}, {1, "x"}},
       {{"PSTEVENT", "2"}, {"PSTOPSYSFOLDER", "1"}, {"PSTOPSYSPARMS", "1"}}},
      {"window",
       ReadMoment::kPost,
       "PSTEVENT=1\nPSTVBSFILE=/keep.vbs\n",
       {{0, "Activate Window"}, {1, " Pad "}},
       {{"PSTEVENT", "3"}, {"PSTACTIVATEWIN", "Pad"}, {"PSTVBSFILE", "/keep.vbs"}}},
      {"no action keeps the stored texts",
       ReadMoment::kPre,
       "PREEVENT=2\nPREOPSYSCOMMAND=ls\nPREOPSYSFOLDER=1\n",
       {{0, "No Action"}},
       {{"PREEVENT", "0"}, {"PREOPSYSCOMMAND", "ls"}, {"PREOPSYSFOLDER", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ini(c.ini);
    // Reloads the read events from this case's file, so the editor starts from it.
    events_.Load(context_.settings);
    const bool saved = Run(c.moment, [&] {
      for (const auto& [row, value] : c.typed) Type(row, value);
      Press("Save");
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(InspectorWindow(), nullptr);
    for (const auto& [key, value] : c.keys) EXPECT_EQ(Key(key), value) << key;
    // The stored type, or -1 when absent, must match what events_ holds after the save, which
    // shows the save reloaded the actions.
    const int32_t type =
        context_.settings.ReadInt(std::string(ReadEventPrefix(c.moment)) + "EVENT", -1);
    EXPECT_EQ(events_.Current(c.moment).type, type);
  }
  // The last post-moment case saved the trimmed window title Pad, and events_ still holds it.
  EXPECT_EQ(events_.Current(ReadMoment::kPost).window_title, "Pad");
  EXPECT_TRUE(context_.ui.Boxes().empty());
}

TEST_F(EventEditorTest, SaveWithoutAFittingMainValueIsRefusedAndWritesNothing) {
  struct Case {
    const char* type;
    std::string value;
    std::string text;
  };
  // Covers the values that are refused: an empty command, the script path NONE after trimming, a
  // window name of spaces only, and a 1024-character command, one over the limit.
  const Case cases[] = {
      {"Execute System Command", "",
       "Requiered Fild is invalid!\r\nPlease Enter Value for: OpSys Command:"},
      {"Run VBScript File", " NONE ",
       "Requiered Fild is invalid!\r\nPlease Enter Value for: Select VBScript file"},
      {"Activate Window", "   ",
       "Requiered Fild is invalid!\r\nPlease Enter Vaslue for: Window Name"},
      // A text the read actions would cut short is refused, not stored.
      {"Execute System Command", std::string(1024, 'c'),
       "OpSys Command: is longer than 1023 characters and would be cut when the action runs."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Ini("PSTEVENT=0\n");
    const std::string before = IniText();
    const size_t boxes = context_.ui.Boxes().size();
    bool open_after_save = false;
    const bool saved = Run(ReadMoment::kPost, [&] {
      Type(0, c.type);
      Type(1, c.value);
      Press("Save");
      // Lets any close queued by the refused save run before checking that the window is still
      // open.
      QCoreApplication::processEvents();
      open_after_save = InspectorWindow() != nullptr;
      Press("Cancel");
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(open_after_save);
    EXPECT_EQ(IniText(), before);
    // Each refusal adds exactly one box, captioned Error.
    ASSERT_EQ(context_.ui.Boxes().size(), boxes + 1);
    EXPECT_EQ(context_.ui.Boxes().back().text, c.text);
    EXPECT_EQ(context_.ui.Boxes().back().caption, "Error");
  }
}

TEST_F(EventEditorTest, CorrectedValueSavesAfterARefusal) {
  // The first Save is refused for the empty window name, and the second succeeds with the
  // corrected value, so one box in all.
  const bool saved = Run(ReadMoment::kPre, [&] {
    Type(0, "Activate Window");
    Press("Save");
    QCoreApplication::processEvents();
    Type(1, "Pad");
    Press("Save");
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(context_.ui.Boxes().size(), 1u);
  EXPECT_EQ(Key("PREEVENT"), "3");
  EXPECT_EQ(Key("PREACTIVATEWIN"), "Pad");
}

}  // namespace
}  // namespace vnt
