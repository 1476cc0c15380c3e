/*
 * Loads one build of the scl library with dlopen and binds its entry points by name. The
 * VNT_SCL_ENTRIES list is expanded twice: once to declare one pointer member per entry point, each
 * typed from its declaration in scl.h, and once inside Load to fill those members with dlsym. A
 * load failure or any unbound name is reported in error. The destructor runs sclRestore before
 * dlclose, and copying is disabled because the object owns the handle.
 */
#pragma once

#include <dlfcn.h>

#include <string>

#include "libs/scl/scl.h"

namespace vnt::test {

// One build of the scl library loaded with dlopen, its entry points bound by name as the
// program binds them. Unloading drops the library's state, so every test starts afresh.
struct SclLibrary {
  // Null until dlopen succeeds; Unload treats null as nothing loaded, and tests check it before
  // calling through the pointers.
  void* handle = nullptr;
  // Holds dlerror's text, or the names that failed to bind, appended one after another.
  std::string error;
// decltype(&::name) gives each member the exact pointer type of the declaration in scl.h, so a
// changed signature shows at compile time.
#define VNT_SCL_ENTRY(name) decltype(&::name) name = nullptr;
#define VNT_SCL_ENTRIES                                                                           \
  VNT_SCL_ENTRY(sclInit)                                                                          \
  VNT_SCL_ENTRY(sclRestore)                                                                       \
  VNT_SCL_ENTRY(sclWakeUp)                                                                        \
  VNT_SCL_ENTRY(sclDataAvailable) VNT_SCL_ENTRY(sclReadData) VNT_SCL_ENTRY(sclClearData)          \
      VNT_SCL_ENTRY(sclPowerDown) VNT_SCL_ENTRY(sclGetTime) VNT_SCL_ENTRY(sclSetTime)             \
          VNT_SCL_ENTRY(sclSetDefaults) VNT_SCL_ENTRY(sclGetPacket) VNT_SCL_ENTRY(sclGetDeviceId) \
              VNT_SCL_ENTRY(sclGetProtocol) VNT_SCL_ENTRY(sclGetSystemStatus)                     \
                  VNT_SCL_ENTRY(sclGetSwVersion) VNT_SCL_ENTRY(sclGetASCIIMode)                   \
                      VNT_SCL_ENTRY(sclGetRTCMode) VNT_SCL_ENTRY(sclSetRetryCount)                \
                          VNT_SCL_ENTRY(sclGetRetryCount) VNT_SCL_ENTRY(sclGetDllVersion)         \
                              VNT_SCL_ENTRY(sclTimeStamp2Str) VNT_SCL_ENTRY(sclGetCodeType)       \
                                  VNT_SCL_ENTRY(sclReadRawData) VNT_SCL_ENTRY(sclSetParam)        \
                                      VNT_SCL_ENTRY(sclGetParam) VNT_SCL_ENTRY(sclInterrogate)    \
                                          VNT_SCL_ENTRY(sclGetCTS) VNT_SCL_ENTRY(sclSetDTR)       \
                                              VNT_SCL_ENTRY(sclSetDebugMode)
  VNT_SCL_ENTRIES
#undef VNT_SCL_ENTRY

  SclLibrary() = default;
  // Load's result is dropped, and a partly bound library keeps handle non-null, so callers need
  // both handle and error to know the outcome.
  explicit SclLibrary(const std::string& path) {
    Load(path);
  }
  ~SclLibrary() {
    Unload();
  }
  // Two copies would both dlclose the same handle.
  SclLibrary(const SclLibrary&) = delete;
  SclLibrary& operator=(const SclLibrary&) = delete;

  // True when the library loaded and all 29 names bound.
  bool Load(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so a broken build fails here; RTLD_LOCAL keeps this
    // build's symbols out of the global scope, so two builds loaded side by side bind separately.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // dlerror may return null, hence the fallback text.
      const char* e = dlerror();
      error = e ? e : "dlopen failed";
      return false;
    }
    bool all = true;
// Binds each member by its stringized name; an unbound name leaves the pointer null and is listed
// in error.
#define VNT_SCL_ENTRY(name)                                      \
  name = reinterpret_cast<decltype(name)>(dlsym(handle, #name)); \
  if (!name) {                                                   \
    all = false;                                                 \
    error += #name " missing; ";                                 \
  }
    VNT_SCL_ENTRIES
#undef VNT_SCL_ENTRY
    return all;
  }

  void Unload() {
    if (!handle) return;
    // Closes the port while the library's code is still mapped; the check skips a library whose
    // sclRestore never bound.
    if (sclRestore) sclRestore();
    dlclose(handle);
    // Reset so a second Unload, such as the destructor's after an explicit call, does nothing.
    handle = nullptr;
  }

  // Path("libscl135.so") gives VANTREL_PROGRAM_DIR followed by "/libscl135.so".
  static std::string Path(const std::string& file) {
    return std::string(VANTREL_PROGRAM_DIR) + "/" + file;
  }
};
#undef VNT_SCL_ENTRIES

}  // namespace vnt::test
