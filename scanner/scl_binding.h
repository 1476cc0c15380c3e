#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "libs/scl/scl.h"
#include "platform/dynlib.h"

namespace vnt {

class CoreContext;
class UiPort;

// The bound function table of the scanner communication library. Every pointer is always
// callable: an entry point the loaded build lacks, and every entry point while no build is
// loaded, points to a stand-in that answers SCL_GENERAL_ERROR (-9).
struct CommLibrary {
  LibraryHandle module = nullptr;
  std::string file_name;  // file name of the loaded build, e.g. "libscl135.so"
  int debug_build = 0;    // 1 when a debug build is loaded

  // Binding order.
  SclInitFn sclInit;
  SclVoidFn sclRestore;
  SclVoidFn sclWakeUp;
  SclVoidFn sclDataAvailable;
  SclVoidFn sclReadData;
  SclVoidFn sclClearData;
  SclVoidFn sclPowerDown;
  SclClockFn sclGetTime;
  SclClockFn sclSetTime;
  SclVoidFn sclSetDefaults;
  SclGetPacketFn sclGetPacket;
  SclBytesFn sclGetDeviceId;
  SclVoidFn sclGetProtocol;
  SclVoidFn sclGetSystemStatus;
  SclTextFn sclGetSwVersion;
  SclVoidFn sclGetASCIIMode;
  SclVoidFn sclGetRTCMode;
  SclIntFn sclSetRetryCount;
  SclVoidFn sclGetRetryCount;
  SclTextFn sclGetDllVersion;
  SclTimeStamp2StrFn sclTimeStamp2Str;
  SclGetCodeTypeFn sclGetCodeType;
  SclBytesFn sclReadRawData;
  SclParamFn sclSetParam;
  SclParamFn sclGetParam;
  SclVoidFn sclInterrogate;
  SclVoidFn sclGetCTS;
  SclIntFn sclSetDTR;
  SclIntFn sclSetDebugMode;

  CommLibrary();  // every entry point on its stand-in
};

// One build of the library as the LIBVER setting and the settings dialog's list know it.
struct SclBuild {
  int libver;             // 0 to 3
  const char* file_name;  // in the program directory
  int debug_build;
  const char* list_text;  // text of the settings dialog's library list
};

// The build LIBVER selects: 0 libscl135.so, 1 libscl135d.so, 2 libscl120.so, any other
// value libscl120d.so.
const SclBuild& SclBuildForLibVer(int libver);
// The build a library-list text selects: upper-cased, "1.2" picks the 1.2 builds, else the
// 1.3.5 builds; "DEBUG" picks the debug build.
const SclBuild& SclBuildForListText(std::string_view list_text);

// Appended to the load-failure messages.
inline constexpr const char* kSupportAddress = "support@vantrel.example";

// Looks a name up in a loaded library. A missing name shows the "Fatal" box naming it and
// gives nullptr; callers go on with the next name.
void* ResolveEntryPoint(UiPort& ui, LibraryHandle module, const char* name);

// The program's communication library: the table behind one mutex, so that the user
// interface and the worker never enter the library at the same moment, and a reload never
// frees a build while a call into it runs.
class SclBinding {
 public:
  // Destroying a binding does not free its build: a thread may still be inside it while
  // the process ends. Unload() frees it. Message boxes go to the context's UI port, a failed
  // load to its fatal exit, and the build is chosen by its settings.
  explicit SclBinding(CoreContext& context) : context_(context) {}
  SclBinding(const SclBinding&) = delete;
  SclBinding& operator=(const SclBinding&) = delete;

  // Calls one entry point under the lock: binding.Call(&CommLibrary::sclGetCTS).
  template <typename Fn, typename... Args>
  int32_t Call(Fn CommLibrary::*entry, Args&&... args) {
    std::lock_guard lock(mutex_);
    int32_t result = (table_.*entry)(std::forward<Args>(args)...);
    if constexpr (std::is_same_v<Fn, SclInitFn>) {
      if (result == SCL_STATUS_OK) {
        port_open_ = true;
        open_port_ = {static_cast<int32_t>(args)...};
      }
    } else if constexpr (std::is_same_v<Fn, SclVoidFn>) {
      if (entry == &CommLibrary::sclRestore) port_open_ = false;
    }
    return result;
  }

  // Holds the library for a sequence of calls that must not be interleaved with the other
  // thread's. The lock is recursive: keep calling through Call() while holding it. Do not
  // wait for the user interface while holding it (a blocking status line from the worker,
  // for one): the user-interface thread may itself be waiting for this lock.
  std::unique_lock<std::recursive_mutex> LockSequence() {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

  // Start-up loading: LIBVER chooses the build, loaded from the settings store's directory
  // (the settings path must be resolved first); then every entry point is bound, the retry
  // count set to 5 and, for a debug build, debug mode switched on. A build that cannot be
  // loaded shows the system's reason ("GetLastError") and the load-failure message ("Error
  // Report"), then requests the context's fatal exit. Returns 1 on success, 0 on failure.
  int LoadAtStartup();

  // The settings dialog's OK: writes LIBVER from the list text and, when it names another
  // build than the stored one (or nothing is loaded), closes an open port, frees the loaded
  // build and loads the new one from the program directory; a port that was open is opened
  // again through the new build with the same arguments, so that a connected program stays
  // connected. A debug build then gets debug
  // mode switched on, reloaded or not. Failure as for start-up ("ReLoadLibrary ..."). Returns
  // 1 on success, 0 on failure.
  int Reload(std::string_view list_text);

  // Shutdown: closes a port still open, frees the build and puts every entry point back on
  // its stand-in.
  void Unload();

  bool IsLoaded() const;
  std::string FileName() const;
  int DebugBuild() const;
  // Whether the last sclInit through Call() succeeded with no sclRestore since.
  bool PortOpen() const;

  // The table itself; read it only while holding LockSequence().
  const CommLibrary& Table() const { return table_; }

 private:
  int Load(const std::string& path, const SclBuild& build, std::string_view failure_prefix);
  void Bind();
  void FreeModule();

  CoreContext& context_;
  mutable std::recursive_mutex mutex_;
  CommLibrary table_;
  bool port_open_ = false;
  std::array<int32_t, 2> open_port_{};  // port and baud rate of the last successful sclInit
};

}  // namespace vnt
