// C interface of the property-inspector library (libinspector.so).
//
// The library shows one property grid window: rows of name and value with a description
// pane, an optional toolbar, and Save and Cancel buttons. The program loads it with dlopen
// and binds every entry point by name with dlsym; the typedefs at the end give each pointer
// its type. Nothing but the PropIns_ and PropInsWnd_ names below is exported.
//
// Threading. Every entry point must be called on the user-interface thread: the thread of
// the QApplication when the host has one. A host without a QApplication gets one created
// by the first entry point that needs a window (the Show calls), on the calling thread,
// which is then the user-interface thread; before that, the first thread that called the
// library counts as that thread. A call from any other thread is refused with
// PROPINS_E_THREAD and changes nothing. The library never creates a second QApplication
// and never deletes the host's.
//
// Rows and the window. The rows (the grid's data) are process-wide and live apart from the
// window: they can be built before the window is shown and are kept after it closes, until
// PropIns_ResetAll or PropIns_LoadFrom_Ini replaces them. Rows are addressed by index from
// 0, except by PropIns_EnsureVisible, which takes the row number from 1. At most one
// inspector window exists at a time.
//
// Texts. Every text passed in or out is UTF-8 and NUL-terminated. A null text argument
// where a text is required is refused with PROPINS_E_ARG; where noted, null means "empty".
// Text getters copy into the caller's buffer (cut to size - 1 bytes, never splitting a
// UTF-8 sequence, always NUL-terminated when size > 0) and return the length in bytes of
// the whole text, so a result >= size means the text was cut; a null buffer with size 0
// asks for the length only.
//
// Window handles. A PropInsWindow is an opaque pointer-sized value. The inspector window's
// handle is its native window id (QWidget::winId()), so the program can find the QWidget
// with QWidget::find() (for example to own a dialog of its own). Handles of the window's
// parts (grid, description, buttons, toolbar) are values issued by the library. Every
// handle becomes stale when its window closes: a stale, null or unknown handle is refused
// with PROPINS_E_HANDLE (or a null result), never dereferenced. The PropInsWnd_ functions
// also accept the native window id of any other widget of the process, such as the
// program's own dialogs.
//
// Results. Functions returning int32_t give 0 (PROPINS_OK) or a count, index or value on
// success and one of the negative codes below on failure.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* PropInsWindow;

// Results.
#define PROPINS_OK 0
#define PROPINS_NO_ROW (-1)        // PropIns_GetCurSelected: no row is selected
#define PROPINS_E_ARG (-2)         // a null text, an unknown kind, a value out of range
#define PROPINS_E_HANDLE (-3)      // a null, stale or unknown window handle
#define PROPINS_E_INDEX (-4)       // no row with that index (or number)
#define PROPINS_E_SPACE (-5)       // no room: rows beyond the allocated space, toolbar full
#define PROPINS_E_FILE (-6)        // an INI file that is missing, unreadable or unwritable
#define PROPINS_E_FORMAT (-7)      // an INI file whose content is not a valid property list
#define PROPINS_E_THREAD (-8)      // called from a thread other than the user-interface thread
#define PROPINS_E_NO_GUI (-9)      // no window system to show windows on
#define PROPINS_E_NO_WINDOW (-10)  // the call needs the inspector window and none is open

// Kinds of property (the editor a row gets).
#define PROPINS_KIND_LIST 0   // a choice from the row's items, "First|Second|Third"
#define PROPINS_KIND_TEXT 1   // free text
#define PROPINS_KIND_FONT 2   // a font, shown as "Family, 10pt[, bold][, italic]"
#define PROPINS_KIND_COLOR 3  // a colour, shown as "#rrggbb"
#define PROPINS_KIND_FILE 4   // a file name; items hold the file filter, "Text (*.txt)|*.txt;"

// Largest allocated space (rows) and largest toolbar (entries).
#define PROPINS_MAX_ROWS 4096
#define PROPINS_MAX_TOOLBAR 64

// Events passed to the callback (first argument).
// The user changed a row's value: control = row index, detail = the row's kind, text = the
// new value.
#define PROPINS_EV_VALUE_CHANGED 1101
// The inspector window has closed: control = 0.
#define PROPINS_EV_CLOSED 2000
// A button was pressed: control = its id, text = its label.
#define PROPINS_EV_BUTTON 3000

// Control ids of event 3000.
#define PROPINS_ID_SAVE 2001
#define PROPINS_ID_CANCEL 2002
#define PROPINS_ID_TOOLBAR_FIRST 3000  // toolbar buttons: 3000, 3001, ... in the order added

// Answer of the callback to a Save (2001) or Cancel (2002) press that keeps the window
// open; any other answer closes it.
#define PROPINS_REFUSE 1223

