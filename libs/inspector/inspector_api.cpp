// The exported entry points of the property-inspector library: argument checks, then the
// state, the rows or the window. Everything else in the library is hidden.
#pragma GCC visibility push(default)
#include "libs/inspector/inspector.h"
#pragma GCC visibility pop

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "libs/gui_host/gui_application.h"
#include "libs/inspector/inspector_state.h"
#include "libs/inspector/inspector_window.h"
#include "libs/inspector/property_ini.h"
#include "libs/inspector/property_model.h"
#include "libs/inspector/property_view.h"

namespace {

using vnt::inspector::InspectorState;
using vnt::inspector::InspectorWindow;
using vnt::inspector::PropertyKind;
using vnt::inspector::PropertyModel;
using vnt::inspector::PropertyRow;
using vnt::inspector::ToolbarEntry;

// Every entry point starts here: a call from any thread but the user-interface thread is
// refused before it touches anything.
#define VNT_UI_THREAD_ONLY(refusal)                 \
  do {                                              \
    if (!vnt::gui::OnGuiThread()) return (refusal); \
  } while (0)

// Every entry point reaches the window, model, handles and toolbar through InspectorState::Get()
// by way of this accessor.
InspectorState& State() {
  return InspectorState::Get();
}

// Both the rows and the look (colours, font, tooltips) live in the state's model, so the setters
// below write through this.
PropertyModel& Model() {
  return State().Model();
}

// A null pointer becomes a null QString, so optional arguments such as value, description and
// items may be null. Other bytes are read as UTF-8.
QString Text(const char* text) {
  return text ? QString::fromUtf8(text) : QString();
}

// Copies text out as UTF-8 and returns its full byte length without the terminator, capped at
// INT32_MAX, even when the copy was cut. A caller can pass size 0 with a null buffer to learn the
// length, and a result of size or more means the copy was cut. Example: "héllo" is 6 bytes (h, C3,
// A9, l, l, o). With size 4 the cut point is 3, "l" is a lead byte, so "hé" is copied. With size 3
// the cut point 2 is the continuation A9, so it backs up to 1 and copies "h". Both calls return 6.
int32_t CopyOut(const QString& text, char* buffer, int32_t size) {
  // A negative size is refused, and so is a positive size with no buffer. Size 0 means "length
  // only" and never touches the buffer.
  if (size < 0 || (size > 0 && !buffer)) return PROPINS_E_ARG;
  const QByteArray utf8 = text.toUtf8();
  const auto length = static_cast<size_t>(utf8.size());
  if (size > 0) {
    // One byte is kept for the terminator, so size 1 always yields an empty string.
    size_t n = std::min(length, static_cast<size_t>(size) - 1);
    // A cut text never ends inside a UTF-8 sequence.
    if (n < length) {
      // The byte at the cut point is checked; if it is a continuation byte (10xxxxxx), a sequence
      // would be split, so n backs up until it lands on a character start.
      while (n > 0 && (static_cast<unsigned char>(utf8[static_cast<qsizetype>(n)]) & 0xC0) == 0x80)
        --n;
    }
    std::memcpy(buffer, utf8.constData(), n);
    // The terminator is written whenever size is positive, even for an empty text.
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
}

// Changes one row through `edit`, after the usual checks.
template <typename Edit>
int32_t EditRow(int32_t index, Edit&& edit) {
  // The thread is checked before the index, so a wrong-thread call gets PROPINS_E_THREAD even with
  // a bad index. Model().Update then applies the edit to the row.
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (!Model().ValidIndex(index)) return PROPINS_E_INDEX;
  Model().Update(index, edit);
  return PROPINS_OK;
}

// The pointer-to-member picks which string of the row is replaced. One helper serves the name,
// value, description, items and tag setters.
int32_t SetRowText(int32_t index, const char* text, QString PropertyRow::*field) {
  if (!text) {
    // Even a null text is checked for the thread first, so a wrong-thread call reports
    // PROPINS_E_THREAD rather than PROPINS_E_ARG, matching the other entry points.
    VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
    return PROPINS_E_ARG;
  }
  const QString value = Text(text);
  // The UTF-8 conversion is done before EditRow's checks, but it touches no shared state.
  return EditRow(index, [&](PropertyRow& row) { row.*field = value; });
}

int32_t GetRowText(int32_t index, char* buffer, int32_t size, QString PropertyRow::*field) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (!Model().ValidIndex(index)) return PROPINS_E_INDEX;
  // Reads the chosen string of the row and hands it to CopyOut, so the result is a byte length,
  // not PROPINS_OK.
  return CopyOut(Model().Row(index).*field, buffer, size);
}

int32_t AddRow(const char* name, const char* value, int32_t kind, const char* description,
               const char* items) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // Only the name is required, and the kind must pass ValidKind. The value, description and items
  // may be null and become null strings.
  if (!name || !vnt::inspector::ValidKind(kind)) return PROPINS_E_ARG;
  PropertyRow row;
  row.name = Text(name);
  row.value = Text(value);
  row.kind = static_cast<PropertyKind>(kind);
  row.description = Text(description);
  row.items = Text(items);
  const int index = Model().Add(std::move(row));
  // On success the new row's index is returned. A negative index from Model().Add is reported as
  // PROPINS_E_SPACE.
  return index < 0 ? PROPINS_E_SPACE : index;
}

