#include <string>

#include "app/headless/headless_host.h"
#include "app/qt/desktop_host.h"

// `vantrel --headless ...` (and --help, --version, or any other option the console host
// knows) runs the console host; without them the tray program starts.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--") && !arg.starts_with("--settings")) {
      return vnt::HeadlessMain(argc, argv);
    }
    if (arg == "-h") return vnt::HeadlessMain(argc, argv);
  }
  return vnt::DesktopMain(argc, argv);
}