// PropIns_ShowEx flags.
#define PROPINS_SHOW_NO_DESCRIPTION 1  // no description pane
#define PROPINS_SHOW_NO_BUTTONS 2      // no Save and Cancel buttons
#define PROPINS_SHOW_TOPMOST 4         // the window stays above other windows

// PropIns_Toolbar_AddSTDButton state flags.
#define PROPINS_BUTTON_ENABLED 4  // without it the button is added disabled

// PropIns_GetChildItemHWND items.
#define PROPINS_CHILD_SAVE 1     // the Save button (id 2001)
#define PROPINS_CHILD_CANCEL 2   // the Cancel button (id 2002)
#define PROPINS_CHILD_TOOLBAR 3  // the toolbar (disabling it disables all its buttons)

// PropInsWnd_Show modes.
#define PROPINS_WND_HIDE 0
#define PROPINS_WND_SHOW 1
#define PROPINS_WND_MINIMIZE 2
#define PROPINS_WND_MAXIMIZE 3

// The callback: event, detail, control, text (UTF-8, valid during the call only, never
// null). Events are delivered on the user-interface thread from its event loop, never from
// inside a library call, so the callback may call any entry point, including ones that
// rebuild the rows, the toolbar or the window. Its answer matters only for Save and Cancel
// (PROPINS_REFUSE keeps the window); answer 0 otherwise.
typedef int32_t (*PropInsCallback)(int32_t event, int32_t detail, int32_t control,
                                   const char* text);

// ---- Window -----------------------------------------------------------------------------

// Shows the inspector window, owned by `owner` (a window handle; null for none), at x, y
// (screen coordinates of the frame) with the given size (width or height <= 0: 550 x 300).
// `flags` are PROPINS_SHOW_ values (other bits are ignored); `font_points` is the grid's
// font size in points (0, or anything outside 6 to 72: the application's font). When the
// window is already open for the same owner it is reused: retitled, moved, shown and
// raised, with the same handle; a window open for another owner is closed first (event
// 2000). Returns the window's handle; null when the owner is stale or unknown, there is no
// window system, or the call comes from another thread.
PropInsWindow PropIns_ShowEx(PropInsWindow owner, const char* title, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t flags, int32_t font_points);
// PropIns_ShowEx with the default size, centred on the owner (or the screen), flags 0.
PropInsWindow PropIns_Show(PropInsWindow owner, const char* title);
// The inspector as a child widget inside `parent` (required) at x, y with the given size,
// instead of a window of its own. Otherwise as PropIns_ShowEx.
PropInsWindow PropIns_Show_as_MDI(PropInsWindow parent, const char* title, int32_t x, int32_t y,
                                  int32_t width, int32_t height);
// Hides the inspector window without closing it (no event; the handle stays valid).
// PROPINS_E_NO_WINDOW when none is open.
int32_t PropIns_Hide(void);
// Resizes the window so that every row shows, at most to the screen's available height.
// Returns the new height in pixels.
int32_t PropIns_AutoHeight(void);
// Replaces the window title. PROPINS_E_NO_WINDOW when none is open.
int32_t PropIns_SetMainTitle(const char* title);
// Handles of the window and its parts; null when no window is open.
PropInsWindow PropIns_GetMainHwnd(void);
PropInsWindow PropIns_GetListHwnd(void);  // the grid
PropInsWindow PropIns_GetDescHwnd(void);  // the description pane (null with NO_DESCRIPTION)
// PROPINS_CHILD_SAVE, _CANCEL or _TOOLBAR; null for any other item or without a window.
PropInsWindow PropIns_GetChildItemHWND(int32_t item);
// Width of the name column: `width` pixels when `percent` is 0, else `width` percent (1 to
// 99) of the grid's width, kept as the window is resized. Applies to later windows too.
int32_t PropIns_SetLeftPaneWidth(int32_t width, int32_t percent);

// ---- Rows -------------------------------------------------------------------------------

// Sets the room for rows (0 to PROPINS_MAX_ROWS; the initial room is 0). A room smaller
// than the rows present is refused with PROPINS_E_SPACE. Returns the new room.
int32_t PropIns_AllocateSpace(int32_t rows);
int32_t PropIns_GetAllocSpace(void);
int32_t PropIns_GetCount(void);
// Removes every row and the selection; the room is kept.
int32_t PropIns_ResetAll(void);
// Adds a row at the end and returns its index; PROPINS_E_SPACE when the room is full.
// `name` is required; a null value or description means empty. `items` are the choices of
// a list row or the filter of a file row (null: none) and are kept for other kinds too.
int32_t PropIns_AddProperty(const char* name, const char* value, int32_t kind,
                            const char* description, const char* items);
int32_t PropIns_Add_COMBO_Property(const char* name, const char* value, const char* description,
                                   const char* items);