int32_t SetColor(uint32_t rgb, QColor vnt::inspector::GridLook::*field) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // rgb is 0xRRGGBB. QColor::fromRgb ignores the top byte of a QRgb, so values above 0xFFFFFF are
  // refused rather than having part of them dropped. Example: 0x336699 gives red 0x33, green 0x66,
  // blue 0x99.
  if (rgb > 0xFFFFFFu) return PROPINS_E_ARG;
  Model().Look().*field = QColor::fromRgb(static_cast<QRgb>(rgb));
  // The look is written first and LookChanged follows, so whatever reacts to the change reads the
  // new colour.
  State().LookChanged();
  return PROPINS_OK;
}

// Shared by the three show calls, whose callers have already checked the thread. Every failure
// gives nullptr: no ready application, an unknown owner handle, an owner that is the inspector or
// inside it, embedding without an owner, or a failing State().Show.
PropInsWindow ShowWindow(PropInsWindow owner_handle, bool embedded, const char* title,
                         const QRect* geometry, int32_t flags, int32_t font_points) {
  // No widget may be created until the application reports ready.
  if (vnt::gui::EnsureApplication() != vnt::gui::AppStatus::kReady) return nullptr;
  QWidget* owner = nullptr;
  if (owner_handle) {
    owner = State().Handles().Find(owner_handle);
    if (!owner) return nullptr;
    // The inspector cannot be owned by itself or by one of its parts.
    InspectorWindow* current = State().Window();
    if (current && (owner == current || current->isAncestorOf(owner))) return nullptr;
  }
  // An embedded inspector lives inside its owner, so it cannot exist without one.
  if (embedded && !owner) return nullptr;
  InspectorWindow* window =
      State().Show(owner, embedded, Text(title), geometry, flags, font_points);
  if (!window) return nullptr;
  // An embedded inspector is handed out as a part handle and a free one as a window handle.
  // PropIns_GetMainHwnd makes the same choice, so both calls give back the same kind of handle.
  return embedded ? State().Handles().PartHandleOf(window)
                  : State().Handles().WindowHandleOf(window);
}

// A null part, for example a missing toolbar, gives nullptr instead of a handle.
PropInsWindow PartHandle(QWidget* part) {
  return part ? State().Handles().PartHandleOf(part) : nullptr;
}

// An unknown handle yields nullptr, which the handle functions report as PROPINS_E_HANDLE.
QWidget* FindWindow(PropInsWindow handle) {
  return State().Handles().Find(handle);
}

}  // namespace

