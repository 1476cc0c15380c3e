/*
 * Drives the external property-inspector window as the scanner properties editor, through its C
 * function table. Open registers the C callback and shows the window, then ReadPass rebuilds the
 * toolbar, loads rows from the parameter file and runs ReadParameters through InspectorGrid, which
 * adapts the grid calls. The inspector reports button and close events through the global g_editor
 * pointer to OnEvent. The atomics coordinate these: busy_ is set while a pass runs, so Save is
 * refused, and stop_ asks a running pass to end. Inspector calls made off the UI thread are
 * carried to it by RunOnUiThread.
 */
#include "dialogs/scanner_properties/scanner_properties_editor.h"

#include <QApplication>
#include <QThread>

#include "diag/check_point.h"
#include "dialogs/scanner_properties/set_time_dialog.h"
#include "resources/ascii_text.h"
#include "resources/message_catalogue.h"
#include "scanner/parameter_list.h"
#include "scanner/parameter_tag.h"
#include "scanner/property_passes.h"

namespace vnt {
namespace {

constexpr char kLoadingTitle[] = "Loading scanner properties, please wait...";

// The one editor the C callback reaches. Each constructor takes it over, and a destructor clears
// it only while it still points at that editor.
ScannerPropertiesEditor* g_editor = nullptr;

// Returns 0 when no editor is registered; the detail and text arguments are ignored.
int32_t EditorCallback(int32_t event, int32_t /*detail*/, int32_t control, const char* /*text*/) {
  return g_editor ? g_editor->OnEvent(event, control) : 0;
}

// For example, {"Off", "On"} gives "Off|On", and an empty list gives "".
std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += '|';
    out += item;
  }
  return out;
}

// The inspector's rows through its C interface; with `marshal`, every call is carried to the
// user-interface thread.
class InspectorGrid final : public PropertyGrid {
 public:
  // Keeps a reference to the table, so the grid must not outlive it; `marshal` is true when the
  // pass runs on a worker thread.
  InspectorGrid(const InspectorLibrary& ins, bool marshal) : ins_(ins), marshal_(marshal) {}

  int Count() override {
    int n = 0;
    Ui([&] { n = ins_.PropIns_GetCount(); });
    // A negative count from the library is read as zero rows.
    return n < 0 ? 0 : n;
  }
  int Number(int row) override {
    int32_t data = 0;
    // If the library writes nothing, the number stays 0.
    Ui([&] { ins_.PropIns_GetPropertyUserData(row, &data); });
    return data;
  }
  std::string Tag(int row) override { return Text(ins_.PropIns_GetPropertyItemTag, row); }
  std::string Name(int row) override { return Text(ins_.PropIns_GetPropertyName, row); }
  std::string Value(int row) override { return Text(ins_.PropIns_GetPropertyValue, row); }
  bool Changed(int row) override {
    int changed = 0;
    Ui([&] { changed = ins_.PropIns_GetPropertyChangedFlag(row); });
    // Only a flag of exactly 1 counts as changed.
    return changed == 1;
  }
  void SetValue(int row, const std::string& value) override {
    Ui([&] { ins_.PropIns_SetPropertyValue(row, value.c_str()); });
  }
  void EnsureVisible(int row) override {
    // Unlike the other calls, which take `row` as is, the inspector is given row + 1 here.
    Ui([&] { ins_.PropIns_EnsureVisible(row + 1); });
  }
  void SetTitle(const std::string& title) override {
    Ui([&] { ins_.PropIns_SetMainTitle(title.c_str()); });
  }
  void ProcessEvents() override {
    // Events are pumped only when the pass runs on the UI thread itself; this keeps the window
    // responsive there. A marshalled worker has no events of its own to pump.
    if (!marshal_) QCoreApplication::processEvents();
  }