int32_t PropIns_Add_EDIT_Property(const char* name, const char* value, const char* description);
int32_t PropIns_Add_FONT_Property(const char* name, const char* value, const char* description);
int32_t PropIns_Add_FILE_Property(const char* name, const char* value, const char* description,
                                  const char* filter);
int32_t PropIns_Add_COLOR_Property(const char* name, const char* value, const char* description);
// Removes one row; the rows after it move up by one.
int32_t PropIns_RemoveItem(int32_t index);

// Per-row values. Setting a value does not set the row's changed flag and sends no event:
// only the user's edits do.
int32_t PropIns_SetPropertyName(int32_t index, const char* name);
int32_t PropIns_SetPropertyValue(int32_t index, const char* value);
int32_t PropIns_SetPropertyDesc(int32_t index, const char* description);
int32_t PropIns_SetPropertyCB_Items(int32_t index, const char* items);
int32_t PropIns_SetPropertyItemTag(int32_t index, const char* tag);
int32_t PropIns_SetPropertyUserData(int32_t index, int32_t data);
// read_only 0 or 1; a read-only row cannot be edited and shows in the read-only colour.
int32_t PropIns_SetReadOnly(int32_t index, int32_t read_only);
int32_t PropIns_GetPropertyName(int32_t index, char* buffer, int32_t size);
int32_t PropIns_GetPropertyValue(int32_t index, char* buffer, int32_t size);
int32_t PropIns_GetPropertyDesc(int32_t index, char* buffer, int32_t size);
int32_t PropIns_GetComboItems(int32_t index, char* buffer, int32_t size);
int32_t PropIns_GetPropertyItemTag(int32_t index, char* buffer, int32_t size);
// User data goes through *data (any int32_t value is valid user data).
int32_t PropIns_GetPropertyUserData(int32_t index, int32_t* data);
int32_t PropIns_GetReadOnlyFlag(int32_t index);         // 0 or 1
int32_t PropIns_GetPropertyItemType(int32_t index);     // PROPINS_KIND_
int32_t PropIns_GetPropertyChangedFlag(int32_t index);  // 1 once the user changed the value

// Selection: the current row's index, or PROPINS_NO_ROW.
int32_t PropIns_GetCurSelected(void);
int32_t PropIns_SetCurSelected(int32_t index);
// Scrolls the row with number `row` (from 1) into view and makes it current.
int32_t PropIns_EnsureVisible(int32_t row);

// ---- Files ------------------------------------------------------------------------------

// Replaces the rows with the ones listed in `section` of the INI file at `path` (layout in
// docs/property-grid-ini.md) and returns their number. A file that is missing or unreadable
// (PROPINS_E_FILE) or whose section is missing or malformed (PROPINS_E_FORMAT) leaves no
// rows at all. Rows beyond the room are refused: the ones that fit are loaded and the
// result is PROPINS_E_SPACE.
int32_t PropIns_LoadFrom_Ini(const char* section, const char* path);
// Writes every row into `section` of the file (created when missing; other sections, keys
// and comments are kept; the file is replaced atomically) and returns the number of rows.
int32_t PropIns_SaveTo_Ini(const char* section, const char* path);

// ---- Callback and look ------------------------------------------------------------------

// Registers the callback (null: none) and returns PROPINS_OK.
int32_t PropIns_RegisterCallbackFunc(PropInsCallback callback);
// 1 stops delivering events (they are dropped), 0 delivers them again. Returns the old
// setting.
int32_t PropIns_StopCallback(int32_t stop);
// 1 shows each row's description as its tooltip, 0 does not (the initial setting).
int32_t PropIns_EnableTooltips(int32_t enable);
// Colours as 0xRRGGBB (greater values are refused): background of the names and of the
// values, text, selected row background and text, text of read-only rows.
int32_t PropIns_SetBK_Color(uint32_t rgb);
int32_t PropIns_SetRightBK_Color(uint32_t rgb);
int32_t PropIns_SetText_Color(uint32_t rgb);
int32_t PropIns_SetBK_HIGHLIGHT(uint32_t rgb);
int32_t PropIns_SetText_HIGHLIGHT(uint32_t rgb);
int32_t PropIns_SetText_ReadOnly(uint32_t rgb);
// The grid's font: family (null or empty: the application's) and size in points (6 to 72).
int32_t PropIns_SetFont(const char* family, int32_t points);

// ---- Toolbar ----------------------------------------------------------------------------

// Empties the toolbar and gives it room for `entries` buttons and separators (1 to
// PROPINS_MAX_TOOLBAR). Button ids start again at 3000.
int32_t PropIns_Toolbar_Initilize(int32_t entries);
// Adds a separator (`separator` non-zero; image and text are ignored) or a button with a
// standard image, state flags (PROPINS_BUTTON_ENABLED) and a label (null: none). Returns the
// button's id (3000, 3001, ...) or PROPINS_OK for a separator; PROPINS_E_SPACE when the room
// is used up. Images are the icon theme's standard icons (the style's own where the theme
// lacks one); 0 or an unknown number gives a button with its label only:
//    1 new document      5 delete           9 help             13 find
//    2 open              6 save            10 undo / restore   14 properties
//    3 send (up arrow)   7 refresh         11 information      15 start
//    4 receive (down)    8 stop            12 warning
int32_t PropIns_Toolbar_AddSTDButton(int32_t image, int32_t state, int32_t separator,
                                     const char* text);
