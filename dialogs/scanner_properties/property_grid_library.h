#pragma once

#include <string>

#include "core/ui_port.h"
#include "libs/inspector/inspector.h"
#include "platform/dynlib.h"

namespace vnt {

// Every entry point of the property-inspector library in binding order, then the window
// functions the editors use on the inspector's parts.
// clang-format off
#define VNT_INSPECTOR_TABLE(X) \
  X(PropIns_Show) X(PropIns_ShowEx) X(PropIns_Show_as_MDI) X(PropIns_Hide) \
  X(PropIns_AllocateSpace) X(PropIns_AddProperty) X(PropIns_Add_COMBO_Property) \
  X(PropIns_Add_EDIT_Property) X(PropIns_Add_FONT_Property) X(PropIns_Add_FILE_Property) \
  X(PropIns_Add_COLOR_Property) X(PropIns_RemoveItem) X(PropIns_AutoHeight) \
  X(PropIns_SetReadOnly) X(PropIns_SetPropertyName) X(PropIns_SetPropertyValue) \
  X(PropIns_SetPropertyDesc) X(PropIns_SetPropertyCB_Items) X(PropIns_GetCount) \
  X(PropIns_GetAllocSpace) X(PropIns_GetListHwnd) X(PropIns_SetBK_Color) \
  X(PropIns_SetRightBK_Color) X(PropIns_SetText_Color) X(PropIns_SetBK_HIGHLIGHT) \
  X(PropIns_SetText_HIGHLIGHT) X(PropIns_SetText_ReadOnly) X(PropIns_SetFont) \
  X(PropIns_RegisterCallbackFunc) X(PropIns_StopCallback) X(PropIns_GetCurSelected) \
  X(PropIns_SetCurSelected) X(PropIns_SetMainTitle) X(PropIns_GetMainHwnd) \
  X(PropIns_GetDescHwnd) X(PropIns_GetPropertyName) X(PropIns_GetPropertyValue) \
  X(PropIns_GetPropertyDesc) X(PropIns_GetComboItems) X(PropIns_GetReadOnlyFlag) \
  X(PropIns_GetPropertyItemType) X(PropIns_ResetAll) X(PropIns_EnableTooltips) \
  X(PropIns_LoadFrom_Ini) X(PropIns_SaveTo_Ini) X(PropIns_EnsureVisible) \
  X(PropIns_GetPropertyChangedFlag) X(PropIns_GetPropertyUserData) \
  X(PropIns_SetPropertyUserData) X(PropIns_GetPropertyItemTag) X(PropIns_SetPropertyItemTag) \
  X(PropIns_SetLeftPaneWidth) X(PropIns_GetChildItemHWND) X(PropIns_Toolbar_Show) \
  X(PropIns_Toolbar_AddSTDButton) X(PropIns_Toolbar_Initilize) X(PropIns_Toolbar_DeInitilize) \
  X(PropInsWnd_Enable) X(PropInsWnd_SetText) X(PropInsWnd_Move) X(PropInsWnd_Center) \
  X(PropInsWnd_Show) X(PropInsWnd_Raise) X(PropInsWnd_SetTopMost) X(PropInsWnd_Close)
// clang-format on

// The bound function table of the property-inspector library. A name the loaded library
// lacks stays null; callers check before calling.
struct InspectorLibrary {
  LibraryHandle module = nullptr;
#define VNT_INSPECTOR_SLOT(name) decltype(&::name) name = nullptr;
  VNT_INSPECTOR_TABLE(VNT_INSPECTOR_SLOT)
#undef VNT_INSPECTOR_SLOT

  // Whether every entry point the scanner properties editor calls is bound.
  bool EditorReady() const;
};

// Binds every name of a loaded library, in order; each missing name shows the "Fatal" box
// naming it and binding goes on. A null module gives an empty table without boxes.
InspectorLibrary BindInspector(UiPort& ui, LibraryHandle module);

}  // namespace vnt
