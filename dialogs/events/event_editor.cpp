#include "dialogs/events/event_editor.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <string>

#include "core/core_context.h"
#include "core/settings_keys.h"
#include "dialogs/events/event_grid_calls.h"

namespace vnt {
namespace {

constexpr int32_t kRows = 24;
constexpr char kTypeChoices[] =
    "No Action|Run VBScript File|Execute System Command|Activate Window";
// The post-read editor shows the same description: one text serves both editors.
constexpr char kTypeDescription[] = "Defines Pre Read Action.";

std::string Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

char FirstUpper(std::string_view text) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return '\0';
  const char c = trimmed.front();
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One open editor. The inspector's callback is a plain function, so the open editor is
// reached through a process-wide pointer; only one editor is open at a time.
class EventEditorSession {
 public:
  EventEditorSession(QWidget* parent, ReadMoment moment, EventEditorServices& services,
                     const EventInspector& api)
      : parent_(parent), moment_(moment), services_(services), api_(api) {}

  bool Open();
  bool Saved() const { return saved_; }
  void Wait() {
    if (!closed_) loop_.exec();
  }
  void Raise() const {
    if (window_) api_.wnd_raise(window_);
  }

  int32_t Notify(int32_t code, int32_t control, const char* text);

 private:
  std::string_view Prefix() const { return ReadEventPrefix(moment_); }
  const SettingsStore& Settings() const { return services_.context.settings; }
  std::string Read(const keys::TextKey& key) const { return Settings().ReadEvent(Prefix(), key); }
  void Write(const keys::TextKey& key, std::string_view value) const {
    Settings().WriteEvent(Prefix(), key.name, value);
  }
  void Add(const char* name, const std::string& value, int32_t kind, const char* description,
           const char* items = nullptr) const {
    api_.add_property(name, value.c_str(), kind, description, items);
  }

  void BuildPage(int32_t type);
  int32_t Save();
  // False, with a box, when a text of the page is too long for the read actions to hold.
  bool FitsTheActions(int32_t type) const;
  // Gives the settings dialog back to the user: shown, enabled and in front.
  void RestoreParent() const;
  void Closed();