// Shows the toolbar in the inspector window (now, or when it opens).
int32_t PropIns_Toolbar_Show(void);
// Hides and empties the toolbar. `reserved` must be 0 (other values: PROPINS_E_ARG).
int32_t PropIns_Toolbar_DeInitilize(int32_t reserved);

// ---- Window handles ---------------------------------------------------------------------
// For the inspector window, its parts and any other widget of the process.

int32_t PropInsWnd_Enable(PropInsWindow window, int32_t enable);
int32_t PropInsWnd_IsEnabled(PropInsWindow window);  // 0 or 1
// The window title of a window; the label of a button; the text of the description pane.
int32_t PropInsWnd_SetText(PropInsWindow window, const char* text);
int32_t PropInsWnd_GetText(PropInsWindow window, char* buffer, int32_t size);
// Moves a window's frame to x, y (screen coordinates; a part: within its window) and sizes
// it to width x height (both > 0).
int32_t PropInsWnd_Move(PropInsWindow window, int32_t x, int32_t y, int32_t width, int32_t height);
// Centres a window in the available area of its screen (a part: within its window).
int32_t PropInsWnd_Center(PropInsWindow window);
// PROPINS_WND_ mode.
int32_t PropInsWnd_Show(PropInsWindow window, int32_t mode);
int32_t PropInsWnd_IsVisible(PropInsWindow window);  // 0 or 1
// Raises a window above its siblings and asks the window manager to activate it.
int32_t PropInsWnd_Raise(PropInsWindow window);
// Keeps a window above other windows (1) or not (0). The handle stays the same.
int32_t PropInsWnd_SetTopMost(PropInsWindow window, int32_t on);
// Closes a window as its close button does (the inspector window sends event 2000).
int32_t PropInsWnd_Close(PropInsWindow window);
// Handles pending window-system events and posted events (including the callback's),
// waiting up to max_ms milliseconds for more; for hosts that run no Qt event loop.
int32_t PropInsWnd_ProcessEvents(int32_t max_ms);

// ---- Pointer types for binding by name -----------------------------------------------------

typedef PropInsWindow (*PropInsShowExFn)(PropInsWindow, const char*, int32_t, int32_t, int32_t,
                                         int32_t, int32_t, int32_t);
typedef PropInsWindow (*PropInsShowFn)(PropInsWindow, const char*);
typedef PropInsWindow (*PropInsShowMdiFn)(PropInsWindow, const char*, int32_t, int32_t, int32_t,
                                          int32_t);
typedef PropInsWindow (*PropInsGetWindowFn)(void);
typedef PropInsWindow (*PropInsGetChildFn)(int32_t);
typedef int32_t (*PropInsVoidFn)(void);
typedef int32_t (*PropInsIntFn)(int32_t);
typedef int32_t (*PropInsIntIntFn)(int32_t, int32_t);
typedef int32_t (*PropInsTextFn)(const char*);
typedef int32_t (*PropInsColorFn)(uint32_t);
typedef int32_t (*PropInsFontFn)(const char*, int32_t);
typedef int32_t (*PropInsAddFn)(const char*, const char*, int32_t, const char*, const char*);
typedef int32_t (*PropInsAdd4Fn)(const char*, const char*, const char*, const char*);
typedef int32_t (*PropInsAdd3Fn)(const char*, const char*, const char*);
typedef int32_t (*PropInsSetTextFn)(int32_t, const char*);
typedef int32_t (*PropInsGetTextFn)(int32_t, char*, int32_t);
typedef int32_t (*PropInsGetUserDataFn)(int32_t, int32_t*);
typedef int32_t (*PropInsIniFn)(const char*, const char*);
typedef int32_t (*PropInsRegisterFn)(PropInsCallback);
typedef int32_t (*PropInsAddButtonFn)(int32_t, int32_t, int32_t, const char*);
typedef int32_t (*PropInsWndIntFn)(PropInsWindow, int32_t);
typedef int32_t (*PropInsWndFn)(PropInsWindow);
typedef int32_t (*PropInsWndTextFn)(PropInsWindow, const char*);
typedef int32_t (*PropInsWndGetTextFn)(PropInsWindow, char*, int32_t);
typedef int32_t (*PropInsWndMoveFn)(PropInsWindow, int32_t, int32_t, int32_t, int32_t);

#ifdef __cplusplus
}
#endif
