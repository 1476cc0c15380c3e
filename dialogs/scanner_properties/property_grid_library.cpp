/*
 * Binds the property-inspector library's entry points by name into an InspectorLibrary table,
 * expanding the VNT_INSPECTOR_TABLE list once, and reports whether the subset the scanner
 * properties editor needs is bound. The binder fills the table; EditorReady is then checked before
 * the editor calls into it.
 */
#include "dialogs/scanner_properties/property_grid_library.h"

#include "scanner/scl_binding.h"

namespace vnt {

// Checks only the entry points the editor calls, so a library missing others, such as PropIns_Show
// or the colour setters, still counts as ready.
bool InspectorLibrary::EditorReady() const {
  return PropIns_ShowEx && PropIns_AllocateSpace && PropIns_AddProperty && PropIns_ResetAll &&
         PropIns_RegisterCallbackFunc && PropIns_SetMainTitle && PropIns_GetMainHwnd &&
         PropIns_GetCount && PropIns_GetPropertyName && PropIns_GetPropertyValue &&
         PropIns_SetPropertyValue && PropIns_GetPropertyChangedFlag &&
         PropIns_GetPropertyUserData && PropIns_SetPropertyUserData && PropIns_GetPropertyItemTag &&
         PropIns_SetPropertyItemTag && PropIns_EnsureVisible && PropIns_SetLeftPaneWidth &&
         PropIns_GetChildItemHWND && PropIns_Toolbar_Initilize && PropIns_Toolbar_AddSTDButton &&
         PropIns_Toolbar_Show && PropInsWnd_Enable && PropInsWnd_SetText && PropInsWnd_Move &&
         PropInsWnd_Center && PropInsWnd_Show && PropInsWnd_Raise && PropInsWnd_SetTopMost &&
         PropInsWnd_Close;
}

InspectorLibrary BindInspector(UiPort& ui, LibraryHandle module) {
  InspectorLibrary table;
  table.module = module;
  if (!module) return table;
// Each slot gets the resolved address cast to that slot's own function-pointer type, looked up by
// the stringized name.
#define VNT_INSPECTOR_BIND(name) \
  table.name = reinterpret_cast<decltype(table.name)>(ResolveEntryPoint(ui, module, #name));
  VNT_INSPECTOR_TABLE(VNT_INSPECTOR_BIND)
#undef VNT_INSPECTOR_BIND
  return table;
}

}  // namespace vnt