extern "C" {

// ---- Window -----------------------------------------------------------------------------

PropInsWindow PropIns_ShowEx(PropInsWindow owner, const char* title, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t flags, int32_t font_points) {
  VNT_UI_THREAD_ONLY(nullptr);
  // If either size is zero or negative, both are replaced by 550 by 300 while x and y are kept.
  // Example: width 0 and height 400 give 550 by 300 at (x, y).
  if (width <= 0 || height <= 0) {
    width = 550;
    height = 300;
  }
  const QRect geometry(x, y, width, height);
  return ShowWindow(owner, false, title, &geometry, flags, font_points);
}

PropInsWindow PropIns_Show(PropInsWindow owner, const char* title) {
  VNT_UI_THREAD_ONLY(nullptr);
  // With no geometry, flags 0 and font 0, the size and look are left to State().Show.
  return ShowWindow(owner, false, title, nullptr, 0, 0);
}

PropInsWindow PropIns_Show_as_MDI(PropInsWindow parent, const char* title, int32_t x, int32_t y,
                                  int32_t width, int32_t height) {
  VNT_UI_THREAD_ONLY(nullptr);
  // The parent is required; ShowWindow would refuse an embedded window without an owner anyway.
  if (!parent) return nullptr;
  if (width <= 0 || height <= 0) {
    width = 550;
    height = 300;
  }
  const QRect geometry(x, y, width, height);
  return ShowWindow(parent, true, title, &geometry, 0, 0);
}

int32_t PropIns_Hide(void) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  InspectorWindow* window = State().Window();
  if (!window) return PROPINS_E_NO_WINDOW;
  // The window is only hidden, so its handles stay valid and PropIns_GetMainHwnd still finds it.
  window->hide();
  return PROPINS_OK;
}

// Resizes the window so the grid shows every row, and returns the new height in pixels rather than
// PROPINS_OK.
int32_t PropIns_AutoHeight(void) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  InspectorWindow* window = State().Window();
  if (!window) return PROPINS_E_NO_WINDOW;
  vnt::inspector::PropertyView* grid = window->Grid();
  const int rows = Model().Count();
  // The height of row 0 stands for every row. Example: 5 rows of 20 px want a 100 px viewport; if
  // the viewport is 60 px and the window 300 px, the window grows to 340. With no rows the wanted
  // viewport is 0, so the window shrinks toward its minimum.
  const int row_height = rows > 0 ? grid->sizeHintForRow(0) : 0;
  const int wanted_viewport = std::max(rows * row_height, row_height);
  const int extra = wanted_viewport - grid->viewport()->height();
  int height = window->height() + extra;
  if (QScreen* screen = window->screen()) {
    // The frame is the title bar and borders (frame height minus client height), so the whole
    // framed window fits on the screen's free area.
    const int frame = window->frameGeometry().height() - window->height();
    height = std::min(height, screen->availableGeometry().height() - frame);
  }
  // The minimum size hint is applied last, so it wins over the screen limit.
  height = std::max(height, window->minimumSizeHint().height());
  window->resize(window->width(), height);
  return height;
}

int32_t PropIns_SetMainTitle(const char* title) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (!title) return PROPINS_E_ARG;
  InspectorWindow* window = State().Window();
  if (!window) return PROPINS_E_NO_WINDOW;
  window->setWindowTitle(Text(title));
  return PROPINS_OK;
}

PropInsWindow PropIns_GetMainHwnd(void) {
  VNT_UI_THREAD_ONLY(nullptr);
  InspectorWindow* window = State().Window();
  if (!window) return nullptr;
  // An embedded inspector is reported by its part handle, as ShowWindow returned it.
  return window->Embedded() ? PartHandle(window) : State().Handles().WindowHandleOf(window);
}

PropInsWindow PropIns_GetListHwnd(void) {
  VNT_UI_THREAD_ONLY(nullptr);
  InspectorWindow* window = State().Window();
  return window ? PartHandle(window->Grid()) : nullptr;
}

