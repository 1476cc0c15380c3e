/*
 * Binds the property-inspector library's entry points by name into EventInspector's function
 * pointers, and reads row texts through the library's two-call getter. Bind looks up each name
 * with BindOne. BindOne leaves a pointer null and notes its name when the library is null or lacks
 * the symbol. The row accessors go through RowText, which first asks for a length and then copies
 * into a buffer one larger.
 */
#include "dialogs/events/event_grid_calls.h"

#include <vector>

namespace vnt {
namespace {

template <typename Fn>
void BindOne(LibraryHandle library, const char* name, Fn& fn, std::string* missing) {
  // A null library makes every pointer null, so every name is listed as missing.
  fn = library ? reinterpret_cast<Fn>(LibrarySymbol(library, name)) : nullptr;
  if (!fn && missing) {
    if (!missing->empty()) missing->push_back(' ');
    missing->append(name);
  }
}

// A row text through the library's getter: asked for its length first, then copied whole.
std::string RowText(PropInsGetTextFn get, int index) {
  if (!get) return {};
  // The first call passes no buffer and only asks for the length; zero or a negative answer gives
  // the empty string.
  const int32_t length = get(index, nullptr, 0);
  if (length <= 0) return {};
  // One more than the length leaves room for a terminating zero: a length of 5 gives a 6-byte
  // buffer. Building the string from data() stops at the first zero.
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  const int32_t copied = get(index, buffer.data(), static_cast<int32_t>(buffer.size()));
  if (copied < 0) return {};
  return std::string(buffer.data());
}

}  // namespace

bool EventInspector::Bind(LibraryHandle library, std::string* missing) {
  // Names are gathered locally, so `missing` is overwritten once with the full list, not appended
  // to; it is empty when every name was found.
  std::string absent;
  BindOne(library, "PropIns_RegisterCallbackFunc", register_callback, &absent);
  BindOne(library, "PropIns_AllocateSpace", allocate_space, &absent);
  BindOne(library, "PropIns_ShowEx", show_ex, &absent);
  BindOne(library, "PropIns_SetMainTitle", set_main_title, &absent);
  BindOne(library, "PropIns_GetMainHwnd", get_main_hwnd, &absent);
  BindOne(library, "PropIns_SetLeftPaneWidth", set_left_pane_width, &absent);
  BindOne(library, "PropIns_ResetAll", reset_all, &absent);
  BindOne(library, "PropIns_Toolbar_DeInitilize", toolbar_deinitialize, &absent);
  BindOne(library, "PropIns_AddProperty", add_property, &absent);
  BindOne(library, "PropIns_GetPropertyValue", get_property_value, &absent);
  BindOne(library, "PropIns_GetPropertyName", get_property_name, &absent);
  BindOne(library, "PropInsWnd_Move", wnd_move, &absent);
  BindOne(library, "PropInsWnd_SetTopMost", wnd_set_top_most, &absent);
  BindOne(library, "PropInsWnd_Center", wnd_center, &absent);
  BindOne(library, "PropInsWnd_Show", wnd_show, &absent);
  BindOne(library, "PropInsWnd_Raise", wnd_raise, &absent);
  if (missing) *missing = absent;
  return absent.empty();
}

std::string EventInspector::PropertyValue(int index) const {
  return RowText(get_property_value, index);
}

std::string EventInspector::PropertyName(int index) const {
  return RowText(get_property_name, index);
}

}  // namespace vnt
