#pragma once

#include <string>

#include "libs/inspector/inspector.h"
#include "platform/dynlib.h"

namespace vnt {

// The entry points of the property-inspector library that the event editor calls, bound by
// name from the library the program loaded at start-up.
struct EventInspector {
  PropInsRegisterFn register_callback = nullptr;  // PropIns_RegisterCallbackFunc
  PropInsIntFn allocate_space = nullptr;          // PropIns_AllocateSpace
  PropInsShowExFn show_ex = nullptr;              // PropIns_ShowEx
  PropInsTextFn set_main_title = nullptr;         // PropIns_SetMainTitle
  PropInsGetWindowFn get_main_hwnd = nullptr;     // PropIns_GetMainHwnd
  PropInsIntIntFn set_left_pane_width = nullptr;  // PropIns_SetLeftPaneWidth
  PropInsVoidFn reset_all = nullptr;              // PropIns_ResetAll
  PropInsIntFn toolbar_deinitialize = nullptr;    // PropIns_Toolbar_DeInitilize
  PropInsAddFn add_property = nullptr;            // PropIns_AddProperty
  PropInsGetTextFn get_property_value = nullptr;  // PropIns_GetPropertyValue
  PropInsGetTextFn get_property_name = nullptr;   // PropIns_GetPropertyName
  PropInsWndMoveFn wnd_move = nullptr;            // PropInsWnd_Move
  PropInsWndIntFn wnd_set_top_most = nullptr;     // PropInsWnd_SetTopMost
  PropInsWndFn wnd_center = nullptr;              // PropInsWnd_Center
  PropInsWndIntFn wnd_show = nullptr;             // PropInsWnd_Show
  PropInsWndFn wnd_raise = nullptr;               // PropInsWnd_Raise

  // Binds every pointer from `library`. False, with the missing names in `missing`
  // (separated by blanks), when any is absent; the ones found stay bound.
  bool Bind(LibraryHandle library, std::string* missing = nullptr);

  // Row texts as std::string; empty for a row that does not exist.
  std::string PropertyValue(int index) const;
  std::string PropertyName(int index) const;
};

}  // namespace vnt