PropInsWindow PropIns_GetDescHwnd(void) {
  VNT_UI_THREAD_ONLY(nullptr);
  InspectorWindow* window = State().Window();
  // A hidden description pane yields nullptr, just as a missing window does.
  if (!window || window->Description()->isHidden()) return nullptr;
  return PartHandle(window->Description());
}

PropInsWindow PropIns_GetChildItemHWND(int32_t item) {
  VNT_UI_THREAD_ONLY(nullptr);
  InspectorWindow* window = State().Window();
  if (!window) return nullptr;
  // An unknown item number yields nullptr. If an accessor returns null, for example no toolbar,
  // PartHandle also yields nullptr.
  switch (item) {
    case PROPINS_CHILD_SAVE:
      return PartHandle(window->SaveButton());
    case PROPINS_CHILD_CANCEL:
      return PartHandle(window->CancelButton());
    case PROPINS_CHILD_TOOLBAR:
      return PartHandle(window->Toolbar());
    default:
      return nullptr;
  }
}

int32_t PropIns_SetLeftPaneWidth(int32_t width, int32_t percent) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // With a non-zero percent, width must be 1 to 99 (a percentage); otherwise it must be an
  // absolute width of 1 to 10000.
  if (percent ? (width < 1 || width > 99) : (width < 1 || width > 10000)) return PROPINS_E_ARG;
  State().SetLeftPane(width, percent != 0);
  return PROPINS_OK;
}

// ---- Rows -------------------------------------------------------------------------------

int32_t PropIns_AllocateSpace(int32_t rows) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // Zero rows is accepted. On success the requested count is returned; PROPINS_E_SPACE is returned
  // when the model refuses the capacity.
  if (rows < 0 || rows > PROPINS_MAX_ROWS) return PROPINS_E_ARG;
  if (!Model().SetCapacity(rows)) return PROPINS_E_SPACE;
  return rows;
}

int32_t PropIns_GetAllocSpace(void) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  return Model().Capacity();
}

int32_t PropIns_GetCount(void) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  return Model().Count();
}

int32_t PropIns_ResetAll(void) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  Model().Clear();
  return PROPINS_OK;
}

int32_t PropIns_AddProperty(const char* name, const char* value, int32_t kind,
                            const char* description, const char* items) {
  // Only this adder lets the caller choose the kind; the ones below fix it.
  return AddRow(name, value, kind, description, items);
}

int32_t PropIns_Add_COMBO_Property(const char* name, const char* value, const char* description,
                                   const char* items) {
  return AddRow(name, value, PROPINS_KIND_LIST, description, items);
}

int32_t PropIns_Add_EDIT_Property(const char* name, const char* value, const char* description) {
  return AddRow(name, value, PROPINS_KIND_TEXT, description, nullptr);
}

int32_t PropIns_Add_FONT_Property(const char* name, const char* value, const char* description) {
  return AddRow(name, value, PROPINS_KIND_FONT, description, nullptr);
}

int32_t PropIns_Add_FILE_Property(const char* name, const char* value, const char* description,
                                  const char* filter) {
  // The file filter is kept in the row's items field, so PropIns_GetComboItems returns it for file
  // rows.
  return AddRow(name, value, PROPINS_KIND_FILE, description, filter);
}

int32_t PropIns_Add_COLOR_Property(const char* name, const char* value, const char* description) {
  return AddRow(name, value, PROPINS_KIND_COLOR, description, nullptr);
}

int32_t PropIns_RemoveItem(int32_t index) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (!Model().ValidIndex(index)) return PROPINS_E_INDEX;
  Model().Remove(index);
  return PROPINS_OK;
}

int32_t PropIns_SetPropertyName(int32_t index, const char* name) {
  return SetRowText(index, name, &PropertyRow::name);
}

int32_t PropIns_SetPropertyValue(int32_t index, const char* value) {
  return SetRowText(index, value, &PropertyRow::value);
}

