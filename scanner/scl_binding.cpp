#include "scanner/scl_binding.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "core/settings_keys.h"
#include "core/core_context.h"
#include "core/settings_store.h"
#include "core/ui_port.h"
#include "resources/message_catalogue.h"

namespace vnt {
namespace {

// Stand-in for an entry point that is not bound: answers SCL_GENERAL_ERROR.
template <typename Fn>
struct Unbound;
template <typename... Args>
struct Unbound<int32_t (*)(Args...)> {
  static int32_t Call(Args...) { return SCL_GENERAL_ERROR; }
};

// Visits every entry point of the table in binding order with its exported name. Each
// pointer's type is checked against the library's own prototype, so the two cannot drift.
template <typename Visit>
void ForEachEntryPoint(CommLibrary& t, Visit&& visit) {
#define VNT_SCL_ENTRY(name)                                           \
  static_assert(std::is_same_v<decltype(&::name), decltype(t.name)>); \
  visit(#name, t.name)
  VNT_SCL_ENTRY(sclInit);
  VNT_SCL_ENTRY(sclRestore);
  VNT_SCL_ENTRY(sclWakeUp);
  VNT_SCL_ENTRY(sclDataAvailable);
  VNT_SCL_ENTRY(sclReadData);
  VNT_SCL_ENTRY(sclClearData);
  VNT_SCL_ENTRY(sclPowerDown);
  VNT_SCL_ENTRY(sclGetTime);
  VNT_SCL_ENTRY(sclSetTime);
  VNT_SCL_ENTRY(sclSetDefaults);
  VNT_SCL_ENTRY(sclGetPacket);
  VNT_SCL_ENTRY(sclGetDeviceId);
  VNT_SCL_ENTRY(sclGetProtocol);
  VNT_SCL_ENTRY(sclGetSystemStatus);
  VNT_SCL_ENTRY(sclGetSwVersion);
  VNT_SCL_ENTRY(sclGetASCIIMode);
  VNT_SCL_ENTRY(sclGetRTCMode);
  VNT_SCL_ENTRY(sclSetRetryCount);
  VNT_SCL_ENTRY(sclGetRetryCount);
  VNT_SCL_ENTRY(sclGetDllVersion);
  VNT_SCL_ENTRY(sclTimeStamp2Str);
  VNT_SCL_ENTRY(sclGetCodeType);
  VNT_SCL_ENTRY(sclReadRawData);
  VNT_SCL_ENTRY(sclSetParam);
  VNT_SCL_ENTRY(sclGetParam);
  VNT_SCL_ENTRY(sclInterrogate);
  VNT_SCL_ENTRY(sclGetCTS);
  VNT_SCL_ENTRY(sclSetDTR);
  VNT_SCL_ENTRY(sclSetDebugMode);
#undef VNT_SCL_ENTRY
}

void PointAllAtStandIns(CommLibrary& table) {
  ForEachEntryPoint(table, [](const char*, auto& slot) {
    slot = &Unbound<std::remove_reference_t<decltype(slot)>>::Call;
  });
}

constexpr SclBuild kBuilds[] = {
    {0, "libscl135.so", 0, "Version 1.3.5"},
    {1, "libscl135d.so", 1, "Version 1.3.5 DEBUG"},
    {2, "libscl120.so", 0, "Version 1.2"},
    {3, "libscl120d.so", 1, "Version 1.2 DEBUG"},
};

constexpr int kRetryCount = 5;
constexpr const char* kLoadFailureFallback =
    "Error #1401 Loading Comm Library Failed. Please Contact Tech.Support at email: ";

// The two boxes of a failed load: the loader's reason, then the program's message.
void ReportLoadFailure(UiPort& ui, std::string_view prefix, const std::string& path,
                       const std::string& reason) {
  ui.MessageBox(reason, "GetLastError", kMbSystemModal | kMbIconError | kMbSetForeground);
  std::string text =
      std::string(prefix) + path + "\r\n" + Msg(4451, kLoadFailureFallback) + kSupportAddress;
  ui.MessageBox(text, Msg(4452, "Error Report"), kMbSystemModal | kMbIconError);
}

}  // namespace

CommLibrary::CommLibrary() {
  PointAllAtStandIns(*this);
}

const SclBuild& SclBuildForLibVer(int libver) {
  if (libver >= 0 && libver <= 2) return kBuilds[libver];
  return kBuilds[3];
}

const SclBuild& SclBuildForListText(std::string_view list_text) {
  std::string upper(list_text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool debug = upper.find("DEBUG") != std::string::npos;
  if (upper.find("1.2") != std::string::npos) return kBuilds[debug ? 3 : 2];
  return kBuilds[debug ? 1 : 0];
}

void* ResolveEntryPoint(UiPort& ui, LibraryHandle module, const char* name) {
  void* symbol = LibrarySymbol(module, name);
  if (!symbol) {
    ui.MessageBox(std::string("SysErr:\r\nGetProcAddress:") + name + " failed!", "Fatal",
                    kMbSystemModal);
  }
  return symbol;
}

void SclBinding::Bind() {
  LibraryHandle module = table_.module;
  UiPort& ui = context_.Ui();
  ForEachEntryPoint(table_, [module, &ui](const char* name, auto& slot) {
    using Fn = std::remove_reference_t<decltype(slot)>;
    void* symbol = ResolveEntryPoint(ui, module, name);
    slot = symbol ? reinterpret_cast<Fn>(symbol) : &Unbound<Fn>::Call;
  });
  table_.sclSetRetryCount(kRetryCount);
}

void SclBinding::FreeModule() {
  LibraryHandle module = table_.module;
  table_.module = nullptr;
  table_.file_name.clear();
  table_.debug_build = 0;
  PointAllAtStandIns(table_);
  FreeSharedLibrary(module);
}

int SclBinding::Load(const std::string& path, const SclBuild& build,
                     std::string_view failure_prefix) {
  std::string reason;
  {
    std::lock_guard lock(mutex_);
    // The old build goes away with its port: close it while its code is still mapped.
    const bool reopen = port_open_;
    if (port_open_) {
      table_.sclRestore();
      port_open_ = false;
    }
    FreeModule();
    LibraryHandle module = LoadSharedLibrary(path);
    if (module) {
      table_.module = module;
      table_.file_name = build.file_name;
      table_.debug_build = build.debug_build;
      Bind();
      // The worker still counts itself connected: give it the port back through the new
      // build. Should that fail, its next call reports the error as any lost link does.
      if (reopen) port_open_ = table_.sclInit(open_port_[0], open_port_[1]) == SCL_STATUS_OK;
      return 1;
    }
    reason = LastLibraryError();
  }
  ReportLoadFailure(context_.Ui(), failure_prefix, path, reason);
  // The boxes have said it all; the front end ends the program in order.
  context_.fatal_exit.Request(FatalError{1, ""});
  return 0;
}

int SclBinding::LoadAtStartup() {
  const SclBuild& build = SclBuildForLibVer(context_.settings.Read(keys::kLibVer));
  // Never a bare name: that would search the system's library path for our file name.
  std::string directory = context_.settings.LibraryDirectory();
  if (directory.empty()) directory = ProgramDirectory();
  if (!Load(directory + build.file_name, build, "LoadLibrary ")) return 0;
  if (build.debug_build) Call(&CommLibrary::sclSetDebugMode, 1);
  return 1;
}

int SclBinding::Reload(std::string_view list_text) {
  const SclBuild& build = SclBuildForListText(list_text);
  int old_libver = context_.settings.Read(keys::kLibVer);
  context_.settings.WriteString(keys::kLibVer.name, std::to_string(build.libver));
  if (build.libver != old_libver || !IsLoaded()) {
    if (!Load(ProgramDirectory() + build.file_name, build, "ReLoadLibrary ")) return 0;
  }
  if (build.debug_build) Call(&CommLibrary::sclSetDebugMode, 1);
  return 1;
}

void SclBinding::Unload() {
  std::lock_guard lock(mutex_);
  if (port_open_) {
    table_.sclRestore();
    port_open_ = false;
  }
  FreeModule();
}

bool SclBinding::IsLoaded() const {
  std::lock_guard lock(mutex_);
  return table_.module != nullptr;
}

std::string SclBinding::FileName() const {
  std::lock_guard lock(mutex_);
  return table_.file_name;
}

int SclBinding::DebugBuild() const {
  std::lock_guard lock(mutex_);
  return table_.debug_build;
}

bool SclBinding::PortOpen() const {
  std::lock_guard lock(mutex_);
  return port_open_;
}

}  // namespace vnt
