// inspector-demo: the property grid as the scanner editor shows it, driven through the
// library's C interface by a host without Qt of its own (the library creates the
// application). Used by scripts/screenshots/inspector; handy for trying the grid by hand.
//
//   inspector-demo [--seconds N] [--ini FILE]
//
// Prints every callback event. Ends after N seconds (default 60) or when the window closes.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "libs/inspector/inspector.h"

namespace {

// Each pointer's type comes from the library header's declaration, so calls through these pointers
// are checked against the header's signatures.
struct Inspector {
  decltype(&PropIns_ShowEx) ShowEx;
  decltype(&PropIns_AllocateSpace) AllocateSpace;
  decltype(&PropIns_RegisterCallbackFunc) RegisterCallbackFunc;
  decltype(&PropIns_Toolbar_Initilize) Toolbar_Initilize;
  decltype(&PropIns_Toolbar_AddSTDButton) Toolbar_AddSTDButton;
  decltype(&PropIns_Toolbar_Show) Toolbar_Show;
  decltype(&PropIns_LoadFrom_Ini) LoadFrom_Ini;
  decltype(&PropIns_SetLeftPaneWidth) SetLeftPaneWidth;
  decltype(&PropIns_GetCount) GetCount;
  decltype(&PropIns_GetPropertyUserData) GetPropertyUserData;
  decltype(&PropIns_GetPropertyItemTag) GetPropertyItemTag;
  decltype(&PropIns_SetPropertyValue) SetPropertyValue;
  decltype(&PropIns_SetCurSelected) SetCurSelected;
  decltype(&PropIns_SetMainTitle) SetMainTitle;
  decltype(&PropIns_GetMainHwnd) GetMainHwnd;
  decltype(&PropInsWnd_ProcessEvents) ProcessEvents;
};

template <typename Fn>
bool Bind(void* library, Fn& fn, const char* name) {
  // A symbol that is absent is reported by name. In the && chain in main, binding stops at the
  // first missing symbol.
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  if (!fn) std::fprintf(stderr, "inspector-demo: %s missing\n", name);
  return fn != nullptr;
}

std::string ProgramDirectory() {
  char path[4096];
  // readlink does not add a terminating NUL, so one byte is kept free for it. A failure or empty
  // result falls back to the current directory.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  path[n] = '\0';
  std::string dir(path);
  // Keeps the trailing slash: "/opt/x/bin/inspector-demo" gives "/opt/x/bin/". A path with no
  // slash gives "".
  return dir.substr(0, dir.rfind('/') + 1);
}

// The shown text of a parameter byte, decoded with the row's tag as the scanner editor
// does: a plain number, or the label of the matching "value=label" entry.
std::string Decode(const std::string& raw_tag, int value) {
  std::string tag = raw_tag;
  while (!tag.empty() && tag.back() == ' ') tag.pop_back();
  while (!tag.empty() && tag.front() == ' ') tag.erase(0, 1);
  // A tag that is empty, or spaces only, reads as the enable/disable pair.
  if (tag.empty()) tag = "1=Enable|0=Disable";
  // Tags starting with "NR:", and the tag "--", show the number itself.
  if (tag.rfind("NR:", 0) == 0 || tag == "--") return std::to_string(value);
  size_t start = 0;
  while (start < tag.size()) {
    size_t end = tag.find('|', start);
    std::string field =
        tag.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t eq = field.find('=');
    // Fields are split on '|' and a field without '=' is skipped. With "0=Off|1=On|2=Auto", value
    // 2 gives "Auto" and value 5 falls through to "5". A key atoi cannot read counts as 0.
    if (eq != std::string::npos && std::atoi(field.substr(0, eq).c_str()) == value)
      return field.substr(eq + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::to_string(value);
}

int32_t PrintEvent(int32_t event, int32_t detail, int32_t control, const char* text) {
  std::printf("event %d detail %d control %d text \"%s\"\n", event, detail, control, text);
  std::fflush(stdout);
  // Every event is printed and flushed at once, so a reading script sees it immediately. The
  // return value is always 0.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  std::string ini = ProgramDirectory() + "propeng-demo.ini";
  for (int i = 1; i < argc; ++i) {
    // Options that take a value need one after them; any other argument, or a missing value, ends
    // with usage and status 2. A --seconds value atoi cannot read gives 0, so the event loop below
    // ends at once.
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--ini") && i + 1 < argc) {
      ini = argv[++i];
    } else {
      std::fprintf(stderr, "usage: inspector-demo [--seconds N] [--ini FILE]\n");
      return 2;
    }
  }

  const std::string path = ProgramDirectory() + "libinspector.so";
  // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here with
  // dlerror's text and not later during a call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "inspector-demo: %s\n", dlerror());
    return 1;
  }
  Inspector p{};
  bool bound = Bind(library, p.ShowEx, "PropIns_ShowEx") &&
               Bind(library, p.AllocateSpace, "PropIns_AllocateSpace") &&
               Bind(library, p.RegisterCallbackFunc, "PropIns_RegisterCallbackFunc") &&
               Bind(library, p.Toolbar_Initilize, "PropIns_Toolbar_Initilize") &&
               Bind(library, p.Toolbar_AddSTDButton, "PropIns_Toolbar_AddSTDButton") &&
               Bind(library, p.Toolbar_Show, "PropIns_Toolbar_Show") &&
               Bind(library, p.LoadFrom_Ini, "PropIns_LoadFrom_Ini") &&
               Bind(library, p.SetLeftPaneWidth, "PropIns_SetLeftPaneWidth") &&
               Bind(library, p.GetCount, "PropIns_GetCount") &&
               Bind(library, p.GetPropertyUserData, "PropIns_GetPropertyUserData") &&
               Bind(library, p.GetPropertyItemTag, "PropIns_GetPropertyItemTag") &&
               Bind(library, p.SetPropertyValue, "PropIns_SetPropertyValue") &&
               Bind(library, p.SetCurSelected, "PropIns_SetCurSelected") &&
               Bind(library, p.SetMainTitle, "PropIns_SetMainTitle") &&
               Bind(library, p.GetMainHwnd, "PropIns_GetMainHwnd") &&
               Bind(library, p.ProcessEvents, "PropInsWnd_ProcessEvents");
  // A single missing symbol ends the program before any call into the library.
  if (!bound) return 1;

  // The callback is registered first, before the window is created.
  p.RegisterCallbackFunc(&PrintEvent);
  p.AllocateSpace(70);
  if (!p.ShowEx(nullptr, "Loading scanner properties, please wait...", 60, 60, 600, 380, 0, 9)) {
    std::fprintf(stderr, "inspector-demo: no window system to show the grid on\n");
    return 1;
  }
  p.Toolbar_Initilize(5);
  p.Toolbar_AddSTDButton(0, PROPINS_BUTTON_ENABLED, 1, nullptr);
  p.Toolbar_AddSTDButton(3, PROPINS_BUTTON_ENABLED, 0, "Set Time...");
  p.Toolbar_AddSTDButton(4, PROPINS_BUTTON_ENABLED, 0, "Get Time");
  p.Toolbar_AddSTDButton(0, PROPINS_BUTTON_ENABLED, 1, nullptr);
  p.Toolbar_AddSTDButton(10, PROPINS_BUTTON_ENABLED, 0, "Set Defaults");
  p.Toolbar_Show();
  const int loaded = p.LoadFrom_Ini("PROPS", ini.c_str());
  // A negative load result is only reported; the grid is still shown with whatever rows it has.
  if (loaded < 0) std::fprintf(stderr, "inspector-demo: %s: result %d\n", ini.c_str(), loaded);
  p.SetLeftPaneWidth(50, 1);

  // The emulator's factory values, shown as the scanner editor shows what it read.
  const std::map<int, int> factory = {{1, 2}, {2, 1}, {10, 30}, {15, 0}, {35, 1}, {40, 1}, {79, 1}};
  // Each row's user data is its parameter number, which looks up the factory value. For example, a
  // row numbered 10 gets 30 and is decoded with the row's tag, while a number not in the map shows
  // as 0 decoded.
  for (int i = 0; i < p.GetCount(); ++i) {
    int32_t number = 0;
    char tag[256] = {};
    p.GetPropertyUserData(i, &number);
    p.GetPropertyItemTag(i, tag, sizeof tag);
    auto it = factory.find(number);
    p.SetPropertyValue(i, Decode(tag, it == factory.end() ? 0 : it->second).c_str());
  }
  p.SetMainTitle("Scanner Properties: ");
  // Row 1 is selected only when that index exists.
  if (p.GetCount() > 1) p.SetCurSelected(1);
  std::printf("ready: %d rows\n", p.GetCount());
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end && p.GetMainHwnd()) p.ProcessEvents(50);
  return 0;
}