int32_t PropIns_SetPropertyDesc(int32_t index, const char* description) {
  return SetRowText(index, description, &PropertyRow::description);
}

int32_t PropIns_SetPropertyCB_Items(int32_t index, const char* items) {
  return SetRowText(index, items, &PropertyRow::items);
}

int32_t PropIns_SetPropertyItemTag(int32_t index, const char* tag) {
  return SetRowText(index, tag, &PropertyRow::tag);
}

int32_t PropIns_SetPropertyUserData(int32_t index, int32_t data) {
  // Any int32 is accepted, and no thread check happens before EditRow.
  return EditRow(index, [data](PropertyRow& row) { row.user_data = data; });
}

int32_t PropIns_SetReadOnly(int32_t index, int32_t read_only) {
  // Only 0 and 1 are accepted; 2, for example, is refused rather than read as true. The thread is
  // still checked first.
  if (read_only != 0 && read_only != 1) {
    VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
    return PROPINS_E_ARG;
  }
  return EditRow(index, [read_only](PropertyRow& row) { row.read_only = read_only == 1; });
}

int32_t PropIns_GetPropertyName(int32_t index, char* buffer, int32_t size) {
  return GetRowText(index, buffer, size, &PropertyRow::name);
}

int32_t PropIns_GetPropertyValue(int32_t index, char* buffer, int32_t size) {
  return GetRowText(index, buffer, size, &PropertyRow::value);
}

int32_t PropIns_GetPropertyDesc(int32_t index, char* buffer, int32_t size) {
  return GetRowText(index, buffer, size, &PropertyRow::description);
}

int32_t PropIns_GetComboItems(int32_t index, char* buffer, int32_t size) {
  return GetRowText(index, buffer, size, &PropertyRow::items);
}

int32_t PropIns_GetPropertyItemTag(int32_t index, char* buffer, int32_t size) {
  return GetRowText(index, buffer, size, &PropertyRow::tag);
}

int32_t PropIns_GetPropertyUserData(int32_t index, int32_t* data) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // A null output pointer is refused before the index is checked.
  if (!data) return PROPINS_E_ARG;
  if (!Model().ValidIndex(index)) return PROPINS_E_INDEX;
  *data = Model().Row(index).user_data;
  return PROPINS_OK;
}

int32_t PropIns_GetReadOnlyFlag(int32_t index) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (!Model().ValidIndex(index)) return PROPINS_E_INDEX;
  // The flag (1 or 0) and the error codes share one return value.
  return Model().Row(index).read_only ? 1 : 0;
}

int32_t PropIns_GetPropertyItemType(int32_t index) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (!Model().ValidIndex(index)) return PROPINS_E_INDEX;
  // The kind was stored from the number given to AddRow after ValidKind, so the same number comes
  // back.
  return static_cast<int32_t>(Model().Row(index).kind);
}

int32_t PropIns_GetPropertyChangedFlag(int32_t index) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (!Model().ValidIndex(index)) return PROPINS_E_INDEX;
  return Model().Row(index).changed ? 1 : 0;
}

int32_t PropIns_GetCurSelected(void) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  InspectorWindow* window = State().Window();
  // PROPINS_NO_ROW covers both a missing window and a grid with no current cell.
  if (!window) return PROPINS_NO_ROW;
  const QModelIndex current = window->Grid()->currentIndex();
  return current.isValid() ? current.row() : PROPINS_NO_ROW;
}

int32_t PropIns_SetCurSelected(int32_t index) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // The index is checked before the window, so a bad index is reported as PROPINS_E_INDEX even
  // when no window exists.
  if (!Model().ValidIndex(index)) return PROPINS_E_INDEX;
  InspectorWindow* window = State().Window();
  if (!window) return PROPINS_E_NO_WINDOW;
  // Column 1 is used, so the current cell is the row's second column, and scrollTo brings it into
  // view.
  const QModelIndex target = Model().index(index, 1);
  window->Grid()->setCurrentIndex(target);
  window->Grid()->scrollTo(target);
  return PROPINS_OK;
}