  QPointer<QWidget> parent_;
  ReadMoment moment_;
  EventEditorServices& services_;
  const EventInspector& api_;
  PropInsWindow window_ = nullptr;
  QEventLoop loop_;
  bool saved_ = false;
  bool closed_ = false;
};

EventEditorSession* g_open_editor = nullptr;

int32_t Notify(int32_t code, int32_t /*detail*/, int32_t control, const char* text) {
  if (!g_open_editor) return 0;
  return g_open_editor->Notify(code, control, text ? text : "");
}

bool EventEditorSession::Open() {
  // Registered at every opening, not once: the scanner parameter editor shares the
  // inspector and registers its own handler.
  api_.register_callback(&vnt::Notify);
  const char* title =
      moment_ == ReadMoment::kPre ? "Define Pre Read Event" : "Define Post Read Event";
  api_.allocate_space(kRows);
  const PropInsWindow owner =
      parent_ ? reinterpret_cast<PropInsWindow>(parent_->window()->winId()) : nullptr;
  window_ = api_.show_ex(owner, title, 10, 10, 500, 250, 0, 9);
  if (!window_) return false;
  api_.set_main_title(title);
  // Modal to the settings dialog, as the program's other dialogs are; the modality of a
  // shown window changes only when it is shown again.
  QWidget* window = QWidget::find(reinterpret_cast<WId>(window_));
  if (window && parent_ && window->windowModality() != Qt::WindowModal) {
    window->hide();
    window->setWindowModality(Qt::WindowModal);
    window->show();
  }
  BuildPage(Settings().ReadEvent(Prefix(), keys::kEventType));
  api_.wnd_raise(window_);
  api_.set_left_pane_width(50, 1);
  return true;
}

void EventEditorSession::BuildPage(int32_t type) {
  api_.reset_all();
  api_.toolbar_deinitialize(0);
  api_.allocate_space(kRows);
  switch (type) {
    case kEventScript:
      Add("Action Type", "Run VBScript File", PROPINS_KIND_LIST, kTypeDescription, kTypeChoices);
      Add("Select VBScript file", Read(keys::kEventVbsFile), PROPINS_KIND_FILE,
          "Please select VBScript file", "VBS files (*.VBS)|*.VBS;");
      // The editor proposes its own function name where the key is missing.
      Add("Start VBScript Function",
          Settings().ReadString(keys::EventKeyName(Prefix(), keys::kEventVbsFunc.name), "VNTENTER",
                                keys::kEventVbsFunc.capacity),
          PROPINS_KIND_TEXT, "Defines VBScript function that will be called in VBScript file.");
      break;
    case kEventCommand:
      Add("Action Type", "Execute System Command", PROPINS_KIND_LIST, kTypeDescription,
          kTypeChoices);
      Add("OpSys Command:", Read(keys::kEventOpSysCommand), PROPINS_KIND_TEXT,
          "Defines operating system command.");
      Add("Wait",
          Read(keys::kEventOpSysFolder) == "0" ? "Don't wait for process" : "Wait for process",
          PROPINS_KIND_LIST, "Status of wait flag.", "Wait for process|Don't wait for process");
      Add("Show Process", Read(keys::kEventOpSysParms) == "0" ? "Hidden" : "Visible",
          PROPINS_KIND_LIST, "Show window", "Visible|Hidden");
      break;
    case kEventActivateWindow:
      Add("Action Type", "Activate Window", PROPINS_KIND_LIST, kTypeDescription, kTypeChoices);
      Add("Window Name", Read(keys::kEventActivateWin), PROPINS_KIND_TEXT,
          "Enter name of window which will be activated.");
      break;
    default:
      Add("Action Type (Select ->)", "No Action", PROPINS_KIND_LIST, kTypeDescription,
          kTypeChoices);
      break;
  }
  if (type >= kEventScript && type <= kEventActivateWindow) {
    api_.wnd_move(window_, 200, 100, 600, 380);
    api_.wnd_set_top_most(window_, 1);
    api_.wnd_center(window_);
    api_.wnd_show(window_, PROPINS_WND_SHOW);
  }
  api_.wnd_raise(window_);
  services_.events.Load(Settings());
}

int32_t EventEditorSession::Save() {
  const int32_t type = EventTypeFromChoice(api_.PropertyValue(0));
  std::string main_value;
  if (type >= kEventScript && type <= kEventActivateWindow) {
    main_value = Trimmed(api_.PropertyValue(1));
    if (main_value.empty() || main_value == "NONE") {
      const char* ask =
          type == kEventActivateWindow ? "Please Enter Vaslue for: " : "Please Enter Value for: ";
      services_.context.Ui().MessageBox(
          "Requiered Fild is invalid!\r\n" + std::string(ask) + api_.PropertyName(1), "Error",
          kMbOk | kMbSystemModal);
      return PROPINS_REFUSE;
    }
  }
  if (!FitsTheActions(type)) return PROPINS_REFUSE;
  switch (type) {
    case kEventScript:
      Write(keys::kEventVbsFile, main_value);
      Write(keys::kEventVbsFunc, Trimmed(api_.PropertyValue(2)));
      break;
    case kEventCommand:
      Write(keys::kEventOpSysCommand, main_value);
      Write(keys::kEventOpSysFolder, FirstUpper(api_.PropertyValue(2)) == 'W' ? "1" : "0");
      Write(keys::kEventOpSysParms, FirstUpper(api_.PropertyValue(3)) == 'V' ? "1" : "0");
      break;
    case kEventActivateWindow:
      Write(keys::kEventActivateWin, main_value);
      break;
    default:
      break;
  }
  Settings().WriteEvent(Prefix(), keys::kEventType.name, std::to_string(type));
  RestoreParent();
  services_.events.Load(Settings());
  saved_ = true;
  return 0;
}

bool EventEditorSession::FitsTheActions(int32_t type) const {
  // The read actions hold each text in a fixed buffer; a longer one would run cut short
  // (a command missing its last arguments), so it is refused here rather than stored.
  const int rows = type == kEventScript ? 3 : (type == kEventCommand || type == kEventActivateWindow) ? 2 : 0;
  for (int row = 1; row < rows; ++row) {
    if (Trimmed(api_.PropertyValue(row)).size() < ReadEvent::kTextCapacity) continue;
    services_.context.Ui().MessageBox(api_.PropertyName(row) + " is longer than " +
                                          std::to_string(ReadEvent::kTextCapacity - 1) +
                                          " characters and would be cut when the action runs.",
                                      "Error", kMbOk | kMbSystemModal);
    return false;
  }
  return true;
}

void EventEditorSession::RestoreParent() const {
  if (!parent_) return;
  parent_->setEnabled(true);
  parent_->show();
  parent_->update();
}

void EventEditorSession::Closed() {
  RestoreParent();
  closed_ = true;
  loop_.quit();
}

int32_t EventEditorSession::Notify(int32_t code, int32_t control, const char* text) {
  switch (code) {
    case PROPINS_EV_VALUE_CHANGED:
      if (control == 0) BuildPage(EventTypeFromChoice(text));
      return 0;
    case PROPINS_EV_CLOSED:
      // The close of a window that was open before this one (another owner's) arrives
      // after this editor opened: only the end of our own window counts.
      if (api_.get_main_hwnd() == window_ && window_) return 0;
      Closed();
      return 0;
    case PROPINS_EV_BUTTON:
      if (control == PROPINS_ID_SAVE) return Save();
      if (control == PROPINS_ID_CANCEL) RestoreParent();
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int32_t EventTypeFromChoice(std::string_view choice) {
  switch (FirstUpper(choice)) {
    case 'R':
      return kEventScript;
    case 'E':
      return kEventCommand;
    case 'A':
      return kEventActivateWindow;
    default:
      return kEventNone;
  }
}

bool RunEventEditor(QWidget* parent, ReadMoment moment, EventEditorServices& services) {
  if (g_open_editor) {
    g_open_editor->Raise();
    return false;
  }
  static EventInspector api;
  if (!api.Bind(services.inspector)) return false;
  EventEditorSession session(parent, moment, services, api);
  g_open_editor = &session;
  const bool opened = session.Open();
  if (opened) session.Wait();
  g_open_editor = nullptr;
  return opened && session.Saved();
}

}  // namespace vnt
