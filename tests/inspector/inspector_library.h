/*
 * Loads the inspector and splash shared libraries at run time and binds their exported functions
 * by name, as the program does, so tests can call them through member pointers. LoadedLibrary owns
 * one dlopen handle and gathers every load or lookup failure as text in error. InspectorLibrary
 * and SplashLibrary call Open, then Bind once per entry point, and report success only when error
 * stayed empty. The inspector's single name list is expanded three times: to declare one pointer
 * per function, to bind each one, and to list the names, so the three cannot drift apart. Its text
 * helpers read strings back through the library's length-query getters.
 */
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "libs/inspector/inspector.h"
#include "libs/splash/splash.h"

namespace vnt::test {

// Every exported name of the inspector library, in the program's binding order, then the
// window-handle functions.
// clang-format off
#define VNT_INSPECTOR_ENTRIES(X) \
  X(PropIns_Show) \
  X(PropIns_ShowEx) \
  X(PropIns_Show_as_MDI) \
  X(PropIns_Hide) \
  X(PropIns_AllocateSpace) \
  X(PropIns_AddProperty) \
  X(PropIns_Add_COMBO_Property) \
  X(PropIns_Add_EDIT_Property) \
  X(PropIns_Add_FONT_Property) \
  X(PropIns_Add_FILE_Property) \
  X(PropIns_Add_COLOR_Property) \
  X(PropIns_RemoveItem) \
  X(PropIns_AutoHeight) \
  X(PropIns_SetReadOnly) \
  X(PropIns_SetPropertyName) \
  X(PropIns_SetPropertyValue) \
  X(PropIns_SetPropertyDesc) \
  X(PropIns_SetPropertyCB_Items) \
  X(PropIns_GetCount) \
  X(PropIns_GetAllocSpace) \
  X(PropIns_GetListHwnd) \
  X(PropIns_SetBK_Color) \
  X(PropIns_SetRightBK_Color) \
  X(PropIns_SetText_Color) \
  X(PropIns_SetBK_HIGHLIGHT) \
  X(PropIns_SetText_HIGHLIGHT) \
  X(PropIns_SetText_ReadOnly) \
  X(PropIns_SetFont) \
  X(PropIns_RegisterCallbackFunc) \
  X(PropIns_StopCallback) \
  X(PropIns_GetCurSelected) \
  X(PropIns_SetCurSelected) \
  X(PropIns_SetMainTitle) \
  X(PropIns_GetMainHwnd) \
  X(PropIns_GetDescHwnd) \
  X(PropIns_GetPropertyName) \
  X(PropIns_GetPropertyValue) \
  X(PropIns_GetPropertyDesc) \
  X(PropIns_GetComboItems) \
  X(PropIns_GetReadOnlyFlag) \
  X(PropIns_GetPropertyItemType) \
  X(PropIns_ResetAll) \
  X(PropIns_EnableTooltips) \
  X(PropIns_LoadFrom_Ini) \
  X(PropIns_SaveTo_Ini) \
  X(PropIns_EnsureVisible) \
  X(PropIns_GetPropertyChangedFlag) \
  X(PropIns_GetPropertyUserData) \
  X(PropIns_SetPropertyUserData) \
  X(PropIns_GetPropertyItemTag) \
  X(PropIns_SetPropertyItemTag) \
  X(PropIns_SetLeftPaneWidth) \
  X(PropIns_GetChildItemHWND) \
  X(PropIns_Toolbar_Show) \
  X(PropIns_Toolbar_AddSTDButton) \
  X(PropIns_Toolbar_Initilize) \
  X(PropIns_Toolbar_DeInitilize) \
  X(PropInsWnd_Enable) \
  X(PropInsWnd_IsEnabled) \
  X(PropInsWnd_SetText) \
  X(PropInsWnd_GetText) \
  X(PropInsWnd_Move) \
  X(PropInsWnd_Center) \
  X(PropInsWnd_Show) \
  X(PropInsWnd_IsVisible) \
  X(PropInsWnd_Raise) \
  X(PropInsWnd_SetTopMost) \
  X(PropInsWnd_Close) \
  X(PropInsWnd_ProcessEvents)
// clang-format on

inline std::string ProgramFile(const std::string& name) {
  // Joins VANTREL_PROGRAM_DIR with the file name; a path with a slash makes dlopen open that file
  // rather than search the loader's path.
  return std::string(VANTREL_PROGRAM_DIR) + "/" + name;
}

// A run-time library loaded with dlopen; unloading drops the library's state.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& file) : path_(ProgramFile(file)) {}
  ~LoadedLibrary() { Unload(); }
  // Copying is deleted because two copies would each dlclose the same handle in their destructors.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Open() {
    // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here rather
    // than at the first call; RTLD_LOCAL keeps the library's symbols from resolving references in
    // libraries loaded later.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* e = dlerror();
      error += e ? e : "dlopen failed";
    }
    return handle_ != nullptr;
  }
  template <typename Fn>
  void Bind(Fn& fn, const char* name) {
    // Without a handle the pointer is cleared and the name is still reported, so a failed Open
    // leaves no stale pointers.
    fn = handle_ ? reinterpret_cast<Fn>(dlsym(handle_, name)) : nullptr;
    if (!fn) error += std::string(name) + " missing; ";
  }
  void Unload() {
    // dlclose only drops this object's reference; the library leaves memory only when no other
    // handle still holds it.
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  // True while the library is mapped into the process (by anyone).
  bool Mapped() const {
    // RTLD_NOLOAD returns a handle only when the file is already loaded and never loads it; that
    // handle adds a reference, so it is closed at once to leave the count unchanged.
    void* probe = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (probe) dlclose(probe);
    return probe != nullptr;
  }
  const std::string& path() const { return path_; }

  // Appended to by Open and Bind and never cleared, so Load's emptiness test sees every earlier
  // failure on this object.
  std::string error;

 private:
  std::string path_;
  void* handle_ = nullptr;
};