int32_t PropIns_EnsureVisible(int32_t row) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // row is counted from 1: row 1 is index 0, and row 0 gives index -1, which fails. The exported
  // call below repeats the thread and index checks.
  if (!Model().ValidIndex(row - 1)) return PROPINS_E_INDEX;
  return PropIns_SetCurSelected(row - 1);
}

// ---- Files ------------------------------------------------------------------------------

int32_t PropIns_LoadFrom_Ini(const char* section, const char* path) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (!section || !path) return PROPINS_E_ARG;
  // The file is read into a local list first, so the model is untouched until the read has
  // finished.
  std::vector<PropertyRow> rows;
  const int status = vnt::inspector::ReadPropertyIni(path, section, rows);
  if (status != PROPINS_OK) {
    // A failed read clears the grid instead of keeping the earlier rows, and the reader's status
    // is returned.
    Model().Clear();
    return status;
  }
  const size_t wanted = rows.size();
  const int taken = Model().Replace(std::move(rows));
  // Replace has already run, so if it took fewer rows than were read, those rows stay in the model
  // and PROPINS_E_SPACE is still returned. Example: 12 rows read and 10 taken gives
  // PROPINS_E_SPACE. Otherwise the count taken is returned.
  return static_cast<size_t>(taken) < wanted ? PROPINS_E_SPACE : taken;
}

int32_t PropIns_SaveTo_Ini(const char* section, const char* path) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // An empty path is refused here as well as a null one.
  if (!section || !path || !*path) return PROPINS_E_ARG;
  std::vector<PropertyRow> rows;
  rows.reserve(static_cast<size_t>(Model().Count()));
  // The rows are copied into a snapshot and the writer gets that list; its status is returned as
  // it is.
  for (int i = 0; i < Model().Count(); ++i) rows.push_back(Model().Row(i));
  return vnt::inspector::WritePropertyIni(path, section, rows);
}

// ---- Callback and look ------------------------------------------------------------------

int32_t PropIns_RegisterCallbackFunc(PropInsCallback callback) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  State().SetCallback(callback);
  return PROPINS_OK;
}

int32_t PropIns_StopCallback(int32_t stop) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // Any non-zero stop counts as true, and SetStopped's result comes back as 1 or 0.
  return State().SetStopped(stop != 0) ? 1 : 0;
}

int32_t PropIns_EnableTooltips(int32_t enable) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  Model().Look().tooltips = enable != 0;
  State().LookChanged();
  return PROPINS_OK;
}

int32_t PropIns_SetBK_Color(uint32_t rgb) {
  // name_background is set here, and value_background by PropIns_SetRightBK_Color below.
  return SetColor(rgb, &vnt::inspector::GridLook::name_background);
}

int32_t PropIns_SetRightBK_Color(uint32_t rgb) {
  return SetColor(rgb, &vnt::inspector::GridLook::value_background);
}

int32_t PropIns_SetText_Color(uint32_t rgb) {
  return SetColor(rgb, &vnt::inspector::GridLook::text);
}

int32_t PropIns_SetBK_HIGHLIGHT(uint32_t rgb) {
  return SetColor(rgb, &vnt::inspector::GridLook::highlight);
}

int32_t PropIns_SetText_HIGHLIGHT(uint32_t rgb) {
  return SetColor(rgb, &vnt::inspector::GridLook::highlight_text);
}

int32_t PropIns_SetText_ReadOnly(uint32_t rgb) {
  return SetColor(rgb, &vnt::inspector::GridLook::read_only_text);
}

int32_t PropIns_SetFont(const char* family, int32_t points) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // Sizes from 6 to 72 points are accepted.
  if (points < 6 || points > 72) return PROPINS_E_ARG;
  QFont font;
  // A null or empty family keeps the family of a default QFont. The whole font is replaced, so a
  // family set earlier is dropped.
  if (family && *family) font.setFamily(Text(family));
  font.setPointSize(points);
  Model().Look().font = font;
  State().LookChanged();
  return PROPINS_OK;
}