 private:
  void Ui(const std::function<void()>& fn) {
    if (marshal_) {
      RunOnUiThread(fn);
    } else {
      fn();
    }
  }
  // Two calls: the first gets the length, and the second fills a buffer with room for the
  // terminator. For example, length 5 gives a 6-byte buffer; got 5 leaves 5 characters, and a
  // negative result leaves "".
  std::string Text(int32_t (*getter)(int32_t, char*, int32_t), int row) {
    std::string text;
    Ui([&] {
      const int32_t length = getter(row, nullptr, 0);
      if (length <= 0) return;
      text.resize(static_cast<size_t>(length) + 1);
      const int32_t got = getter(row, text.data(), length + 1);
      text.resize(got < 0 ? 0 : std::min<size_t>(static_cast<size_t>(got), length));
    });
    return text;
  }

  const InspectorLibrary& ins_;
  bool marshal_;
};

}  // namespace

// Calls fn directly when there is no application or the caller is already on its thread; a
// blocking queued call from that thread would deadlock. Otherwise it waits until fn has run, so
// lambdas that capture locals by reference stay valid.
void RunOnUiThread(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

ScannerPropertiesEditor::ScannerPropertiesEditor(CoreContext& context, SclBinding& scl,
                                                 const InspectorLibrary& inspector,
                                                 std::string parameter_file)
    : context_(context),
      binding_(scl),
      scl_(scl),
      ins_(inspector),
      parameter_file_(std::move(parameter_file)) {
  g_editor = this;
}

ScannerPropertiesEditor::~ScannerPropertiesEditor() {
  Close();
  if (g_editor == this) g_editor = nullptr;
}

// Null when the getter is unbound or the inspector has no window.
PropInsWindow ScannerPropertiesEditor::Window() const {
  return ins_.PropIns_GetMainHwnd ? ins_.PropIns_GetMainHwnd() : nullptr;
}

void ScannerPropertiesEditor::Open(QWidget* owner) {
  VNT_CHECK_POINT();
  // Nothing opens when an entry point is missing or a pass is already running.
  if (!ins_.EditorReady() || Busy()) return;
  // The callback is registered before the window exists, so its first events already reach
  // OnEvent.
  ins_.PropIns_RegisterCallbackFunc(&EditorCallback);
  ins_.PropIns_AllocateSpace(kParameterRows);
  PropInsWindow window =
      ins_.PropIns_ShowEx(owner ? reinterpret_cast<PropInsWindow>(owner->winId()) : nullptr,
                          kLoadingTitle, 10, 10, 550, 250, 0, 9);
  if (window) ins_.PropInsWnd_SetText(window, kLoadingTitle);
  VNT_CHECK_POINT();
  // The first read runs on the calling thread, so the grid calls the library directly and pumps
  // events.
  ReadPass(false);
}

// Problems go to the status log, then the rows are added on the UI thread in file order. Number
// tags become text rows; other tags become list rows offering their labels. A negative index stops
// the loop, and the remaining rows are dropped. Each row keeps its number and tag, which
// InspectorGrid's Number and Tag read back.
void ScannerPropertiesEditor::LoadRows() {
  VNT_CHECK_POINT();
  ParameterList list = ReadParameterList(parameter_file_);
  for (const std::string& problem : list.problems) context_.Ui().StatusLog(problem);
  RunOnUiThread([&] {
    for (const ParameterRow& row : list.rows) {
      const bool number = IsNumberTag(TrimAscii(row.tag));
      const std::string items = Joined(TagLabels(row.tag));
      const int32_t index = ins_.PropIns_AddProperty(
          row.name.c_str(), "", number ? PROPINS_KIND_TEXT : PROPINS_KIND_LIST,
          row.description.c_str(), number ? nullptr : items.c_str());
      if (index < 0) break;
      ins_.PropIns_SetPropertyUserData(index, row.number);
      ins_.PropIns_SetPropertyItemTag(index, row.tag.c_str());
    }
  });
}

void ScannerPropertiesEditor::ReadPass(bool on_worker) {
  VNT_CHECK_POINT();
  // Set before any window work, so OnEvent refuses Save and treats Cancel as a stop throughout.
  busy_.store(1);
  RunOnUiThread([&] {
    // Clearing the rows first keeps Reload from adding them a second time.
    ins_.PropIns_ResetAll();
    ins_.PropIns_AllocateSpace(kParameterRows);
    ins_.PropIns_Toolbar_Initilize(5);
    ins_.PropIns_Toolbar_AddSTDButton(0, PROPINS_BUTTON_ENABLED, 1, nullptr);
    // OnEvent takes the toolbar ids from PROPINS_ID_TOOLBAR_FIRST upward as Set Time, Get Time and
    // Set Defaults, the order in which these labelled buttons are added.
    ins_.PropIns_Toolbar_AddSTDButton(3, PROPINS_BUTTON_ENABLED, 0,
                                      Msg(5050, "Set Time...").c_str());
    ins_.PropIns_Toolbar_AddSTDButton(4, PROPINS_BUTTON_ENABLED, 0, Msg(5051, "Get Time").c_str());
    ins_.PropIns_Toolbar_AddSTDButton(0, PROPINS_BUTTON_ENABLED, 1, nullptr);
    ins_.PropIns_Toolbar_AddSTDButton(10, PROPINS_BUTTON_ENABLED, 0,
                                      Msg(5052, "Set Defaults").c_str());
    ins_.PropIns_Toolbar_Show();
  });
  LoadRows();
  RunOnUiThread([&] {
    if (PropInsWindow window = Window()) {
      ins_.PropInsWnd_Center(window);
      ins_.PropInsWnd_Show(window, PROPINS_WND_SHOW);
      ins_.PropInsWnd_Raise(window);
      ins_.PropInsWnd_Move(window, 200, 100, 600, 380);
      ins_.PropInsWnd_SetTopMost(window, 1);
      ins_.PropInsWnd_Center(window);
      ins_.PropInsWnd_Raise(window);
    }
    ins_.PropIns_SetLeftPaneWidth(50, 1);
    // Save and the toolbar stay disabled while reading and are enabled again after ReadParameters;
    // Cancel stays usable, so the user can stop the read.
    EnableChild(PROPINS_CHILD_SAVE, false);
    if (PropInsWindow cancel = ins_.PropIns_GetChildItemHWND(PROPINS_CHILD_CANCEL)) {
      ins_.PropInsWnd_SetText(cancel, "Cancel");
    }
    EnableChild(PROPINS_CHILD_TOOLBAR, false);
    if (!on_worker) QCoreApplication::processEvents();
  });
  // Cleared just before the pass, so a stop left by an earlier Cancel or close does not end this
  // read.
  stop_.store(0);
  InspectorGrid grid(ins_, on_worker);
  ReadParameters(grid, scl_, context_.Ui(), PassStop{stop_, context_.worker.long_operation_abort});
  RunOnUiThread([&] {
    EnableChild(PROPINS_CHILD_SAVE, true);
    EnableChild(PROPINS_CHILD_TOOLBAR, true);
  });
  busy_.store(0);
  VNT_CHECK_POINT();
}

void ScannerPropertiesEditor::WritePass() {
  VNT_CHECK_POINT();
  busy_.store(1);
  // A Cancel that ended the reading earlier does not cancel this save.
  stop_.store(0);
  // Never marshalled: it runs on the thread that delivered the Save event.
  InspectorGrid grid(ins_, false);
  WriteParameters(grid, scl_, context_.Ui(), PassStop{stop_, context_.worker.long_operation_abort});
  busy_.store(0);
}

void ScannerPropertiesEditor::EnableChild(int item, bool enabled) {
  if (PropInsWindow child = ins_.PropIns_GetChildItemHWND(item)) {
    ins_.PropInsWnd_Enable(child, enabled ? 1 : 0);
  }
}

// May be called when the library lacks entry points, hence the readiness check.
void ScannerPropertiesEditor::SetItemsEnabled(bool enabled) {
  if (!ins_.EditorReady()) return;
  RunOnUiThread([&] {
    for (int item : {PROPINS_CHILD_SAVE, PROPINS_CHILD_CANCEL, PROPINS_CHILD_TOOLBAR}) {
      EnableChild(item, enabled);
    }
  });
}

void ScannerPropertiesEditor::Reload() {
  VNT_CHECK_POINT();
  if (!ins_.EditorReady()) return;
  // Marshals only when called off the application's thread; the application instance must exist
  // here.
  ReadPass(QThread::currentThread() != QCoreApplication::instance()->thread());
}

void ScannerPropertiesEditor::OpenSetTime() {
  VNT_CHECK_POINT();
  PropInsWindow window = Window();
  // An owner is found only when the inspector's window is a widget of this process; otherwise the
  // dialog has no parent.
  QWidget* owner = window ? QWidget::find(reinterpret_cast<WId>(window)) : nullptr;
  SetTimeDialog dialog(
      [this](unsigned char* clock) { return binding_.Call(&CommLibrary::sclSetTime, clock); },
      context_.Ui(), owner);
  // Lets Abort reject the dialog while exec runs; cleared afterwards because the dialog is local.
  set_time_ = &dialog;
  dialog.raise();
  dialog.activateWindow();
  dialog.exec();
  set_time_ = nullptr;
}

void ScannerPropertiesEditor::Abort() {
  stop_.store(1);
  if (set_time_) set_time_->reject();
}

// Signal fails while the worker is not waiting. The editor waits for a waiter up to 250 × 20 ms =
// 5 s, then tries once more; if that also fails, it only logs the refusal.
void ScannerPropertiesEditor::HandToWorker(int32_t command) {
  WorkerState& state = context_.worker;
  if (state.Signal(command)) return;
  // The worker may still be leaving the polling loop: give it a moment to reach its wait.
  for (int i = 0; i < 250 && state.wake.Waiters() == 0; ++i) {
    context_.Ui().Wait(std::chrono::milliseconds(20));
  }
  if (!state.Signal(command)) context_.Ui().StatusLog("The scanner is busy; try again.");
}

int32_t ScannerPropertiesEditor::OnEvent(int32_t event, int32_t control) {
  VNT_CHECK_POINT();
  // in_event_ counts OnEvent calls in progress; the destructor lowers it on every return, refusals
  // included.
  struct InEvent {
    std::atomic<int32_t>& depth;
    explicit InEvent(std::atomic<int32_t>& d) : depth(d) { ++depth; }
    ~InEvent() { --depth; }
  } in_event(in_event_);
  if (event == PROPINS_EV_CLOSED) {
    stop_.store(1);
  } else if (event == PROPINS_EV_BUTTON) {
    switch (control) {
      case PROPINS_ID_TOOLBAR_FIRST:
        OpenSetTime();
        break;
      case PROPINS_ID_TOOLBAR_FIRST + 1:
        HandToWorker(kCmdGetTime);
        break;
      case PROPINS_ID_TOOLBAR_FIRST + 2:
        HandToWorker(kCmdSetDefaults);
        break;
      case PROPINS_ID_CANCEL:
        stop_.store(1);
        // A Cancel during reading only stops it; the window stays with what was read.
        if (busy_.load() != 0) return PROPINS_REFUSE;
        break;
      case PROPINS_ID_SAVE:
        // While a pass runs, Save is refused; otherwise the write runs to completion inside the
        // callback.
        if (busy_.load() != 0) return PROPINS_REFUSE;
        WritePass();
        break;
      default:
        break;
    }
  }
  return 0;
}

void ScannerPropertiesEditor::Close() {
  // Does nothing if registration was never bound. The callback is removed before the window
  // closes, so closing cannot call back into an editor being destroyed.
  if (!ins_.PropIns_RegisterCallbackFunc) return;
  stop_.store(1);
  ins_.PropIns_RegisterCallbackFunc(nullptr);
  if (PropInsWindow window = Window()) ins_.PropInsWnd_Close(window);
}

}  // namespace vnt