// The inspector library with every entry point bound by name, as the program binds it.
struct InspectorLibrary : LoadedLibrary {
// Each member has the exact type of the declared function and the same name, so inside this struct
// that name means the bound pointer, not the global function.
#define VNT_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
  VNT_INSPECTOR_ENTRIES(VNT_DECLARE_ENTRY)
#undef VNT_DECLARE_ENTRY

  InspectorLibrary() : LoadedLibrary("libinspector.so") {}

  // True when the library loaded and every name bound.
  bool Load() {
    if (!Open()) return false;
#define VNT_BIND_ENTRY(name) Bind(name, #name);
    VNT_INSPECTOR_ENTRIES(VNT_BIND_ENTRY)
#undef VNT_BIND_ENTRY
    return error.empty();
  }

  // Expands the same list into string literals, giving the names in binding order, one per pointer
  // member.
  static std::vector<std::string> Names() {
    return {
#define VNT_NAME_ENTRY(name) #name,
        VNT_INSPECTOR_ENTRIES(VNT_NAME_ENTRY)
#undef VNT_NAME_ENTRY
    };
  }

  // A row's text through a getter, sized by asking for the length first.
  std::string Text(int32_t (*get)(int32_t, char*, int32_t), int32_t index) const {
    // Asks for the byte length with a null buffer and size 0, then reads into length + 1 bytes and
    // drops the terminator; for the 7-byte name "Größe" the string is 8 bytes, then resized to 7.
    int32_t length = get(index, nullptr, 0);
    // A negative length is a library error code; it comes back as "<error N>" text so a failing
    // comparison shows it.
    if (length < 0) return "<error " + std::to_string(length) + ">";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    get(index, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
  }
  std::string Name(int32_t index) const {
    return Text(PropIns_GetPropertyName, index);
  }
  std::string Value(int32_t index) const {
    return Text(PropIns_GetPropertyValue, index);
  }
  std::string Desc(int32_t index) const {
    return Text(PropIns_GetPropertyDesc, index);
  }
  std::string Items(int32_t index) const {
    return Text(PropIns_GetComboItems, index);
  }
  std::string Tag(int32_t index) const {
    return Text(PropIns_GetPropertyItemTag, index);
  }
  int32_t UserData(int32_t index) const {
    // If the getter does not write through the pointer, -12345 comes back, which tells that case
    // apart from a stored 0.
    int32_t data = -12345;
    PropIns_GetPropertyUserData(index, &data);
    return data;
  }
  std::string WindowText(PropInsWindow window) const {
    // Zero-filled so the result is always terminated; at most 255 bytes of text fit, and any
    // negative return gives "<error>".
    char buffer[256] = {};
    return PropInsWnd_GetText(window, buffer, sizeof buffer) >= 0 ? buffer : "<error>";
  }
};

struct SplashLibrary : LoadedLibrary {
  decltype(&::Splash_ShowModal) Splash_ShowModal = nullptr;

  SplashLibrary() : LoadedLibrary("libsplash.so") {}
  bool Load() {
    if (!Open()) return false;
    Bind(Splash_ShowModal, "Splash_ShowModal");
    return error.empty();
  }
};

#undef VNT_INSPECTOR_ENTRIES

}  // namespace vnt::test