// ---- Toolbar ----------------------------------------------------------------------------

int32_t PropIns_Toolbar_Initilize(int32_t entries) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // This must run before buttons are added: room limits how many entries
  // PropIns_Toolbar_AddSTDButton accepts. The entries are cleared and the bar is marked not shown.
  if (entries < 1 || entries > PROPINS_MAX_TOOLBAR) return PROPINS_E_ARG;
  vnt::inspector::ToolbarSpec& toolbar = State().Toolbar();
  toolbar.entries.clear();
  toolbar.room = entries;
  toolbar.shown = false;
  State().ToolbarChanged();
  return PROPINS_OK;
}

int32_t PropIns_Toolbar_AddSTDButton(int32_t image, int32_t state, int32_t separator,
                                     const char* text) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  vnt::inspector::ToolbarSpec& toolbar = State().Toolbar();
  // Separators take room just like buttons.
  if (static_cast<int>(toolbar.entries.size()) >= toolbar.room) return PROPINS_E_SPACE;
  ToolbarEntry entry;
  entry.separator = separator != 0;
  if (!entry.separator) {
    entry.image = image;
    entry.enabled = (state & PROPINS_BUTTON_ENABLED) != 0;
    entry.text = Text(text);
    // ButtonCount() is read before the push, so the id is based on the entries already present.
    // Image, state and text are ignored for separators.
    entry.id = PROPINS_ID_TOOLBAR_FIRST + toolbar.ButtonCount();
  }
  toolbar.entries.push_back(entry);
  State().ToolbarChanged();
  // A button returns its id, and a separator returns PROPINS_OK.
  return entry.separator ? PROPINS_OK : entry.id;
}

int32_t PropIns_Toolbar_Show(void) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  // Only the shown flag is set; nothing here checks whether the toolbar was set up first.
  State().Toolbar().shown = true;
  State().ToolbarChanged();
  return PROPINS_OK;
}

int32_t PropIns_Toolbar_DeInitilize(int32_t reserved) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (reserved != 0) return PROPINS_E_ARG;
  // The whole spec is reset to its default, which also clears room and shown.
  State().Toolbar() = vnt::inspector::ToolbarSpec{};
  State().ToolbarChanged();
  return PROPINS_OK;
}

// ---- Window handles ---------------------------------------------------------------------

int32_t PropInsWnd_Enable(PropInsWindow handle, int32_t enable) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  widget->setEnabled(enable != 0);
  return PROPINS_OK;
}

int32_t PropInsWnd_IsEnabled(PropInsWindow handle) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  // Qt's isEnabled also reports false when an ancestor is disabled.
  return widget->isEnabled() ? 1 : 0;
}

int32_t PropInsWnd_SetText(PropInsWindow handle, const char* text) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  // The handle is checked before the text, so an unknown handle is reported first.
  if (!text) return PROPINS_E_ARG;
  const QString value = Text(text);
  // Top-level widgets take the text as their title; buttons, labels and line edits take it as
  // their content. Any other child gets it as its window title.
  if (widget->isWindow()) {
    widget->setWindowTitle(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    // The description pane shows rich text; a text given here is shown as it is.
    label->setText(label->textFormat() == Qt::PlainText
                       ? value
                       : value.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    // Example for a rich-text label: "a<b" then a newline then "c" becomes "a&lt;b<br>c".
    line->setText(value);
  } else {
    widget->setWindowTitle(value);
  }
  return PROPINS_OK;
}

// Reads text by the same widget-type order that PropInsWnd_SetText uses.
int32_t PropInsWnd_GetText(PropInsWindow handle, char* buffer, int32_t size) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  QString text;
  if (widget->isWindow()) {
    text = widget->windowTitle();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    text = button->text();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->textFormat() == Qt::PlainText) {
      text = label->text();
    } else {
      // Rich label text is turned back into plain text, so markup is removed and line breaks come
      // back as newlines.
      QTextDocument document;
      document.setHtml(label->text());
      text = document.toPlainText();
    }
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    text = line->text();
  } else {
    text = widget->windowTitle();
  }
  // Size 0 with a null buffer returns only the length.
  return CopyOut(text, buffer, size);
}

int32_t PropInsWnd_Move(PropInsWindow handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  // Zero or negative sizes are refused.
  if (width <= 0 || height <= 0) return PROPINS_E_ARG;
  // For a top-level window x and y are screen coordinates; for a child they are relative to its
  // parent.
  widget->resize(width, height);
  widget->move(x, y);
  return PROPINS_OK;
}

int32_t PropInsWnd_Center(PropInsWindow handle) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  // The frame geometry is used, so the title bar and borders are included when centring.
  QRect frame = widget->frameGeometry();
  if (widget->isWindow()) {
    // A window is centred on the free area of its own screen, falling back to the primary screen.
    // PROPINS_E_NO_GUI is returned if neither exists.
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen) return PROPINS_E_NO_GUI;
    frame.moveCenter(screen->availableGeometry().center());
  } else {
    // A child is centred in its parent's rectangle; in Qt a widget that is not a window always has
    // a parent.
    frame.moveCenter(widget->parentWidget()->rect().center());
  }
  widget->move(frame.topLeft());
  return PROPINS_OK;
}

int32_t PropInsWnd_Show(PropInsWindow handle, int32_t mode) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  switch (mode) {
    case PROPINS_WND_HIDE:
      widget->hide();
      break;
    case PROPINS_WND_SHOW:
      if (widget->isWindow()) {
        // showNormal also restores a window from the minimized or maximized state.
        widget->showNormal();
      } else {
        widget->show();
      }
      break;
    case PROPINS_WND_MINIMIZE:
      // Minimize and maximize apply only to top-level windows.
      if (!widget->isWindow()) return PROPINS_E_ARG;
      widget->showMinimized();
      break;
    case PROPINS_WND_MAXIMIZE:
      if (!widget->isWindow()) return PROPINS_E_ARG;
      widget->showMaximized();
      break;
    default:
      return PROPINS_E_ARG;
  }
  return PROPINS_OK;
}

int32_t PropInsWnd_IsVisible(PropInsWindow handle) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  // Qt's isVisible is false when any ancestor is hidden.
  return widget->isVisible() ? 1 : 0;
}

int32_t PropInsWnd_Raise(PropInsWindow handle) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  widget->raise();
  // Only a top-level window also takes focus; a child is just put above its siblings.
  if (widget->isWindow()) widget->activateWindow();
  return PROPINS_OK;
}

int32_t PropInsWnd_SetTopMost(PropInsWindow handle, int32_t on) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  // Only top-level windows can be kept on top.
  if (!widget->isWindow()) return PROPINS_E_ARG;
  vnt::inspector::KeepOnTop(widget, on != 0);
  return PROPINS_OK;
}

int32_t PropInsWnd_Close(PropInsWindow handle) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  QWidget* widget = FindWindow(handle);
  if (!widget) return PROPINS_E_HANDLE;
  // A close event handler may refuse the close.
  widget->close();
  return PROPINS_OK;
}

int32_t PropInsWnd_ProcessEvents(int32_t max_ms) {
  VNT_UI_THREAD_ONLY(PROPINS_E_THREAD);
  if (max_ms < 0) return PROPINS_E_ARG;
  // A widget application is required, not just a core one.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return PROPINS_E_NO_GUI;
  if (max_ms == 0) {
    // With 0 ms, events already waiting are handled once and the call returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } else {
    // With a positive time, a nested loop runs until the single-shot timer ends it, so the call
    // takes the full max_ms.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(max_ms);
    loop.exec();
  }
  // Windows closed meanwhile are deleted now, not whenever a Qt event loop runs next.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return PROPINS_OK;
}

}  // extern "C"
